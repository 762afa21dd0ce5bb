// The integer line walker (Bresenham) that ramps values along a line: the
// melt's soft edge, the zoom, and the alpha and source columns of reflections.
// Each Step moves to the first point of the next x column, so after n steps
// y is the line's value at x0 + n (rounded the Bresenham way).
#pragma once

#include <cstdint>

namespace qel {

class LineStepper {
 public:
  LineStepper() = default;
  LineStepper(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { Init(x0, y0, x1, y1); }

  void Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x_ = x0;
    y_ = y0;
    steps_ = 0;
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    dx_ = dx < 0 ? -dx : dx;
    dy_ = dy < 0 ? -dy : dy;
    sx_ = dx < 0 ? -1 : 1;
    sy_ = dy < 0 ? -1 : 1;
    x_major_ = dy_ <= dx_;
    error_ = (x_major_ ? dx_ : dy_) / 2;
  }

  // Walks until x has changed. A line of one column has no next column: the
  // point stays where it is (only the step is counted).
  void Step() {
    ++steps_;
    if (x_major_) {
      x_ += sx_;
      error_ -= dy_;
      if (error_ < 0) {
        y_ += sy_;
        error_ += dx_;
      }
      return;
    }
    if (dx_ == 0) return;
    // The y steps until the error goes negative, taken at once; the error is
    // never negative between steps.
    const int64_t rows = error_ / dx_ + 1;
    y_ = static_cast<int32_t>(y_ + rows * sy_);
    error_ -= rows * dx_;
    x_ += sx_;
    error_ += dy_;
  }

  // The same as n calls of Step, in constant time (n >= 0).
  void Advance(int64_t n) {
    if (n <= 0) return;
    steps_ = static_cast<int32_t>(steps_ + n);
    if (x_major_) {
      x_ = static_cast<int32_t>(x_ + n * sx_);
      // The error stays in [0, dx) between steps, so the y moves are the
      // corrections that bring it back there.
      Wide e = Wide{error_} - Wide{n} * dy_;
      if (e < 0) {
        const Wide k = (-e + dx_ - 1) / dx_;
        y_ = static_cast<int32_t>(y_ + k * sy_);
        e += k * dx_;
      }
      error_ = static_cast<int64_t>(e);
      return;
    }
    if (dx_ == 0) return;
    // Between steps the error stays in [dy - dx, dy), which fixes the rows
    // walked in total.
    const Wide total = Wide{error_} + Wide{n - 1} * dy_;
    const Wide rows = total / dx_ + 1;
    x_ = static_cast<int32_t>(x_ + n * sx_);
    y_ = static_cast<int32_t>(y_ + rows * sy_);
    error_ = static_cast<int64_t>(Wide{error_} + Wide{n} * dy_ - rows * dx_);
  }

  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  int32_t Steps() const { return steps_; }

 private:
  __extension__ typedef __int128 Wide;

  int32_t x_ = 0;
  int32_t y_ = 0;
  int64_t dx_ = 0;
  int64_t dy_ = 0;
  int32_t sx_ = 1;
  int32_t sy_ = 1;
  int64_t error_ = 0;
  int32_t steps_ = 0;
  bool x_major_ = true;
};

}  // namespace qel
