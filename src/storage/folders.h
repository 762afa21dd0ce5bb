// The two folders of the device the game asks for.
#pragma once

#include <string>

namespace qel {

// The game's own folder below the device's application data, ending with a
// back slash ("...\QelPuzzle\"); made (one level) when it is missing. Its
// file system holds "state.dat" and "progress.dat".
std::u16string GetUserDataFolder();

// The user's documents folder as the device names it (no separator is
// appended); "\" (the device root) when the device names none.
std::u16string GetDocumentsFolder();

}  // namespace qel
