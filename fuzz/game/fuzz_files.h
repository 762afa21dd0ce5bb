// A file system holding one file of the fuzzer's bytes, for the readers that
// open their file by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/image_fixtures.h"

namespace qel::fuzz {

inline RefPtr<testing::MemoryFileSystem> OneFile(const std::u16string& name, const uint8_t* data,
                                                 size_t size) {
  RefPtr<testing::MemoryFileSystem> files = MakeRef<testing::MemoryFileSystem>();
  files->Add(name, std::vector<uint8_t>(data, data + size));
  return files;
}

}  // namespace qel::fuzz
