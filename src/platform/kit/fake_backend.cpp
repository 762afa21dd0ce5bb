/*
 * Feeds the kit's loop from a list of items ordered by time, and records what the loop asks for.
 * Wait handles at most one item per call, sleeping on the installed clock until it is due. The
 * constructor reads that clock, so a test must install its own clock first.
 */
#include "platform/kit/fake_backend.h"

#include <algorithm>

#include "platform/os/clock.h"

namespace qel::kit {

FakeBackend::FakeBackend() : start_(os::GetTickCount()) {}

Event FakeBackend::Pen(Event::Type type, int32_t x, int32_t y) {
  Event event;
  event.type = type;
  event.x = x;
  event.y = y;
  return event;
}

Event FakeBackend::Key(Event::Type type, int32_t key) {
  Event event;
  event.type = type;
  event.key = key;
  return event;
}

Event FakeBackend::Simple(Event::Type type) {
  Event event;
  event.type = type;
  return event;
}

void FakeBackend::Add(Item item) {
  // Times are compared as distances from the start, which keeps the order right when the tick
  // count wraps: with a start of 0xFFFFFFF0, an item 32 ms later has tick 0x10 but still sorts
  // last.
  const uint32_t start = start_;
  auto later = std::upper_bound(items_.begin(), items_.end(), item.at,
                                [start](uint32_t at, const Item& other) {
                                  return at - start < other.at - start;
                                });
  items_.insert(later, std::move(item));
}

void FakeBackend::At(uint32_t at_ms, Event event) { Add(Item{start_ + at_ms, std::move(event), {}}); }

void FakeBackend::CallAt(uint32_t at_ms, std::function<void()> call) {
  Add(Item{start_ + at_ms, Event{}, std::move(call)});
}

bool FakeBackend::OpenWindow(const std::u16string& title, Size size, std::string& error) {
  if (fail_open) {
    error = "no window for this test";
    return false;
  }
  window_open = true;
  caption = title;
  screen = size;
  return true;
}

void FakeBackend::Show(const uint16_t* pixels) {
  ++show_count;
  // The length comes from the size given to OpenWindow, which must have succeeded before.
  shown.assign(pixels, pixels + static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height));
}

void FakeBackend::Wait(int64_t timeout_ms, std::vector<Event>& events) {
  timeouts.push_back(timeout_ms);
  if (items_.empty()) {
    events.push_back(Simple(Event::Type::kEndRun));
    return;
  }
  // The signed difference is zero or negative for an item that is due or overdue, which is then
  // handled without sleeping.
  const int32_t left = static_cast<int32_t>(items_.front().at - os::GetTickCount());
  if (left > 0) {
    if (timeout_ms >= 0 && timeout_ms < left) {
      os::Sleep(static_cast<uint32_t>(timeout_ms));
      return;
    }
    os::Sleep(static_cast<uint32_t>(left));
  }
  // Taken off the list before it runs, because the call may itself add items and so move the
  // vector's storage.
  Item item = std::move(items_.front());
  items_.erase(items_.begin());
  if (item.call) {
    item.call();
  } else {
    events.push_back(std::move(item.event));
  }
}

}  // namespace qel::kit
