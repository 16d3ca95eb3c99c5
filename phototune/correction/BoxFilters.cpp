#include "phototune/correction/BoxFilters.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"

namespace {

// floor(s / n) without a division: (s * m) >> 46 with m = ceil(2^46 / n). Exact for every
// box sum here: with e = m n - 2^46 < n <= 2^15 and s < 2^31, s e < 2^46 keeps the error
// below 1 / n; and s <= 65535 n keeps s m below 2^63.
constexpr int kReciprocalShift = 46;
uint64_t Reciprocal(uint32_t n) { return ((uint64_t{1} << kReciprocalShift) + n - 1) / n; }

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65280)); }

void CheckLevel(TQBoxRows::Kind kind, int level) {
  const phototune::Step step = kind == TQBoxRows::kSharpen ? phototune::Step::Sharpness : phototune::Step::Shadeoff;
  if (!phototune::StepAllows(step, 0, level)) throw QORException(QORException::QOREX_PARAMETER);
}

// Slides the (2r+1)^2 box, clipped to the image, over every pixel of a whole picture.
void BoxPass(TQBoxRows::Kind kind, QORImageInstRGB48& input, QORImageInstRGB48& output, int level,
             QORProgressFunction progress, void* data) {
  CheckLevel(kind, level);
  // The column sums read rows again after the box has passed them, so input must be a copy.
  if (input.GetImagePtr() == output.GetImagePtr()) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    const int h = input.GetHeight();
    TQBoxRows box(kind, input.GetWidth(), h, level, progress, data);
    const TQRows rows{reinterpret_cast<uint8_t*>(input.GetImagePtr()), input.GetStride(), std::max(h, 1)};
    for (int y = 0; y < h; ++y) box.Row(y, rows, output.RowPtr(y));
    box.Done();
  });
}

}  // namespace

TQBoxRows::TQBoxRows(Kind kind, int width, int height, int level, QORProgressFunction progress, void* data)
    : m_kind(kind), m_w(width), m_h(height), m_progress(progress), m_data(data) {
  CheckLevel(kind, level);
  m_r = TQBoxRadius(width, height, level);
  m_columns.assign(static_cast<size_t>(width) * 3, 0);
  m_reciprocal.resize(static_cast<size_t>(width));
  m_prefix.resize(static_cast<size_t>(width) * 3 + 3);
}

void TQBoxRows::Row(int y, const TQRows& input, uint16_t* out) {
  if (m_kind == kSharpen)
    RowOf<kSharpen>(y, input, out);
  else
    RowOf<kShadeoff>(y, input, out);
  // Progress on odd rows when the percentage changes.
  if (y % 2 == 1) Report(static_cast<int>(static_cast<int64_t>(y) * 100 / m_h));
}

void TQBoxRows::Done() { Report(100); }

void TQBoxRows::Report(int percent) {
  if (!m_progress || percent == m_lastPercent) return;
  m_lastPercent = percent;
  if (!m_progress(percent, m_data)) throw QORException(QORException::QOREX_NO_RESULT);
}

namespace {

// Per row, the pixels whose box spans 2r + 1 columns share one box size n; for them
// floor(s / n) is (s * m) >> k with a 32-bit m = ceil(2^k / n) and the least k with
// 2^k >= 65535 n^2: the error s e (e = m n - 2^k < n) stays below 2^k for every sum
// s <= 65535 n, and m < 2^k / n + 1 <= 2 * 65535 n + 1 < 2^32 for n <= 181^2. A 32 x 32-bit
// product the vectoriser can do.
void InnerDivider(uint32_t n, uint32_t& m, int& k) {
  const uint64_t limit = uint64_t{65535} * n * n;
  for (k = 0; (uint64_t{1} << k) < limit;) ++k;
  m = static_cast<uint32_t>(((uint64_t{1} << k) + n - 1) / n);
}

// Results of samples [from, to) of a row from their own samples and their box sums
// prefix[i + up] - prefix[i - down].
template <TQBoxRows::Kind K>
void Results(const uint16_t* s, const uint32_t* prefix, int up, int down, uint16_t* d, int from, int to, uint32_t m,
             int k) {
  const uint32_t* hi = prefix + up;
  for (int i = from; i < to; ++i) {
    const int32_t mean = static_cast<int32_t>((static_cast<uint64_t>(hi[i] - prefix[i - down]) * m) >> k);
    if constexpr (K == TQBoxRows::kSharpen)
      d[i] = static_cast<uint16_t>(std::clamp<int32_t>(2 * static_cast<int32_t>(s[i]) - mean, 0, 65280));
    else
      d[i] = static_cast<uint16_t>(std::min<int32_t>(mean, 65280));
  }
}

}  // namespace

