// The download item of the pack carousel: the web page that offers further
// picture packs, opened in the player's browser. The page is told the
// platform, the game's language and the screen's resolution class so that it
// can offer matching packs. The game downloads nothing itself: it starts the
// browser and carries on.
#pragma once

#include <string>

namespace qel {

// Scheme and host of the page: a build setting (QEL_PACK_PAGE_ORIGIN).
const char16_t* PackPageOrigin();

// The page's address: the origin, "/ext/puzzle/?os=win&lang=", the language
// code, "&res=" and the resolution. The server reads both values as they
// are, so they are inserted unescaped.
std::u16string PackDownloadAddress(const std::u16string& language_code,
                                   const std::u16string& resolution);

// Starts the browser on the page and returns at once. When no browser can be
// started nothing is shown and nothing changes; the next call tries again.
void OpenPackDownloadPage(const std::u16string& language_code, const std::u16string& resolution);

}  // namespace qel
