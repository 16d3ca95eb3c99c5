/*
 * Supplies analysis picture A row by row, so the input never has to be held whole.
 */
#include "phototune/engine/QORAnalysisBuffer.h"

#include <algorithm>
#include <cstring>

#include "phototune/engine/CoordinateMapper.h"

void QORAnalysisSize(int w, int h, int& aw, int& ah) {
  aw = w, ah = h;
  if (std::min(w, h) > 1200) ShortSideSize(w, h, 1200, aw, ah);
}

QORAnalysisRows::QORAnalysisRows(QORImagesRAW8_0& a, int w, int h, QORImageBase::colorSpace_t space)
    : m_a(a), m_space(space), m_w(w), m_h(h) {
  QORAnalysisSize(w, h, m_aw, m_ah);
  m_a.Create(m_aw, m_ah);
}

// Rows must come in order: with h 3000 and ah 1200, targets 0, 1 and 2 take input rows 0, 2 and 5,
// and a missed row stalls m_next.
void QORAnalysisRows::Take(int y, uint8_t* row) {
  // Each target row is reduced across by the whole-picture resize itself, on the one row.
  for (; m_next < m_ah && static_cast<int64_t>(m_next) * m_h / m_ah == y; ++m_next) {
    QORImageBase one;
    one.SetImageData(m_w, 1, m_w * 3, row, QORImageBase::RAW8_0, m_space);
    TQResizeNN_AnyTosRAW8_0(&one, &m_row, m_aw, 1);
    std::memcpy(m_a.RowPtr(m_next), m_row.RowPtr(0), static_cast<size_t>(m_aw) * 3);
  }
}
