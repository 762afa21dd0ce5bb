// Values that a screen animates at the ticks of its own timer: a page offset
// that eases to the next page, a list that glides on after a flick and springs
// back when it overshoots an end. The owner keeps its movers as members and a
// pointer to whichever one runs, and asks it for the current value at each
// tick. Both movers read the millisecond tick count, not the number of calls,
// so the motion keeps its speed when ticks come late. Integer arithmetic only.
#pragma once

#include <cstdint>

namespace qel {

class Mover {
 public:
  virtual ~Mover() = default;
  // Writes the current value; true while the motion goes on, false when it
  // has ended (the value written is then the final one).
  virtual bool Step(int32_t* value) = 0;
};

// Eases from one value to another over a fixed time (smoothstep).
class Tween : public Mover {
 public:
  // A duration of 0 or less is over at the first step.
  void Start(int32_t from, int32_t to, int32_t duration_ms);
  // At exactly the end it writes `to` and still answers true; the next call
  // answers false.
  bool Step(int32_t* value) override;

  int32_t from = 0;
  int32_t to = 0;
  uint32_t elapsed = 0;    // ms since the start
  int32_t rate = 0;        // 2^30 / duration: 2^30 stands for the whole duration
  uint32_t lastTick = 0;
};

// Continues a flick with constant deceleration, stops it within a margin
// past the bounds and springs it back into them.
class KineticScroll : public Mover {
 public:
  // The fastest glide in pixels per second: faster flicks are taken at this
  // speed, which keeps the 16.16 stop time and every product in range.
  static constexpr int32_t kMaxVelocity = 32767;

  // `pen_velocity` in pixels per second along the position's axis, the way
  // the pen moved (a pen moving toward smaller coordinates increases the
  // position). Set deceleration and spring first.
  void Start(int32_t position, int32_t pen_velocity, int32_t minimum, int32_t maximum,
             int32_t margin);
  bool Step(int32_t* value) override;

  int32_t start = 0;         // the position at the flick
  int32_t end = 0;           // where the glide ends, within the bounds and margin
  int32_t velocity = 0;      // pixels per second along the position
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t margin = 0;        // how far a glide may pass a bound
  uint32_t startTick = 0;
  int32_t acceleration = 0;  // pixels per second squared, against the velocity
  int64_t stopTime = 0;      // seconds in 16.16: when the glide comes to rest
  int32_t deceleration = 0;  // set by the owner once (pixels per second squared)
  int32_t spring = 0;        // set by the owner once (pixels per second squared)
};

}  // namespace qel
