/*
 * Checks the packet reader on hand-built bytes, then the link and its finder over real sockets,
 * first within one process and then against a child program. The socket tests begin with an
 * isolated user, so the runtime folder they use is their own. Together they pin down exclusive
 * ownership of a class, the order of requests, the instance check, and recovery after a clean exit
 * or a killed process.
 */
#include "platform/os/window_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "testing/temp_dir.h"

namespace qel::os {
namespace {

const std::u16string kClass = u"Qel Puzzle_class";

// A timeout of 0 only asks for the present state; poll then returns 0 when nothing waits.
bool Readable(int fd, int timeout_ms) {
  pollfd p = {fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1;
}

// A file that does not exist yet reads as an empty string, which the waiting loops below rely on.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A request packet as another program sends it: magic, kind, instance,
// message, reserved, wparam, lparam (little-endian), then copy-data bytes.
std::vector<uint8_t> Packet(uint32_t magic, uint32_t kind, uint64_t instance, size_t extra = 0) {
  // Written byte by byte instead of through the link's own header struct, so a change to that
  // layout shows up as a failure here. Without extra bytes the packet is 40 long.
  std::vector<uint8_t> p;
  auto put = [&p](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(magic, 4);
  put(kind, 4);
  put(instance, 8);
  put(0x111, 4);
  put(0, 4);
  put(7, 8);
  put(static_cast<uint64_t>(-1), 8);
  p.resize(p.size() + extra, 0xAB);
  return p;
}

TEST(WindowLinkPackets, EveryPacketIsReadOrRefusedByItsSizeMagicAndInstance) {
  constexpr uint32_t kMagic = 0x4B4E4C51;
  constexpr uint64_t kUs = 42;
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
    // Lets a case claim 60041 bytes while its buffer holds 40, as recv reports a cut packet; the
    // reader has to refuse it before reading that far.
    size_t size;  // as recv reports it; 0: the packet's own
    LinkPacket kind;
  } cases[] = {
      {"too short", std::vector<uint8_t>(39, 0), 0, LinkPacket::kUnreadable},
      {"longer than any copy", Packet(kMagic, 3, kUs), 60041, LinkPacket::kUnreadable},
      {"another magic", Packet(kMagic + 1, 1, kUs), 0, LinkPacket::kRefused},
      {"a ping for any instance", Packet(kMagic, 0, 7), 0, LinkPacket::kPing},
      {"another instance", Packet(kMagic, 1, 7), 0, LinkPacket::kRefused},
      {"an unknown kind", Packet(kMagic, 9, kUs), 0, LinkPacket::kRefused},
      {"the process", Packet(kMagic, 4, kUs), 0, LinkPacket::kProcess},
      {"bring to front", Packet(kMagic, 1, kUs), 0, LinkPacket::kRequest},
      {"the largest copy", Packet(kMagic, 3, kUs, 60000), 0, LinkPacket::kRequest},
  };
  for (const auto& c : cases) {
    RemoteRequest request;
    const size_t size = c.size ? c.size : c.packet.size();
    EXPECT_EQ(ReadRequestPacket(c.packet.data(), size, kUs, &request), c.kind) << c.what;
  }
  RemoteRequest post;
  const std::vector<uint8_t> posted = Packet(kMagic, 2, kUs);
  // Field values come from Packet: message 0x111, wparam 7 and lparam -1, whose eight 0xFF bytes
  // check that the sign survives.
  ASSERT_EQ(ReadRequestPacket(posted.data(), posted.size(), kUs, &post), LinkPacket::kRequest);
  EXPECT_EQ(post.kind, RemoteRequest::Kind::kPostMessage);
  EXPECT_EQ(post.message, 0x111u);
  EXPECT_EQ(post.wparam, 7u);
  EXPECT_EQ(post.lparam, -1);
  RemoteRequest copy;
  // 45 bytes in all, so exactly the 5 after the header must come back as data.
  const std::vector<uint8_t> copied = Packet(kMagic, 3, kUs, 5);
  ASSERT_EQ(ReadRequestPacket(copied.data(), copied.size(), kUs, &copy), LinkPacket::kRequest);
  EXPECT_EQ(copy.kind, RemoteRequest::Kind::kCopyData);
  EXPECT_EQ(copy.data, std::vector<uint8_t>(5, 0xAB));
}

TEST(WindowLink, OneLiveWindowPerClass) {
  testing::IsolatedUser user;
  auto first = WindowLink::Listen(kClass);
  ASSERT_TRUE(first);
  // Both links live in one process, so the lock has to refuse a second holder there as well as in
  // another process.
  EXPECT_FALSE(WindowLink::Listen(u"qel puzzle_CLASS"));  // classes ignore ASCII case
  EXPECT_TRUE(WindowLink::Listen(u"Parlance"));
  first.reset();
  // Works only because destroying the first link released the lock.
  EXPECT_TRUE(WindowLink::Listen(kClass));
}

TEST(WindowLink, RequestsArriveInOrder) {
  testing::IsolatedUser user;
  EXPECT_FALSE(RemoteWindow::Find(kClass));
  auto link = WindowLink::Listen(kClass);
  ASSERT_TRUE(link);
  EXPECT_FALSE(Readable(link->PollFd(), 0));
  auto window = RemoteWindow::Find(u"QEL PUZZLE_class");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->BringToFront());
  EXPECT_TRUE(window->PostMessage(kWmCommand, 0xE141, -5));
  EXPECT_TRUE(window->SendCopyData(1, {'\\', 'x', '\\'}));
  // No waiting for the rest is needed: each call above returned after its answer, and the link
  // answers only once the request is queued.
  EXPECT_TRUE(Readable(link->PollFd(), 5000));
  const std::vector<RemoteRequest> requests = link->TakeRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, RemoteRequest::Kind::kBringToFront);
  EXPECT_EQ(requests[1].kind, RemoteRequest::Kind::kPostMessage);
  EXPECT_EQ(requests[1].message, kWmCommand);
  EXPECT_EQ(requests[1].wparam, 0xE141u);
  EXPECT_EQ(requests[1].lparam, -5);
  EXPECT_EQ(requests[2].kind, RemoteRequest::Kind::kCopyData);
  EXPECT_EQ(requests[2].wparam, 1u);
  EXPECT_EQ(requests[2].data, (std::vector<uint8_t>{'\\', 'x', '\\'}));
  // Three requests raised the counter to 3, and the single read in TakeRequests brought it back to
  // 0.
  EXPECT_FALSE(Readable(link->PollFd(), 0));  // taken
  EXPECT_TRUE(link->TakeRequests().empty());
}

TEST(WindowLink, TheProcessComesThroughItsOwnPidDescriptor) {
  testing::IsolatedUser user;
  auto link = WindowLink::Listen(kClass);
  auto window = RemoteWindow::Find(kClass);
  ASSERT_TRUE(window);
  Process self = window->OpenProcess();
  ASSERT_TRUE(self.IsOpen());
  // The link and the window share this process, so the descriptor passed through the socket leads
  // back to the test itself.
  EXPECT_EQ(self.Id(), ::getpid());
  EXPECT_EQ(self.Wait(0), WaitResult::kTimeout);  // still running: it is us
}

TEST(WindowLink, AWindowFoundEarlierIsNotConfusedWithItsSuccessor) {
  testing::IsolatedUser user;
  auto link = WindowLink::Listen(kClass);
  auto window = RemoteWindow::Find(kClass);
  ASSERT_TRUE(window);
  link.reset();
  // The destructor removed the socket file, so connecting fails.
  EXPECT_FALSE(window->BringToFront());  // gone
  link = WindowLink::Listen(kClass);
  ASSERT_TRUE(link);
  // The path is the same and the connection succeeds, but the request quotes the old instance and
  // is answered with ok 0.
  EXPECT_FALSE(window->BringToFront());  // a new window of the class, not the one found
  EXPECT_FALSE(window->OpenProcess().IsOpen());
  // Shows that the refused requests did not reach the new window's queue either.
  EXPECT_TRUE(link->TakeRequests().empty());
  EXPECT_TRUE(RemoteWindow::Find(kClass)->BringToFront());
}

TEST(WindowLink, AnotherProgramIsFoundAskedToCloseAndWaitedFor) {
  testing::IsolatedUser user;
  const std::string ready = (user.root().path() / "ready").string();
  // The empty u"" joins with the macro's plain literal and makes the whole path a UTF-16 string.
  Process game = Process::Start(u"" QEL_OS_TEST_CHILD, {u"listen", kClass, FromHostPath(ready)});
  ASSERT_TRUE(game.IsOpen());
  // Up to 1000 waits of 10 ms, about 10 seconds, for the child to report that it listens; going on
  // sooner could find no window.
  for (int i = 0; i < 1000 && ReadWhole(ready).empty(); ++i) game.Wait(10);
  ASSERT_EQ(ReadWhole(ready), "ready\n");

  auto window = RemoteWindow::Find(kClass);
  ASSERT_TRUE(window);
  EXPECT_FALSE(WindowLink::Listen(kClass));  // the other program has the class
  Process peer = window->OpenProcess();
  ASSERT_TRUE(peer.IsOpen());
  // The pid learned through the socket must be that of the child started above, although the two
  // handles were obtained separately.
  EXPECT_EQ(peer.Id(), game.Id());
  EXPECT_TRUE(window->BringToFront());
  EXPECT_TRUE(window->PostMessage(kWmCommand, 0xE141, 0));
  EXPECT_EQ(peer.Wait(100), WaitResult::kTimeout);  // it has no handler for that one
  EXPECT_TRUE(window->PostMessage(kWmClose, 0, 0));
  ASSERT_EQ(peer.Wait(10000), WaitResult::kExited);
  int32_t code = -1;
  EXPECT_FALSE(peer.ExitCode(&code));  // not our child through this handle
  ASSERT_EQ(game.Wait(10000), WaitResult::kExited);
  ASSERT_TRUE(game.ExitCode(&code));
  EXPECT_EQ(code, 0);
  // The log is in decimal: 273 is 0x111, 57665 is 0xE141 and 16 is 0x10, the close message.
  EXPECT_EQ(ReadWhole(ready + ".log"), "front\npost 273 57665 0\npost 16 0 0\n");
  EXPECT_FALSE(RemoteWindow::Find(kClass));
}

TEST(WindowLink, ADeadProgramLeavesNoWindowBehind) {
  testing::IsolatedUser user;
  const std::string ready = (user.root().path() / "ready").string();
  Process game = Process::Start(u"" QEL_OS_TEST_CHILD, {u"listen", kClass, FromHostPath(ready)});
  for (int i = 0; i < 1000 && ReadWhole(ready).empty(); ++i) game.Wait(10);
  ASSERT_TRUE(RemoteWindow::Find(kClass));
  // Killed this way, the child does not run the link's destructor; its lock ends with the process.
  ASSERT_TRUE(game.Terminate(-1));  // its socket file stays behind
  ASSERT_EQ(game.Wait(10000), WaitResult::kExited);
  // The leftover file has no listener behind it, so connecting is refused and the finder reports
  // no window.
  EXPECT_FALSE(RemoteWindow::Find(kClass));
  // Needs Create to remove the leftover file first, since bind fails on a path that already
  // exists.
  auto link = WindowLink::Listen(kClass);
  ASSERT_TRUE(link);
  EXPECT_TRUE(RemoteWindow::Find(kClass));
}

TEST(WindowLink, EveryUserHasWindowsOfTheirOwn) {
  testing::IsolatedUser first;
  auto link = WindowLink::Listen(kClass);
  ASSERT_TRUE(link);
  // The first link stays alive meanwhile, so the two results below come from the separate folder
  // and not from a freed class.
  testing::IsolatedUser second;  // another runtime folder: another session
  EXPECT_FALSE(RemoteWindow::Find(kClass));
  EXPECT_TRUE(WindowLink::Listen(kClass));
}

}  // namespace
}  // namespace qel::os