// Column sums follow the rows, the box sum follows the columns; each result sample comes
// from the box's mean, rounded down.
template <TQBoxRows::Kind K>
void TQBoxRows::RowOf(int y, const TQRows& input, uint16_t* d) {
  const int w = m_w, h = m_h, r = m_r;
  const int wantTop = std::max(0, y - r), wantBottom = std::min(h, y + r + 1);
  uint32_t* col = m_columns.data();
  // A row that enters as another leaves, in one pass.
  for (; m_bottom < wantBottom && m_top < wantTop; ++m_bottom, ++m_top) {
    const uint16_t* in = input.Row(m_bottom);
    const uint16_t* out = input.Row(m_top);
    for (int i = 0; i < w * 3; ++i) col[i] += static_cast<uint32_t>(in[i]) - out[i];
  }
  for (; m_bottom < wantBottom; ++m_bottom) {
    const uint16_t* in = input.Row(m_bottom);
    for (int i = 0; i < w * 3; ++i) col[i] += in[i];
  }
  for (; m_top < wantTop; ++m_top) {
    const uint16_t* out = input.Row(m_top);
    for (int i = 0; i < w * 3; ++i) col[i] -= out[i];
  }
  const uint32_t rows = static_cast<uint32_t>(m_bottom - m_top);
  if (rows != m_reciprocalRows) {
    for (int x = 0; x < w; ++x)
      m_reciprocal[static_cast<size_t>(x)] =
          Reciprocal(rows * static_cast<uint32_t>(std::min(w, x + r + 1) - std::max(0, x - r)));
    m_reciprocalRows = rows;
  }
  // Prefix sums of the columns along the row (modulo 2^32: a difference of two is a box sum,
  // which stays below 2^31), then each result from its box's two prefixes.
  uint32_t* prefix = m_prefix.data();
  uint32_t run[3] = {0, 0, 0};  // in registers: a chain through memory would wait on each store
  for (int c = 0; c < 3; ++c) prefix[c] = 0;
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) prefix[x * 3 + 3 + c] = run[c] += col[x * 3 + c];
  const uint16_t* s = input.Row(y);
  // Pixels [r, w - r) have the full box width; those at the edges their own box sizes.
  const int inner0 = std::min(r, w), inner1 = std::max(inner0, w - r);
  auto edge = [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const uint64_t m = m_reciprocal[static_cast<size_t>(x)];
      const uint32_t* hi = prefix + std::min(w, x + r + 1) * 3;
      const uint32_t* lo = prefix + std::max(0, x - r) * 3;
      for (int c = 0; c < 3; ++c) {
        const uint32_t mean = static_cast<uint32_t>((static_cast<uint64_t>(hi[c] - lo[c]) * m) >> kReciprocalShift);
        if constexpr (K == kSharpen)
          d[x * 3 + c] = Clamp16(2 * static_cast<int64_t>(s[x * 3 + c]) - mean);
        else
          d[x * 3 + c] = Clamp16(mean);
      }
    }
  };
  edge(0, inner0);
  if (inner1 > inner0) {
    if (rows != m_innerRows) {
      InnerDivider(rows * static_cast<uint32_t>(2 * r + 1), m_innerM, m_innerK);
      m_innerRows = rows;
    }
    Results<K>(s, prefix, 3 * (r + 1), 3 * r, d, inner0 * 3, inner1 * 3, m_innerM, m_innerK);
  }
  edge(inner1, w);
}

int TQBoxRadius(int width, int height, int level) {
  const int k = static_cast<int>(std::min(width, height) * level / 1200.0);
  return k > level ? std::min(k, 90) : level;
}

void TQSharpness_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                       void* data) {
  BoxPass(TQBoxRows::kSharpen, input, output, level, progress, data);
}

void TQShadeoff_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                      void* data) {
  BoxPass(TQBoxRows::kShadeoff, input, output, level, progress, data);
}
