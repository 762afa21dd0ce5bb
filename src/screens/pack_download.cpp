/*
 * Builds the pack page's address from a build-time origin and two caller-supplied values, then
 * hands it to the shell to open.
 */
#include "screens/pack_download.h"

#include "platform/shell/url_launcher.h"

#ifndef QEL_PACK_PAGE_ORIGIN
#define QEL_PACK_PAGE_ORIGIN "https://packs.qelpuzzle.example"
#endif

namespace qel {
namespace {

// Two levels are needed: the outer macro expands QEL_PACK_PAGE_ORIGIN to its string before the
// inner one pastes the u prefix. Pasting directly would give the unknown name
// uQEL_PACK_PAGE_ORIGIN.
#define QEL_WIDEN2(text) u##text
#define QEL_WIDEN(text) QEL_WIDEN2(text)
constexpr char16_t kOrigin[] = QEL_WIDEN(QEL_PACK_PAGE_ORIGIN);
#undef QEL_WIDEN
#undef QEL_WIDEN2

constexpr char16_t kPathAndPlatform[] = u"/ext/puzzle/?os=win&lang=";
constexpr char16_t kResolutionKey[] = u"&res=";

}  // namespace

const char16_t* PackPageOrigin() { return kOrigin; }

std::u16string PackDownloadAddress(const std::u16string& language_code,
                                   const std::u16string& resolution) {
  std::u16string address = kOrigin;
  address += kPathAndPlatform;
  address += language_code;
  address += kResolutionKey;
  address += resolution;
  return address;
}

void OpenPackDownloadPage(const std::u16string& language_code, const std::u16string& resolution) {
  // The address goes to the browser as one argument; the game keeps no handle.
  shell::OpenUrl(PackDownloadAddress(language_code, resolution));
}

}  // namespace qel
