// The registry keys that the maker's programs share: created by every
// installation, removed by the last uninstallation that leaves them unused.
// Nothing of the game reads them.
#pragma once

#include <cstddef>

#include "platform/os/registry.h"

namespace qel {

struct SharedKey {
  os::RegRoot root;
  const char16_t* path;
  // The key of another program's modules: it goes only when it holds neither
  // a subkey nor a value.
  bool modules = false;
};

// The ten keys an installation creates, outermost first.
inline constexpr SharedKey kCreatedSharedKeys[] = {
    {os::RegRoot::kCurrentUser, u"Software\\Qel Software"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Fonts"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Skins"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Sounds"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Updates"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Registration"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Qel Solitaire Modules", true},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Games"},
};

// The order of removal, innermost first: the six keys below the shared key
// plus one of their family that older installations made, then the shared
// key, the company key of the machine, the user's, and the second company key.
inline constexpr SharedKey kRemovedSharedKeys[] = {
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Fonts"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Skins"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Sounds"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Updates"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Registration"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Qel Solitaire Modules", true},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared\\Downloads"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software\\Shared"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Software"},
    {os::RegRoot::kCurrentUser, u"Software\\Qel Software"},
    {os::RegRoot::kLocalMachine, u"Software\\Qel Games"},
};

inline os::RegHandle RootOf(os::RegRoot root) {
  return root == os::RegRoot::kCurrentUser ? os::RegHandle::CurrentUser()
                                           : os::RegHandle::LocalMachine();
}

}  // namespace qel
