#include "langsel/language_dialog.h"

#include "base/utf.h"
#include "langsel/language_codes.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"

namespace qel {
namespace {

constexpr char16_t kLanguageFile[] = u"QelPuzzle.txt";

bool EndsWithSeparator(const std::u16string& s) {
  return !s.empty() && (s.back() == u'\\' || s.back() == u'/');
}

}  // namespace

std::u16string LanguageDialog::GetAppKey() { return u"Software\\WTL\\QelLanguage"; }

void LanguageDialog::Add(std::u16string code, std::u16string path) {
  names_.push_back(LanguageDisplayName(code));
  codes_.push_back(std::move(code));
  paths_.push_back(std::move(path));
}

void LanguageDialog::FillLanguageList(const std::u16string& folder) {
  names_.clear();
  codes_.clear();
  paths_.clear();
  selection_ = -1;
  // Without a folder there is nothing of ours to look at (the current folder
  // is not the installation's).
  if (folder.empty()) return;

  os::FileFind find;
  os::FindData data;
  if (!find.First(folder + kLanguageFile + u"*", &data)) return;
  Add(u"en", folder + kLanguageFile);
  do {
    const std::u16string& name = data.name;
    // A folder of that name is no language file.
    if (data.attributes & os::kAttrDirectory) continue;
    if (name.size() >= 3 && name[name.size() - 3] == u'.') {
      Add(name.substr(name.size() - 2), folder + name);
    }
  } while (find.Next(&data));
  find.Close();

  deviceCode_ = GetUiLanguageCode();
  selection_ = 0;
  for (size_t i = 0; i < codes_.size(); ++i) {
    if (EqualsAsciiNoCase(codes_[i], deviceCode_)) {
      selection_ = static_cast<int32_t>(i);
      break;
    }
  }
}

void LanguageDialog::ApplySelection(int32_t selection) {
  if (paths_.empty()) return;  // nothing listed: entry 0 does not exist
  const size_t chosen =
      selection >= 0 && static_cast<size_t>(selection) < paths_.size() ? selection : 0;
  // Entry 0 goes first, so its name is free when the chosen file takes it.
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (i != chosen) os::DeleteFile(paths_[i]);  // a failure leaves the file; the game copes
  }
  if (chosen != 0) os::MoveFile(paths_[chosen], paths_[0]);
}

void LanguageDialog::OnInitDialog(const std::u16string& command_line) {
  std::u16string folder = command_line;
  // File names are appended to the folder as they stand; a folder given
  // without its closing separator still means that folder.
  if (!folder.empty() && !EndsWithSeparator(folder)) folder += u'/';
  FillLanguageList(folder);
}

int32_t LanguageDialog::Run(const std::u16string& command_line, const DialogRunner& show) {
  OnInitDialog(command_line);

  int32_t command = dialog::kIdOk;
  int32_t selection = selection_;
  if (names_.size() >= 2) {
    dialog::ListDialog list;
    list.caption = u"Language";
    list.title = title_;
    list.items = names_;
    list.selection = selection_;
    const dialog::ListDialogAnswer answer = show(list);
    if (answer.closed) return kExitSystemClose;
    command = answer.command;
    selection = answer.selection;
  }
  // OK, Done and Cancel alike leave one language file.
  ApplySelection(selection);
  if (command != dialog::kIdCancel) {
    os::RegHandle key;
    if (os::RegCreateKey(os::RegHandle::CurrentUser(), GetAppKey(), os::kKeyRead | os::kKeyWrite,
                         &key, nullptr) == os::kRegOk) {
      os::RegCloseKey(&key);
    }
  }
  return command;
}

}  // namespace qel
