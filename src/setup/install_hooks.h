// What the setup library does around an installation: before it, refuse
// devices and screens the game cannot run on, close a running game and mark
// a reinstallation; after it, create the maker's shared keys, start the
// language selector and delete the resource archives made for other screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

inline constexpr char16_t kSetupCaption[] = u"Qel Puzzle Setup";
inline constexpr char16_t kGameWindowClass[] = u"Qel Puzzle_class";
// WM_COMMAND id that asks the game's window to close.
inline constexpr uint64_t kCloseCommand = 0xE141;
inline constexpr uint32_t kCloseWaitMs = 6000;
inline constexpr char16_t kCompanyKey[] = u"Software\\Qel Software\\";
inline constexpr char16_t kReinstallValue[] = u"ReinstallQelPuzzle";
// The selector lies in the installation folder (the device's "Parlance.exe").
inline constexpr char16_t kLanguageSelector[] = u"Parlance";

struct ScreenSize {
  int32_t short_side = 0;
  int32_t long_side = 0;
};

// A supported screen, with the screen-size archive that belongs to it and
// the class archive it does not use.
struct SupportedScreen {
  int32_t short_side;
  int32_t long_side;
  const char16_t* archive;
  const char16_t* further;
};

inline constexpr SupportedScreen kSupportedScreens[] = {
    {240, 240, u"Game_240x240.dat", u"GameWide.dat"},
    {240, 320, u"Game_240x320.dat", u"GameWide.dat"},
    {240, 400, u"Game_240x400.dat", u"GameWide.dat"},
    {320, 320, u"Game_320x320.dat", u"GameWide.dat"},
    {480, 640, u"Game_480x640.dat", u"GameNormal.dat"},
    {480, 800, u"Game_480x800.dat", u"GameNormal.dat"},
};

// The hooks behind Install_Init and Install_Exit (see setup_library.h).
int32_t InstallInit(void* window, bool first_call, bool previously_installed,
                    const std::u16string& folder);
int32_t InstallExit(void* window, const std::u16string& folder);

// Asks a running game to close and ends its process when it has not gone
// within kCloseWaitMs (CloseRunningGameWithin: within `wait_ms`). Always true.
bool CloseRunningGame();
bool CloseRunningGameWithin(uint32_t wait_ms);

// The display's pixels per inch from the display driver's key: 96 when the
// key is missing; written as 96 when the key lacks the value.
int32_t GetDisplayDpi();

// The screen in physical pixels, short side first.
ScreenSize PhysicalScreenSize();

// The supported screen of that size, or null.
const SupportedScreen* FindSupportedScreen(ScreenSize size);

// Marks the next uninstallation as the first half of a reinstallation.
void SetReinstallFlag();

// Starts the language selector of the folder on the folder, without waiting.
void StartLanguageSelector(const std::u16string& folder);

void DeleteInstalledFile(const std::u16string& folder, std::u16string_view name);

void CreateSharedKeys();

// Whether the device is a Smartphone; asked once per process.
bool IsSmartphone();
void ForgetSmartphoneAnswer();  // tests

// A message of the setup (caption kSetupCaption, information icon).
void ShowSetupMessage(void* window, const std::u16string& text);

// The text with each "%d" replaced by the next number.
std::u16string FormatSize(std::u16string_view format, ScreenSize size);

}  // namespace qel
