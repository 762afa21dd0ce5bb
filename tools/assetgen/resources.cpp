/*
 * Collects generated files in memory under nine archive indices, turns each group into ZIP bytes
 * and writes them to disk. AddLayoutAndSkins fills a ResourceSet first, WriteArchives then builds
 * and writes the archives, and WriteProgramFolders copies the finished files from disk, so the
 * calls must come in that order. Painting runs on several threads, but the entries are added
 * afterwards on the calling thread in a fixed order. A refused entry or a failed write stops the
 * step and passes its reason up through the error string.
 */
#include "assetgen/resources.h"

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "assetgen/canvas.h"
#include "assetgen/skins.h"
#include "pieces/file_output.h"
#include "pieces/light_table.h"
#include "zip/zip_writer.h"

namespace qel::assetgen {

namespace fs = std::filesystem;

// Indices below kScreens.size() are tested first, so the class and root constants must lie above
// them. An index outside the set gives an empty string.
std::string ArchiveName(int archive) {
  if (archive >= 0 && archive < static_cast<int>(kScreens.size())) {
    return "Game_" + ScreenName(kScreens[archive]) + ".dat";
  }
  switch (archive) {
    case kNormalArchive: return "GameNormal.dat";
    case kWideArchive: return "GameWide.dat";
    case kRootArchive: return "GameRoot.dat";
  }
  return {};
}

// Answers -1 for a size that is not in kScreens, and ResourceSet::Add refuses that as an archive
// index.
int ScreenArchive(ScreenSize screen) {
  for (size_t i = 0; i < kScreens.size(); ++i) {
    if (kScreens[i] == screen) return static_cast<int>(i);
  }
  return -1;
}

int ClassArchive(ScreenSize screen) {
  return ClassOf(screen) == SizeClass::kWide ? kWideArchive : kNormalArchive;
}

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  // The size test comes first because s.size() - t.size() is unsigned and would wrap for a name
  // shorter than the tail.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

zip::Method MethodFor(const std::string& name) {
  // JPEG data does not deflate; everything else does, and well.
  return EndsWith(name, ".jpg") || EndsWith(name, ".jpeg") ? zip::Method::kStored : zip::Method::kDeflated;
}

}  // namespace

// Empty data has a CRC of 0 as well, so it is padded too. The CRC need not be tested again: a
// result of 0 means one fixed register state, so the same appended bytes lead to the same nonzero
// CRC whatever came before.
bool AvoidZeroCrc(const std::string& name, std::vector<uint8_t>& data) {
  if (zip::Crc32(data) != 0) return false;
  if (EndsWith(name, ".txt")) {
    data.push_back('\r');
    data.push_back('\n');
  } else {
    data.push_back(0);
  }
  return true;
}

bool ResourceSet::Add(int archive, const std::string& name, std::vector<uint8_t> data, std::string* error) {
  if (archive < 0 || archive >= kArchiveCount) {
    if (error) *error = "no archive " + std::to_string(archive) + " for " + name;
    return false;
  }
  auto& entries = archives_[archive];
  for (const ResourceEntry& e : entries) {
    if (e.name == name) {
      if (error) *error = name + " twice in " + ArchiveName(archive);
      return false;
    }
  }
  // Padding comes before the entry is stored, so entries() shows exactly the bytes that are
  // written and later read back.
  AvoidZeroCrc(name, data);
  // The writer checks the name against the reader's rules; try it now so
  // the step that added it is the one that fails.
  zip::ZipWriter probe;
  if (!probe.Add(name, std::span<const uint8_t>(data), zip::Method::kStored)) {
    if (error) *error = name + ": " + probe.error();
    return false;
  }
  entries.push_back({name, std::move(data)});
  return true;
}

bool ResourceSet::BuildArchive(int archive, std::vector<uint8_t>* bytes, std::string* error) const {
  zip::ZipWriter writer;
  for (const ResourceEntry& e : archives_.at(archive)) {
    if (!writer.Add(e.name, std::span<const uint8_t>(e.data), MethodFor(e.name))) {
      if (error) *error = ArchiveName(archive) + ": " + writer.error();
      return false;
    }
  }
  *bytes = writer.Finish();
  return true;
}

bool ResourceSet::WriteArchives(const fs::path& folder, std::string* error) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Archives are built and written one at a time, so a failure at index 4 leaves 0 to 3 already
  // replaced.
  for (int a = 0; a < kArchiveCount; ++a) {
    std::vector<uint8_t> bytes;
    if (!BuildArchive(a, &bytes, error)) return false;
    if (!pieces::WriteFileAtomically(folder / ArchiveName(a), bytes, error)) return false;
  }
  return true;
}

