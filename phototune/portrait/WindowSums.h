#pragma once
#include <cstdint>
#include <vector>

#include "phototune/image/QORImagesRGB16.h"

// Sums of R, G, B over the (2m + 1) x (2m + 1) window around each pixel of the columns
// [x0, x1), the window clipped to the image, for one row at a time, the rows visited
// downwards. Column sums slide down the rows and the row sums along them, so a row costs
// the width of its span whatever m is.
class QORWindowSums {
public:
  QORWindowSums(const QORImageInstRGB48& image, int m, int x0, int x1);
  // Makes the sums of row y current; y must not go back up.
  void MoveTo(int y);
  const int64_t* Sums(int x) const { return &m_row[static_cast<size_t>(x - m_x0) * 3]; }
  // The number of window pixels inside the image.
  int64_t Count(int x) const;

private:
  void AddRow(int y, int sign);

  const QORImageInstRGB48& m_image;
  int m_m, m_x0, m_x1, m_c0, m_c1;
  int m_y = -1, m_rows = 0;
  std::vector<int64_t> m_col, m_row;
};
