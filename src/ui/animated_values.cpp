#include "ui/animated_values.h"

#include <algorithm>
#include <cstdlib>

#include "platform/os/clock.h"

namespace qel {
namespace {

constexpr int64_t kWhole = int64_t{1} << 30;  // the whole duration of a tween

// A glide nearer than this to the limit it overshoots stops there at once.
constexpr int64_t kShortGlide = 20;

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// -((v x 65536) / a), truncating toward zero; a glide cannot end before it
// starts.
int64_t StopTime(int64_t v, int64_t a) {
  if (a == 0) return 0;
  return std::max<int64_t>(-((v * 65536) / a), 0);
}

}  // namespace

// ---- Tween ----

void Tween::Start(int32_t from_value, int32_t to_value, int32_t duration_ms) {
  from = from_value;
  to = to_value;
  lastTick = os::GetTickCount();
  if (duration_ms <= 0) {
    // No duration to divide by: progress past the whole at the first step.
    rate = static_cast<int32_t>(kWhole + 1);
    elapsed = 1;
    return;
  }
  rate = static_cast<int32_t>(kWhole / duration_ms);
  elapsed = 0;
}

bool Tween::Step(int32_t* value) {
  const uint32_t now = os::GetTickCount();
  const uint64_t sum = uint64_t{elapsed} + (now - lastTick);
  elapsed = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
  lastTick = now;
  // 64 bits: however late the call comes, the progress cannot wrap.
  const int64_t p = int64_t{rate} * elapsed;
  if (p > kWhole) {
    *value = to;
    return false;
  }
  const int64_t t = p >> 20;  // 0..1024
  const int64_t s = ((((1536 - t) * t * 2) >> 10) * t) >> 10;
  *value = Saturate(from + ((s * (int64_t{to} - from) + 511) >> 10));
  return true;
}

// ---- KineticScroll ----

void KineticScroll::Start(int32_t position, int32_t pen_velocity, int32_t lo, int32_t hi,
                          int32_t m) {
  const int64_t v = -std::clamp<int64_t>(pen_velocity, -kMaxVelocity, kMaxVelocity);
  int64_t a = v > 0 ? -int64_t{deceleration} : int64_t{deceleration};
  start = position;
  velocity = static_cast<int32_t>(v);
  minimum = lo;
  maximum = hi;
  margin = m;

  int64_t t = StopTime(v, a);
  // v t + a t^2 / 2 at t = T / 65536 seconds.
  int64_t e = position + (((((a * t) >> 17) + v) * t) >> 16);
  const int64_t low_limit = int64_t{lo} - m;
  const int64_t high_limit = int64_t{hi} + m;
  if (e < low_limit) {
    e = low_limit;
    const int64_t distance = low_limit - position;
    if (std::abs(distance) >= kShortGlide) {
      // Brake harder so the glide ends near the limit instead of past it.
      a = (-3 * v * v) / (2 * distance);
      t = a != 0 ? StopTime(v, a) : 0;
    } else {
      t = 0;
    }
  } else if (e > high_limit) {
    e = high_limit;
    t = 0;
  }
  end = Saturate(e);
  acceleration = Saturate(a);
  stopTime = t;
  startTick = os::GetTickCount();
}

bool KineticScroll::Step(int32_t* value) {
  const int64_t e = static_cast<uint32_t>(os::GetTickCount() - startTick);
  const int64_t stop = (stopTime * 1000) >> 16;
  if (e <= stop) {
    *value = Saturate(start + ((int64_t{acceleration} * e / 2000 + velocity) * e) / 1000);
    return true;
  }
  // At rest: a value past a bound springs back from rest with constant
  // acceleration. 128 bits, so a long wait cannot wrap the pull round.
  __extension__ typedef __int128 Wide;
  const Wide d = e - stop;
  const Wide pull_wide = Wide{spring} * d * d / 2000000;
  const int64_t pull = static_cast<int64_t>(std::clamp<Wide>(pull_wide, -(INT64_MAX / 2), INT64_MAX / 2));
  if (end < minimum) {
    const int64_t v = int64_t{end} + pull;
    if (v > minimum) {
      *value = minimum;
      return false;
    }
    *value = Saturate(v);
    return true;
  }
  if (end > maximum) {
    const int64_t v = int64_t{end} - pull;
    if (v < maximum) {
      *value = maximum;
      return false;
    }
    *value = Saturate(v);
    return true;
  }
  *value = end;
  return false;
}

}  // namespace qel
