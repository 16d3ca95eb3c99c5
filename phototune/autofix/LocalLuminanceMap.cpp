/*
 * Smooths a luma plane into a brightness mask through a chain of blurs and block means in one work
 * buffer, where each stage reads the plane written by the stage before it. The three blurred
 * planes are then sampled at the same positions and averaged into the output. The producer fills
 * the parameter block in the shared state, lends it a temporary buffer and runs the map. A
 * recoverable failure there sets the local brightening strength to zero instead of reaching the
 * caller.
 */
#include "phototune/autofix/LocalLuminanceMap.h"

#include <algorithm>
#include <memory>
#include <new>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/image/QORException.h"

namespace {

constexpr int kKernel[5][5] = {{0, 2, 5, 2, 0},
                               {2, 34, 94, 34, 2},
                               {5, 94, 254, 94, 5},
                               {2, 34, 94, 34, 2},
                               {0, 2, 5, 2, 0}};
// The 25 weights above add up to this: rows of 9, 166, 452, 166 and 9. It has to change with them,
// or the inner pixels come out at another brightness than the border ones.
constexpr int kKernelSum = 802;

// Rounds up so that a partial last block still gets a cell: 16 gives 2 and 17 gives 3.
int Reduced(int n) { return (n + 7) / 8; }

// Every pixel becomes the kernel-weighted mean of the taps inside the image.
void Blur5(const uint8_t* src, int w, int h, int srcStride, uint8_t* dst, int dstStride) {
  for (int y = 0; y < h; ++y) {
    const bool innerRow = y >= 2 && y + 2 < h;
    for (int x = 0; x < w; ++x) {
      int sum = 0, weight = 0;
      if (innerRow && x >= 2 && x + 2 < w) {
        for (int j = 0; j < 5; ++j) {
          const uint8_t* row = src + static_cast<size_t>(y + j - 2) * srcStride + x - 2;
          for (int i = 0; i < 5; ++i) sum += kKernel[j][i] * row[i];
        }
        weight = kKernelSum;
      } else {
        for (int j = 0; j < 5; ++j) {
          const int yy = y + j - 2;
          if (yy < 0 || yy >= h) continue;
          for (int i = 0; i < 5; ++i) {
            const int xx = x + i - 2;
            if (xx < 0 || xx >= w) continue;
            sum += kKernel[j][i] * src[static_cast<size_t>(yy) * srcStride + xx];
            // Dividing by the weights actually used keeps the border from darkening: a corner
            // pixel of a large image divides by 490, not 802.
            weight += kKernel[j][i];
          }
        }
      }
      // The centre tap lies inside the image for every pixel, so the weight is at least 254. The
      // destination must not be the source, because later pixels still read the unblurred values
      // around them.
      dst[static_cast<size_t>(y) * dstStride + x] = weight ? static_cast<uint8_t>(sum / weight) : 0;
    }
  }
}

// Every 8 x 8 block (the last ones partial) becomes the mean of its pixels.
void Box8(const uint8_t* src, int w, int h, int srcStride, uint8_t* dst) {
  const int w2 = Reduced(w), h2 = Reduced(h);
  for (int by = 0; by < h2; ++by) {
    for (int bx = 0; bx < w2; ++bx) {
      int sum = 0, count = 0;
      for (int y = by * 8; y < std::min(h, by * 8 + 8); ++y)
        for (int x = bx * 8; x < std::min(w, bx * 8 + 8); ++x) {
          sum += src[static_cast<size_t>(y) * srcStride + x];
          ++count;
        }
      // The rounded-up grid leaves each block at least one pixel, so count is not zero here.
      // Output rows are packed at w2 bytes whatever the source stride is.
      dst[static_cast<size_t>(by) * w2 + bx] = static_cast<uint8_t>(sum / count);
    }
  }
}

// Bilinear value of a reduced level at (x / scale, y / scale) in units of 1 / scale².
int Bilinear(const uint8_t* level, int lw, int lh, int x, int y, int scale) {
  const int cx = std::min(x / scale, lw - 1), cy = std::min(y / scale, lh - 1);
  const int fx = x % scale, fy = y % scale;
  // At the right and bottom edges the neighbour is the last cell itself, so its value is carried
  // on. Elsewhere, with scale 8, x = 12 lies in cell 1 with fx = 4, and cells 1 and 2 count half
  // each.
  const int nx = std::min(cx + 1, lw - 1), ny = std::min(cy + 1, lh - 1);
  const uint8_t* r0 = level + static_cast<size_t>(cy) * lw;
  const uint8_t* r1 = level + static_cast<size_t>(ny) * lw;
  const int top = r0[cx] * (scale - fx) + r0[nx] * fx;
  const int bottom = r1[cx] * (scale - fx) + r1[nx] * fx;
  return top * (scale - fy) + bottom * fy;
}

}  // namespace

size_t TQLocalLuminanceMap_WorkBytes(int width, int height, int stride) {
  const size_t w2 = Reduced(width), h2 = Reduced(height);
  const size_t w3 = Reduced(static_cast<int>(w2)), h3 = Reduced(static_cast<int>(h2));
  // One full plane, then two planes at each reduced size: the block means and their blur. This
  // must match how TQLocalLuminanceMap divides the buffer; 100 x 100 with stride 100 needs 10000 +
  // 2 * (169 + 4) = 10346 bytes.
  return static_cast<size_t>(stride) * height + 2 * (w2 * h2 + w3 * h3);
}

