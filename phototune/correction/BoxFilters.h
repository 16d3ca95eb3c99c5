#pragma once
#include <cstdint>
#include <vector>

#include "phototune/image/QORImagesRGB16.h"

// Called with a percentage; answering false asks the running correction to stop.
using QORProgressFunction = bool (*)(int percent, void* data);

// Box radius of sharpness and shade-off for a level on an image of this size.
int TQBoxRadius(int width, int height, int level);

// Unsharp mask with a box average: out = 2 in - mean. Level 1..10, else 3.
void TQSharpness_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                       void* data);
// The box mean itself, a soft blur. Level 1..10, else 3.
void TQShadeoff_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                      void* data);

// Rows of 16-bit R, G, B pixels by number: a whole picture (count = its height) or a ring
// of the last count rows, row y in slot y % count.
struct TQRows {
  uint8_t* base = nullptr;
  int64_t stride = 0;  // bytes
  int count = 1;
  uint16_t* Row(int y) const { return reinterpret_cast<uint16_t*>(base + static_cast<int64_t>(y % count) * stride); }
};

// The box of both filters slid down a picture one row at a time, for a caller that holds
// only the rows the box reads: Row(y) reads input rows y - r - 1 up to y + r (those inside
// the picture) and must be called for y = 0, 1, ... in turn. It reports progress as the
// filters do and throws 16 when the callback answers false.
class TQBoxRows {
public:
  enum Kind { kSharpen, kShadeoff };
  // Level 1..10, else 3.
  TQBoxRows(Kind kind, int width, int height, int level, QORProgressFunction progress, void* data);
  int Radius() const { return m_r; }
  // Input rows one output row reads at once: the size of a ring that feeds it.
  int RowsRead() const { return 2 * m_r + 2; }
  void Row(int y, const TQRows& input, uint16_t* out);
  // After the last row: reports 100.
  void Done();

private:
  template <Kind K>
  void RowOf(int y, const TQRows& input, uint16_t* out);
  void Report(int percent);

  Kind m_kind;
  int m_w, m_h, m_r;
  QORProgressFunction m_progress;
  void* m_data;
  int m_lastPercent = 0;
  std::vector<uint32_t> m_columns;
  std::vector<uint64_t> m_reciprocal;  // of each pixel's box size, for the rows in the column sums
  uint32_t m_reciprocalRows = 0;
  int m_top = 0, m_bottom = 0;  // rows [top, bottom) are in the column sums
  std::vector<uint32_t> m_prefix;  // the column sums' prefix sums along the row
  // floor(s / n) as (s * m) >> k for the pixels whose box spans the full width.
  uint32_t m_innerM = 0;
  int m_innerK = 0;
  uint32_t m_innerRows = 0;
};
