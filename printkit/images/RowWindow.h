#pragma once
// The window of at most 1000 consecutive source rows that the output rows of
// streamed scaling are resampled from.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "printkit/images/ScaleGeometry.h"

namespace orvane::sdk::rendering::images {

class RowWindow {
 public:
  static constexpr uint32_t kRows = 1000;
  // A sequential fill asked for rows before the window (the scaling never does).
  static constexpr int32_t kSourceBehind = 2021;

  // Zero-filled rows of width × 3 bytes, as many as the source has up to 1000;
  // throws std::bad_alloc.
  RowWindow(uint32_t width, uint32_t height);

  uint8_t* const* rows() const { return rows_.data(); }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }
  uint32_t rowBytes() const { return rowBytes_; }

  // True when the window holds the rows a position needs.
  bool holds(const ScaleGeometry::RowPosition& position) const {
    return end_ > start_ && start_ <= position.top && position.below < end_;
  }

  // Starts a new window at `top` over a source read row by row in order:
  // rows not read yet before it are passed over, rows of the old window from
  // `top` on are kept (not read again), the rest is read into the slots after
  // them. `read(row)` and `skip(count)` answer 0 or a code.
  template <typename Read, typename Skip>
  int32_t fillSequential(uint32_t top, Read&& read, Skip&& skip);

  // Starts a new window at `top` whose rows `lines(rows, y, count)` fills at once.
  template <typename Lines>
  int32_t fillRectangle(uint32_t top, Lines&& lines);

 private:
  uint32_t windowEnd(uint32_t top) const { return top + (height_ - top < capacity_ ? height_ - top : capacity_); }

  uint32_t height_;
  uint32_t rowBytes_;
  uint32_t capacity_;
  std::vector<std::vector<uint8_t>> storage_;
  std::vector<uint8_t*> rows_;
  uint32_t start_ = 0, end_ = 0;
  uint32_t nextRead_ = 0;  // rows of a sequential source read so far
};

template <typename Read, typename Skip>
int32_t RowWindow::fillSequential(uint32_t top, Read&& read, Skip&& skip) {
  const uint32_t last = windowEnd(top);
  uint32_t kept = 0;
  if (top < nextRead_) {
    // A source read in order cannot go back before the old window.
    if (top < start_) return kSourceBehind;
    // Rows top … nextRead_ − 1 are in the old window: their slots move to the front.
    kept = nextRead_ - top;
    std::rotate(rows_.begin(), rows_.begin() + (top - start_), rows_.end());
  } else if (top > nextRead_) {
    const int32_t code = skip(top - nextRead_);
    if (code != 0) return code;
    nextRead_ = top;
  }
  start_ = top;
  end_ = top + kept;
  for (uint32_t slot = kept; start_ + slot < last; ++slot) {
    const int32_t code = read(rows_[slot]);
    if (code != 0) return code;
    ++nextRead_;
    end_ = start_ + slot + 1;
  }
  return 0;
}

template <typename Lines>
int32_t RowWindow::fillRectangle(uint32_t top, Lines&& lines) {
  const uint32_t last = windowEnd(top);
  start_ = end_ = top;
  const int32_t code = lines(rows_.data(), top, last - top);
  if (code != 0) return code;
  end_ = last;
  return 0;
}

}  // namespace orvane::sdk::rendering::images
