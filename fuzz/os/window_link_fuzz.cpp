// Any bytes as a packet reaching a window link from another program: it is
// refused or read into one request that holds no more than the packet.
#include <cstdint>

#include "platform/os/window_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel::os;
  // The instance the seeds name: 0x0102030405060708.
  constexpr uint64_t kInstance = 0x0102030405060708ull;
  RemoteRequest request;
  const LinkPacket kind = ReadRequestPacket(data, size, kInstance, &request);
  if (kind != LinkPacket::kRequest && !request.data.empty()) __builtin_trap();
  if (request.data.size() > size) __builtin_trap();
  // The size recv reports for a packet longer than its buffer.
  if (ReadRequestPacket(data, size + 70000, kInstance, &request) != LinkPacket::kUnreadable) {
    __builtin_trap();
  }
  return 0;
}
