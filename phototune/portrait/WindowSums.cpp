/*
 * Keeps a running sum per image column and slides a window along those sums to get the three
 * channel sums for one row of pixels. MoveTo must run before Sums or Count, and the image must
 * outlive the object and stay unchanged, since rows are subtracted by reading them again.
 */
#include "phototune/portrait/WindowSums.h"

#include <algorithm>

QORWindowSums::QORWindowSums(const QORImageInstRGB48& image, int m, int x0, int x1)
    : m_image(image), m_m(std::max(m, 0)), m_x0(x0), m_x1(std::max(x0, x1)) {
  const int w = image.GetWidth();
  m_c0 = std::clamp(m_x0 - m_m, 0, w);
  m_c1 = std::clamp(m_x1 + m_m, m_c0, w);
  m_col.assign(static_cast<size_t>(w) * 3, 0);
  m_row.assign(static_cast<size_t>(m_x1 - m_x0) * 3, 0);
}

void QORWindowSums::AddRow(int y, int sign) {
  const uint16_t* row = m_image.RowPtr(y);
  for (int i = m_c0 * 3; i < m_c1 * 3; ++i) m_col[i] += sign * static_cast<int64_t>(row[i]);
}

void QORWindowSums::MoveTo(int y) {
  const int h = m_image.GetHeight(), w = m_image.GetWidth();
  // Rows [y - m, y + m] inside the image, reached from the rows of the last y.
  const int lo = std::max(y - m_m, 0), hi = std::min(y + m_m, h - 1);
  // Rebuilds on the first call or when the new rows do not overlap the old ones. Otherwise a step
  // from y = 10 to 11 with m = 2 drops row 8 and adds row 13.
  if (m_y < 0 || lo > std::min(m_y + m_m, h - 1)) {
    std::fill(m_col.begin(), m_col.end(), 0);
    for (int r = lo; r <= hi; ++r) AddRow(r, 1);
  } else {
    for (int r = std::max(m_y - m_m, 0); r < lo; ++r) AddRow(r, -1);
    for (int r = std::min(m_y + m_m, h - 1) + 1; r <= hi; ++r) AddRow(r, 1);
  }
  m_y = y;
  m_rows = std::max(hi - lo + 1, 0);
  int64_t s[3] = {0, 0, 0};
  for (int x = std::max(m_x0 - m_m, 0); x <= std::min(m_x0 + m_m, w - 1); ++x)
    for (int c = 0; c < 3; ++c) s[c] += m_col[x * 3 + c];
  for (int x = m_x0; x < m_x1; ++x) {
    if (x > m_x0) {
      if (x + m_m < w)
        for (int c = 0; c < 3; ++c) s[c] += m_col[(x + m_m) * 3 + c];
      if (x - m_m - 1 >= 0)
        for (int c = 0; c < 3; ++c) s[c] -= m_col[(x - m_m - 1) * 3 + c];
    }
    std::copy(s, s + 3, &m_row[static_cast<size_t>(x - m_x0) * 3]);
  }
}

int64_t QORWindowSums::Count(int x) const {
  const int w = m_image.GetWidth();
  // At an image corner with m = 2 this is 3 * 3 = 9 instead of 25.
  return static_cast<int64_t>(m_rows) * std::max(std::min(w - 1, x + m_m) - std::max(0, x - m_m) + 1, 0);
}
