// The pen gestures of the scrolling screens (pack carousel, picture grid,
// picture overview, help). The screen embeds a GestureTracker, forwards every
// pen down, move and up to it and hears, through its GestureListener part,
// the gestures recognised: a press, a long press, a tap, the start of a drag,
// each drag step and the closing fling with its velocity. While the pen is
// down the tracker keeps a 100 ms host timer for the long press and for the
// decay of the velocity while the pen rests.
//
// States: idle -> pressed (pen down, the listener accepts) or dragging (pen
// down, the listener refuses); pressed -> dragging (31 pixels or more on an
// axis within 200 ms); pressed -> idle (pen up: tap); dragging -> idle (pen
// up: fling). A long press is reported once per press; the pen-up after it
// still reports a tap.
#pragma once

#include <cstdint>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"

namespace qel {

class AppHost;

// Points, deltas and velocities are in render-surface coordinates.
class GestureListener {
 public:
  virtual ~GestureListener() = default;
  // The pen went down. True lets the tracker wait for a tap, long press or
  // drag; false puts it into dragging at once (without OnDragStart).
  virtual bool OnPress(Point point) { return true; }
  // The pen has stayed down 200 ms or more without a drag; the press point.
  virtual void OnLongPress(Point point) {}
  // The pen went up without a drag (also after a long press), where it went up.
  virtual void OnTap(Point point) = 0;
  // The pen moved far enough to start a drag; the press point.
  virtual void OnDragStart(Point press) = 0;
  // Each pen move while dragging; delta = point - the previous point.
  virtual void OnDrag(Point point, Point delta) = 0;
  // The pen went up at the end of a drag, with the tracker's velocity.
  virtual void OnFling(Point point, Point velocity) = 0;
};

class GestureTracker {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kPressed = 1;
  static constexpr int32_t kDragging = 2;

  static constexpr uint32_t kTimerPeriodMs = 100;
  static constexpr uint32_t kLongPressMs = 200;  // also the time a press may turn into a drag
  static constexpr int32_t kDragDistance = 30;   // a drag starts beyond this on an axis

  // Everything zero or null, idle. Called by the owning screen's constructor.
  void Init(AppHost* host);
  // Called right after Init with the screen's listener part.
  void SetListener(GestureListener* listener);

  void OnDown(Point point);
  void OnMove(Point point);
  void OnUp(Point point);
  // Every 100 ms while the pen is down.
  void OnTimer();
  // The host timer's callback; the argument is the tracker.
  static void TimerCallback(void* tracker);

  AppHost* host = nullptr;  // plain: the application outlives its screens
  int32_t state = kIdle;
  Point pressPoint;  // owners read it, for instance for the swipe vector at the fling
  Point lastPoint;   // the last handled move (the press point until dragging)
  // In 1/1024 pixel per millisecond: 1024 is one pixel per millisecond, about
  // the pixels per second a KineticScroll takes.
  Point velocity;
  uint32_t pressTick = 0;
  uint32_t lastTick = 0;  // of the last velocity update
  RefPtr<Timer> timer;    // counted; null while the pen is up
  bool longPressReported = false;
  GestureListener* listener = nullptr;  // plain: the owning screen

 private:
  // Fades the velocity by the time since the last update, then adds a move.
  void UpdateVelocity(uint32_t now, Point move);
};

// 0 none, 1 left, 2 right, 3 up, 4 down: the axis of the larger component
// (ties count as vertical) when that component passes the threshold.
inline constexpr int32_t kSwipeNone = 0;
inline constexpr int32_t kSwipeLeft = 1;
inline constexpr int32_t kSwipeRight = 2;
inline constexpr int32_t kSwipeUp = 3;
inline constexpr int32_t kSwipeDown = 4;
int32_t SwipeDirection(Point vector, int32_t threshold);

}  // namespace qel
