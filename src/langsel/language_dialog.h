// The language selector's dialog: lists the language files of the
// installation folder ("QelPuzzle.txt" is English, each "QelPuzzle.txt.xx"
// the language of its code xx), lets the player pick one with the device's
// language preselected, then keeps the chosen file as "QelPuzzle.txt" and
// deletes all the others, so the game finds exactly one language file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/list_dialog.h"

namespace qel {

class LanguageDialog {
 public:
  static constexpr int32_t kExitSystemClose = 2;

  // Shows the list and answers how it was closed (tests give their own).
  using DialogRunner = std::function<dialog::ListDialogAnswer(const dialog::ListDialog&)>;

  // The selector's key below HKEY_CURRENT_USER, made when the player leaves
  // with anything but Cancel.
  static std::u16string GetAppKey();

  // The whole run: fills the list from the installation folder (the command
  // line), asks the player when there is something to choose (else behaves
  // as if OK was pressed at once, showing nothing), applies the choice and
  // answers the program's exit code: the closing command (1 OK, 2 Cancel,
  // 0xE790 Done), or 2 when the system closed the window (no file changed).
  int32_t Run(const std::u16string& command_line, const DialogRunner& show);

  // Fills the lists from the installation folder the command line names.
  void OnInitDialog(const std::u16string& command_line);

  // Fills the lists: entry 0 is English ("en", folder + "QelPuzzle.txt",
  // whether it exists or not) once any language file is there, then every
  // "QelPuzzle.txt*" file whose name has a dot third from the end. The
  // device's language is selected (entry 0 when no entry has its code).
  void FillLanguageList(const std::u16string& folder);

  // Deletes every listed file but the chosen one and gives the chosen one the
  // name of entry 0. A selection that is no entry chooses entry 0; an empty
  // list changes nothing.
  void ApplySelection(int32_t selection);

  const std::vector<std::u16string>& names() const { return names_; }
  const std::vector<std::u16string>& codes() const { return codes_; }
  const std::vector<std::u16string>& paths() const { return paths_; }
  int32_t selection() const { return selection_; }
  const std::u16string& deviceCode() const { return deviceCode_; }
  const std::u16string& title() const { return title_; }

 private:
  void Add(std::u16string code, std::u16string path);

  std::vector<std::u16string> names_;  // what the list shows, one per entry
  std::vector<std::u16string> codes_;  // language code per entry
  std::vector<std::u16string> paths_;  // file path per entry, same order
  std::u16string title_ = u"Qel Puzzle";
  std::u16string deviceCode_;
  int32_t selection_ = -1;
};

}  // namespace qel
