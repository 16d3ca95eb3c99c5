#include "phototune/correction/BoxFilters.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "phototune/correction/HandlerGuard.h"

namespace {

// Reports row progress as the two filters do: on odd rows when the percentage changes, and
// 100 at the end; a callback that answers false ends the filter with 16.
class RowProgress {
public:
  RowProgress(QORProgressFunction f, void* data, int height) : m_f(f), m_data(data), m_height(height) {}
  void Row(int y) {
    if (y % 2 == 1) Report(static_cast<int>(static_cast<int64_t>(y) * 100 / m_height));
  }
  void Done() { Report(100); }

private:
  void Report(int p) {
    if (!m_f || p == m_last) return;
    m_last = p;
    if (!m_f(p, m_data)) throw QORException(QORException::QOREX_NO_RESULT);
  }
  QORProgressFunction m_f;
  void* m_data;
  int m_height;
  int m_last = 0;
};

// floor(s / n) without a division: (s * m) >> 46 with m = ceil(2^46 / n). Exact for every
// box sum here: with e = m n - 2^46 < n <= 2^15 and s < 2^31, s e < 2^46 keeps the error
// below 1 / n; and s <= 65535 n keeps s m below 2^63.
constexpr int kReciprocalShift = 46;
uint64_t Reciprocal(uint32_t n) { return ((uint64_t{1} << kReciprocalShift) + n - 1) / n; }

// Slides a (2r+1)^2 box, clipped to the image, over every pixel: column sums follow the rows,
// the box sum follows the columns. out(in, mean) gives each result sample from the box's
// mean, rounded down.
template <class Out>
void BoxPass(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
             void* data, Out out) {
  if (level < 1 || level > 10) throw QORException(QORException::QOREX_PARAMETER);
  // The column sums read rows again after the box has passed them, so input must be a copy.
  if (input.GetImagePtr() == output.GetImagePtr()) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    const int w = input.GetWidth(), h = input.GetHeight();
    const int r = TQBoxRadius(w, h, level);
    RowProgress report(progress, data, h);
    std::vector<uint32_t> columns(static_cast<size_t>(w) * 3, 0);
    // The reciprocal of each pixel's box size, for the rows in the column sums now.
    std::vector<uint64_t> reciprocal(static_cast<size_t>(w));
    uint32_t reciprocalRows = 0;
    // Rows [top, bottom) are in the column sums.
    int top = 0, bottom = 0;
    for (int y = 0; y < h; ++y) {
      const int wantTop = std::max(0, y - r), wantBottom = std::min(h, y + r + 1);
      for (; bottom < wantBottom; ++bottom) {
        const uint16_t* s = input.RowPtr(bottom);
        for (int i = 0; i < w * 3; ++i) columns[static_cast<size_t>(i)] += s[i];
      }
      for (; top < wantTop; ++top) {
        const uint16_t* s = input.RowPtr(top);
        for (int i = 0; i < w * 3; ++i) columns[static_cast<size_t>(i)] -= s[i];
      }
      const uint32_t rows = static_cast<uint32_t>(bottom - top);
      if (rows != reciprocalRows) {
        for (int x = 0; x < w; ++x)
          reciprocal[static_cast<size_t>(x)] =
              Reciprocal(rows * static_cast<uint32_t>(std::min(w, x + r + 1) - std::max(0, x - r)));
        reciprocalRows = rows;
      }
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      const uint32_t* col = columns.data();
      uint32_t sum[3] = {0, 0, 0};
      for (int x = 0; x < std::min(w, r + 1); ++x)
        for (int c = 0; c < 3; ++c) sum[c] += col[x * 3 + c];
      for (int x = 0; x < w; ++x) {
        const uint64_t m = reciprocal[static_cast<size_t>(x)];
        for (int c = 0; c < 3; ++c)
          d[x * 3 + c] = out(s[x * 3 + c], static_cast<uint32_t>((sum[c] * m) >> kReciprocalShift));
        if (x + r + 1 < w)
          for (int c = 0; c < 3; ++c) sum[c] += col[(x + r + 1) * 3 + c];
        if (x - r >= 0)
          for (int c = 0; c < 3; ++c) sum[c] -= col[(x - r) * 3 + c];
      }
      report.Row(y);
    }
    report.Done();
  });
}

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65280)); }

}  // namespace

int TQBoxRadius(int width, int height, int level) {
  const int k = static_cast<int>(std::min(width, height) * level / 1200.0);
  return k > level ? std::min(k, 90) : level;
}

void TQSharpness_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                       void* data) {
  BoxPass(input, output, level, progress, data,
          [](uint16_t in, uint32_t mean) { return Clamp16(2 * static_cast<int64_t>(in) - mean); });
}

void TQShadeoff_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                      void* data) {
  BoxPass(input, output, level, progress, data,
          [](uint16_t, uint32_t mean) { return Clamp16(mean); });
}
