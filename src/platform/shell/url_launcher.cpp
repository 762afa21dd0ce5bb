#include "platform/shell/url_launcher.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace qel::shell {

os::Process StartUrlProcess(std::u16string_view url) {
  if (url.empty() || url.front() == u'-') return os::Process();
  const std::vector<std::u16string> args{std::u16string(url)};
  if (const char* browser = ::getenv(kBrowserVariable); browser && *browser) {
    os::Process process = os::Process::Start(Utf8ToUtf16(browser), args, /*search_path=*/true);
    if (process.IsOpen()) return process;
  }
  return os::Process::Start(kUrlOpener, args, /*search_path=*/true);
}

bool OpenUrl(std::u16string_view url) {
  // The handle is closed here; the browser goes on as a process of its own.
  return StartUrlProcess(url).IsOpen();
}

}  // namespace qel::shell