std::vector<std::string> ProgramFolderArchives(ScreenSize screen) {
  return {ArchiveName(ScreenArchive(screen)), ArchiveName(ClassArchive(screen)), ArchiveName(kRootArchive)};
}

bool WriteProgramFolders(const fs::path& resources, const fs::path& programs, std::string* error) {
  for (ScreenSize screen : kScreens) {
    const fs::path folder = programs / ScreenName(screen);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      if (error) *error = folder.string() + ": " + ec.message();
      return false;
    }
    for (const std::string& name : ProgramFolderArchives(screen)) {
      std::vector<uint8_t> bytes;
      if (!pieces::ReadWholeFile(resources / name, &bytes, error)) return false;
      if (!pieces::WriteFileAtomically(folder / name, bytes, error)) return false;
    }
  }
  return true;
}

namespace {

bool AddBook(ResourceSet& set, int archive, const SkinBook& book, std::string* error) {
  for (const Skin& skin : book.skins()) {
    if (!set.Add(archive, skin.name, skin.bytes, error)) return false;
  }
  return true;
}

// Runs the painters on a few threads: each screen size and scale is
// independent, and the results come back in the jobs' order.
std::vector<SkinBook> PaintAll(const std::vector<std::function<SkinBook()>>& jobs) {
  std::vector<SkinBook> books(jobs.size());
  // hardware_concurrency() may answer 0 when the count is unknown; the lower bound still gives one
  // worker, without which no job would run.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::future<void>> running;
  size_t next = 0;
  std::mutex lock;
  for (unsigned w = 0; w < workers; ++w) {
    running.push_back(std::async(std::launch::async, [&] {
      for (;;) {
        size_t i;
        {
          // The lock covers only the claiming of an index. Each index is handed out once and books
          // already has its full size, so the workers write to different elements and need no lock
          // for that.
          std::lock_guard<std::mutex> guard(lock);
          if (next >= jobs.size()) return;
          i = next++;
        }
        books[i] = jobs[i]();
      }
    }));
  }
  // get() waits for the worker and rethrows an exception that a painter threw there.
  for (auto& f : running) f.get();
  return books;
}

}  // namespace

bool AddLayoutAndSkins(ResourceSet& set, std::string* error) {
  std::string table;
  if (!BuildRepositoryText(&table, error)) return false;
  if (!set.Add(kRootArchive, "repository.txt", std::vector<uint8_t>(table.begin(), table.end()), error)) {
    return false;
  }
  if (!set.Add(kRootArchive, "light_map.tbl", pieces::BuildLightMapFile(), error)) return false;
  if (!AddBook(set, kRootArchive, PaintRootSkins(), error)) return false;

  // The fonts are set up once before the painters run side by side.
  MeasureText("Qel Puzzle", TextStyle{});

  std::vector<Layout> screens;
  for (ScreenSize screen : kScreens) screens.push_back(MakeLayout(screen));
  // The scales: 240-wide screens for "GameNormal.dat", 480-wide ones for
  // "GameWide.dat", and 320x320 for itself.
  const Layout normal = MakeLayout(ScaleRepresentative({240, 240}));
  const Layout wide = MakeLayout(ScaleRepresentative({480, 800}));
  const Layout square = MakeLayout(ScaleRepresentative({320, 320}));
  // Each size is checked against the layout its shared scale pictures are painted from, before the
  // painting threads start.
  for (const Layout& l : screens) {
    if (!ScaleSkinsFit(MakeLayout(ScaleRepresentative(l.screen)), l, error)) return false;
  }
  std::vector<std::function<SkinBook()>> jobs;
  // The jobs refer to elements of screens and to the three layouts above instead of copying them.
  // These must neither move nor change until PaintAll returns, so nothing may be pushed to screens
  // from here on.
  for (const Layout& l : screens) jobs.push_back([&l] { return PaintScreenSkins(l); });
  for (const Layout* l : {&normal, &wide, &square}) jobs.push_back([l] { return PaintScaleSkins(*l); });
  const std::vector<SkinBook> books = PaintAll(jobs);
  // The books lie in job order: with six sizes, 0 to 5 are the screens, 6 is normal, 7 is wide and
  // 8 is square.
  for (size_t i = 0; i < screens.size(); ++i) {
    if (!AddBook(set, ScreenArchive(screens[i].screen), books[i], error)) return false;
  }
  const size_t n = screens.size();
  if (!AddBook(set, kNormalArchive, books[n], error)) return false;
  if (!AddBook(set, kWideArchive, books[n + 1], error)) return false;
  // 320x320 has no class of its own scale: its archive, which answers
  // before the class archive, carries the 4/3 copies.
  if (!AddBook(set, ScreenArchive({320, 320}), books[n + 2], error)) return false;
  return true;
}

}  // namespace qel::assetgen
