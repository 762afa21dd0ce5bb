/*
 * Turns pen points and clock ticks into gestures for one listener. OnDown starts a press and the
 * timer, OnMove decides whether the press becomes a drag, OnTimer reports the long press and fades
 * the velocity, and OnUp closes with a tap or a fling. Init must come before SetListener, because
 * it resets the whole tracker, listener included.
 */
#include "ui/gesture_tracker.h"

#include <algorithm>
#include <cstdlib>

#include "app/app_host.h"
#include "platform/os/clock.h"

namespace qel {
namespace {

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// What is left of the velocity after dt ms, in 128ths: none after 128 ms.
int64_t Keep(uint32_t dt) { return std::max<int64_t>(128 - int64_t{dt}, 0); }

}  // namespace

void GestureTracker::Init(AppHost* h) {
  *this = GestureTracker{};
  host = h;
}

void GestureTracker::SetListener(GestureListener* l) { listener = l; }

void GestureTracker::OnDown(Point point) {
  state = kPressed;
  if (listener && !listener->OnPress(point)) state = kDragging;
  pressPoint = point;
  lastPoint = point;
  longPressReported = false;
  velocity = Point{0, 0};
  pressTick = lastTick = os::GetTickCount();
  timer = host ? host->CreateTimer(kTimerPeriodMs, &GestureTracker::TimerCallback, this) : nullptr;
}

void GestureTracker::UpdateVelocity(uint32_t now, Point move) {
  const int64_t w = Keep(now - lastTick);
  // Multiplying by 1024 and shifting by 7 adds 8 per pixel moved. Steady motion settles where the
  // fade equals this gain, at 1024 x move / time. From rest, a first step of 10 pixels in 10 ms
  // gives 10240 >> 7 = 80.
  velocity.x = Saturate((w * velocity.x + 1024 * int64_t{move.x}) >> 7);
  velocity.y = Saturate((w * velocity.y + 1024 * int64_t{move.y}) >> 7);
  lastTick = now;
}

void GestureTracker::OnMove(Point point) {
  const uint32_t now = os::GetTickCount();
  // Only a fresh press turns into a drag: a pen held longer only taps.
  if (state == kPressed && now - pressTick < kLongPressMs) {
    if (Abs(int64_t{pressPoint.x} - point.x) > kDragDistance ||
        Abs(int64_t{pressPoint.y} - point.y) > kDragDistance) {
      state = kDragging;
      if (listener) listener->OnDragStart(pressPoint);
    }
  }
  if (state != kDragging) return;
  // At the first drag step lastPoint is still the press point, so this delta covers the whole way
  // since the press.
  const Point delta{Saturate(int64_t{point.x} - lastPoint.x),
                    Saturate(int64_t{point.y} - lastPoint.y)};
  UpdateVelocity(now, delta);
  lastPoint = point;
  if (listener) listener->OnDrag(point, delta);
}

void GestureTracker::OnTimer() {
  const uint32_t now = os::GetTickCount();
  if (state == kPressed) {
    if (!longPressReported && now - pressTick >= kLongPressMs) {
      longPressReported = true;
      if (listener) listener->OnLongPress(lastPoint);
    }
    return;
  }
  if (state == kDragging) UpdateVelocity(now, Point{0, 0});
}

void GestureTracker::TimerCallback(void* tracker) {
  static_cast<GestureTracker*>(tracker)->OnTimer();
}

void GestureTracker::OnUp(Point point) {
  timer = nullptr;
  // Saved before the reset, so that the tracker is already idle when the listener runs and the
  // choice below still knows how the gesture ended.
  const int32_t was = state;
  state = kIdle;
  // The listener comes last: a tap may switch screens and end this tracker.
  if (!listener) return;
  if (was == kPressed) {
    listener->OnTap(point);
  } else if (was == kDragging) {
    listener->OnFling(point, velocity);
  }
}

int32_t SwipeDirection(Point vector, int32_t threshold) {
  // In 64 bits INT32_MIN can be negated without overflow.
  const int64_t x = vector.x;
  const int64_t y = vector.y;
  if (Abs(x) > Abs(y)) {
    if (x > threshold) return kSwipeRight;
    if (x < -int64_t{threshold}) return kSwipeLeft;
    return kSwipeNone;
  }
  if (y > threshold) return kSwipeDown;
  if (y < -int64_t{threshold}) return kSwipeUp;
  return kSwipeNone;
}

}  // namespace qel
