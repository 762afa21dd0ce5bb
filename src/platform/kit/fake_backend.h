// A backend for tests: events at chosen moments of the installed clock
// (a testing::FakeClock), and a record of what the kit asked of the window.
// When nothing is left to deliver the run ends (kEndRun), so every test run
// finishes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/backend.h"

namespace qel::kit {

class FakeBackend final : public Backend {
 public:
  // Times given to At and CallAt count from this moment.
  FakeBackend();

  static Event Pen(Event::Type type, int32_t x, int32_t y);
  static Event Key(Event::Type type, int32_t key);
  static Event Simple(Event::Type type);

  // Delivers `event` once `at_ms` have passed. Items of the same time come in
  // the order they were added, one per turn of the loop.
  void At(uint32_t at_ms, Event event);
  // Runs `call` inside the wait at that moment (to stall, to look around).
  void CallAt(uint32_t at_ms, std::function<void()> call);

  bool OpenWindow(const std::u16string& caption, Size screen, std::string& error) override;
  void CloseWindow() override { window_open = false; }
  void Show(const uint16_t* pixels) override;
  void Minimise() override { ++minimise_count; }
  void BringToFront() override { ++bring_to_front_count; }
  void Wait(int64_t timeout_ms, std::vector<Event>& events) override;
  void ShowError(const std::u16string& text) override { error_shown = text; }

  // What happened.
  bool fail_open = false;  // set to make OpenWindow fail
  bool window_open = false;
  std::u16string caption;
  Size screen;
  int32_t show_count = 0;
  std::vector<uint16_t> shown;
  int32_t minimise_count = 0;
  int32_t bring_to_front_count = 0;
  std::u16string error_shown;
  std::vector<int64_t> timeouts;  // every timeout the loop waited with

 private:
  struct Item {
    uint32_t at;  // absolute tick
    Event event;
    std::function<void()> call;
  };
  void Add(Item item);

  uint32_t start_;
  std::vector<Item> items_;  // by time, then by insertion
};

}  // namespace qel::kit
