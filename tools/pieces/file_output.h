// Writing the generated files: all or nothing, so that an interrupted build
// never leaves half a mask or light map where the next build would take it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::pieces {

// Writes into a fresh file beside `path`, flushes it to disk and renames it
// over `path`; on failure the old file is left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string* error);

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace qel::pieces
