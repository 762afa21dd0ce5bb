/*
 * Saves and restores a picture result in one fixed field order, continuing at the caller's cursor
 * so the record can sit inside a larger state.
 */
#include "storage/picture_result.h"

#include "storage/field_codec.h"

namespace qel {

void AppendPictureResult(const PictureResult& result, std::vector<uint8_t>& out) {
  AppendU32(out, kPictureResultTag);
  AppendU32(out, result.timeMs);
  AppendU32(out, result.reserved);
  AppendU32(out, result.pieceCount);
  AppendU32(out, result.newRecord);
  AppendU32(out, result.mode);
  AppendString(out, result.path);
}

bool ReadPictureResult(PictureResult& result, const std::vector<uint8_t>& bytes,
                       uint32_t& cursor) {
  uint32_t tag = 0;
  if (!ReadU32(bytes, cursor, tag)) return true;
  // Must keep the order of the appends above. If only two words follow the tag, timeMs and
  // reserved are set and the others keep their values.
  uint32_t* const words[] = {&result.timeMs, &result.reserved, &result.pieceCount,
                             &result.newRecord, &result.mode};
  for (uint32_t* word : words) {
    if (!ReadU32(bytes, cursor, *word)) return true;
  }
  ReadString(bytes, cursor, result.path);
  return true;
}

}  // namespace qel