int TQLocalLuminanceMap(QORLocalMaskParams& p) {
  const int w = p.inputWidth, h = p.inputHeight, s = p.inputStride;
  if (w == 0 || h == 0 || s < w || !p.input || !p.output || !p.work) return 0;
  if (TQLocalLuminanceMap_WorkBytes(w, h, s) > static_cast<size_t>(std::max(p.workSize, 0))) return 0;

  int step = 1;
  auto fits = [&](int st) {
    const size_t ow = (w + st - 1) / st, oh = (h + st - 1) / st;
    return ow <= p.outputWidth && oh <= p.outputHeight &&
           ow * oh <= static_cast<size_t>(std::max(p.outputSize, 0)) &&
           static_cast<long>(ow) <= p.columnLimit;
  };
  // Tries steps 1, 2, 4, 8 and 16 and keeps the first whose samples fit. A larger step thins out
  // the output samples only; the blurs still run on the whole input.
  while (!fits(step)) {
    step *= 2;
    if (step > 16) return 0;
  }

  const int w2 = Reduced(w), h2 = Reduced(h), w3 = Reduced(w2), h3 = Reduced(h2);
  uint8_t* l1 = p.work;
  uint8_t* box2 = l1 + static_cast<size_t>(s) * h;
  uint8_t* l2 = box2 + static_cast<size_t>(w2) * h2;
  uint8_t* box3 = l2 + static_cast<size_t>(w2) * h2;
  uint8_t* l3 = box3 + static_cast<size_t>(w3) * h3;

  Blur5(p.input, w, h, s, l1, s);
  Box8(l1, w, h, s, box2);
  Blur5(box2, w2, h2, w2, l2, w2);
  Box8(l2, w2, h2, w2, box3);
  Blur5(box3, w3, h3, w3, l3, w3);

  // Terms carried with 12 fractional bits: level 2 is in 64ths, level 3 in 4096ths.
  const int ow = (w + step - 1) / step, oh = (h + step - 1) / step;
  for (int oy = 0; oy < oh; ++oy) {
    const int y = oy * step;
    uint8_t* out = p.output + static_cast<size_t>(p.outputY + oy) * p.outputWidth + p.outputX;
    for (int ox = 0; ox < ow; ++ox) {
      const int x = ox * step;
      const long total = (static_cast<long>(l1[static_cast<size_t>(y) * s + x]) << 12) +
                         64L * Bilinear(l2, w2, h2, x, y, 8) + Bilinear(l3, w3, h3, x, y, 64);
      // All three terms are in 4096ths, so dividing by 3 * 4096 = 12288 gives their mean, and 6144
      // rounds it. Levels of 100, 110 and 120 give 110.
      out[ox] = static_cast<uint8_t>((total + 6144) / 12288);
    }
  }
  return 1;
}

void TQAutoFix_ProduceLocal(QORImageY8* yImage, QORImageY8* mask, QORAutoFixState* state) {
  if (!yImage || !mask || !state) throw QORException(QORException::QOREX_PARAMETER);
  try {
    // The inner handlers turn a foreign exception into a QORException, so the outer one can decide
    // by canRecoveryException alone.
    try {
      const int w = yImage->GetWidth(), h = yImage->GetHeight(), s = yImage->GetStride();
      // The parameter block carries 16-bit sizes; a larger picture gets no mask rather than
      // a mask of a truncated size.
      if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || s > 65535)
        throw QORException(QORException::QOREX_NO_RESULT);
      std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[QORLocalMaskParams::kWorkSize]);
      if (!work) throw QORException(QORException::QOREX_MEMORY);
      mask->Create(w, h);
      // The map takes the output width as its row pitch, so a mask with padded rows would be
      // filled askew.
      if (mask->GetStride() != w) throw QORException(QORException::QOREX_UNEXPECTED);

      QORLocalMaskParams& p = state->localMaskParams;
      p = QORLocalMaskParams{};
      p.work = work.get();
      p.workSize = QORLocalMaskParams::kWorkSize;
      p.input = static_cast<const uint8_t*>(yImage->GetImagePtr());
      p.inputWidth = static_cast<uint16_t>(w);
      p.inputHeight = static_cast<uint16_t>(h);
      p.inputStride = static_cast<uint16_t>(s);
      p.outputWidth = static_cast<uint16_t>(w);
      p.outputHeight = static_cast<uint16_t>(h);
      p.output = static_cast<uint8_t*>(mask->GetImagePtr());
      p.outputSize = w * h;
      const int result = TQLocalLuminanceMap(p);
      // The block points into the work buffer, which ends with this call.
      p.work = nullptr;
      p.workSize = 0;
      if (result != 1) throw QORException(QORException::QOREX_NO_RESULT);
    } catch (const QORException&) {
      throw;
    } catch (...) {
      throw QORException(QORException::QOREX_UNEXPECTED);
    }
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    state->autoFixStrength = 0;
  }
}
