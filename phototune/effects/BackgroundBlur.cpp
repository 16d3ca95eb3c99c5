/*
 * Blurs a picture outside the masked object and paints soft discs over its bright points. The blur
 * and the discs are done on a reduced copy, with the points found in a half-size version taken
 * before the blur. The result is enlarged into the output, and the input is then blended back
 * where a smoothed mask is set. Since that blend reads the input after the output has been
 * written, the two need separate pixels.
 */
#include "phototune/effects/BackgroundBlur.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/effects/EffectTool.h"
#include "phototune/image/StepArguments.h"

namespace {

bool HasPixels(const QORImageBase& img) { return img.GetImagePtr() && img.GetWidth() >= 1 && img.GetHeight() >= 1; }

constexpr int kReducedShort = 960, kReducedLongMax = 5000;
constexpr int kBlendShort = 480, kBlendLongMax = 2400;
// A highlight's R + G + B lies in this near-white range and differs from each neighbour
// by at least kHighlightStep.
constexpr int kHighlightLow = 188160, kHighlightHigh = 195840, kHighlightStep = 7680;
constexpr int kNeighbourStep = 5;

int Sum(const uint16_t* p) { return p[0] + p[1] + p[2]; }

// The mask's value at a pixel of a picture of w x h.
uint8_t MaskAt(QORImageY8& mask, int x, int y, int w, int h) {
  // Any x below w gives a column inside the mask, and the 64-bit product keeps large pictures from
  // overflowing.
  const int mx = static_cast<int>(static_cast<int64_t>(x) * mask.GetWidth() / w);
  const int my = static_cast<int>(static_cast<int64_t>(y) * mask.GetHeight() / h);
  return mask.RowPtr(my)[mx];
}

// Short side n, the long side scaled and capped.
void ShortSideCapped(int w, int h, int n, int cap, int& outW, int& outH) {
  if (w > h) {
    // For n = 960 and a cap of 5000, 3000 x 2000 becomes 1440 x 960, but 12000 x 1000 becomes 5000
    // x 960 and loses its proportions.
    outW = std::min(static_cast<int>(static_cast<int64_t>(w) * n / h), cap);
    outH = n;
  } else {
    outW = n;
    outH = std::min(static_cast<int>(static_cast<int64_t>(h) * n / w), cap);
  }
}

}  // namespace

void QORBackgroundBlur::ReducedSize(int w, int h, int& outW, int& outH) {
  ShortSideCapped(w, h, kReducedShort, kReducedLongMax, outW, outH);
}

void QORBackgroundBlur::DiscRows(int level, std::vector<int>& left, std::vector<int>& right) {
  const int r = 2 * level, n = 4 * level + 1, A = 2 * level + 1;
  left.assign(static_cast<size_t>(n), -1);
  right.assign(static_cast<size_t>(n), 0);
  // An integer circle walk: e is the running error, and whenever it is above 0 the edge v moves in
  // by one. Symmetry turns each step into spans for four rows, stored relative to the centre with
  // left inclusive and right exclusive. Level 1 gives five rows: -1 to 1 in the first and last, -2
  // to 2 in the three between.
  int e = (4 * A - 4) * A - n * n + 2, i1 = 8 - 8 * A, i2 = 4, u = -A, v = A + 1, D = 0;
  do {
    if (e > 0) {
      --v;
      e += i1;
      i1 += 8;
      ++u;
    }
    const int candidates[4][3] = {{r + D, u, v}, {v + r - 1, -D, D + 1}, {r - D, u, v}, {u + r, -D, D + 1}};
    for (const auto& [row, l, rt] : candidates)
      if (row >= 0 && row < n && (left[row] == -1 || left[row] > l)) {
        left[row] = l;
        right[row] = rt;
      }
    ++D;
    e += i2;
    i2 += 8;
  } while (D <= v - 1);
}

void QORBackgroundBlur::FindHighlights(QORImageInstRGB48& half, std::vector<QORPoint>& highlights, QORImageY8& mask) {
  const int hw = half.GetWidth(), hh = half.GetHeight();
  if (hw < 1 || hh < 1) throw QORException(QORException::QOREX_NO_RESULT);
  const int s = kNeighbourStep;
  const int offsets[8][2] = {{-s, 0}, {s, 0}, {0, -s}, {0, s}, {-s, -s}, {s, -s}, {-s, s}, {s, s}};
  for (int y = 0; y < hh; ++y) {
    const uint16_t* rowPixels = half.RowPtr(y);
    for (int x = 0; x < hw; ++x) {
      const int sum = Sum(rowPixels + x * 3);
      // The sums are in 8.8 units, so the lower limit is a mean of 245 per channel. Pixels under
      // the mask belong to the object and are passed over.
      if (sum < kHighlightLow || sum > kHighlightHigh || MaskAt(mask, x, y, hw, hh) != 0) continue;
      bool standsOut = true;
      for (const auto& [ox, oy] : offsets) {
        // Clamping makes a pixel on the outermost row or column its own neighbour; the difference
        // is then 0, so such a pixel is not taken as a highlight.
        const int nx = std::clamp(x + ox, 0, hw - 1), ny = std::clamp(y + oy, 0, hh - 1);
        if (std::abs(Sum(half.RowPtr(ny) + nx * 3) - sum) < kHighlightStep) {
          standsOut = false;
          break;
        }
      }
      if (standsOut) highlights.emplace_back(x, y);
    }
  }
}

void QORBackgroundBlur::Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORImageY8& mask) {
  if (!phototune::StepAllows(phototune::Step::BackgroundBlur, 0, level) || !HasPixels(input) || !HasPixels(output) ||
      !HasPixels(mask))
    throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    const int W = input.GetWidth(), H = input.GetHeight();
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    const QORImageBase::colorSpace_t space = input.GetColorSpace();
    QOREffectTool tool;

    int w = 0, h = 0;
    ReducedSize(W, H, w, h);
    QORImageInstRGB48 blurred(space), half(space);
    tool.ResizeTo(input, blurred, w, h);
    QORImageY8 reducedMask;
    tool.ResizeMaskTo(mask, reducedMask, w, h);
    // Must come before the blur, because both the search for highlights and the colours of their
    // discs read these pixels.
    tool.ResizeBilinearTo(blurred, half, w / 2, h / 2);
    // Both size arguments are half the side divided by the level, rounded: a width of 1440 at
    // level 4 gives 180.
    tool.MaskedBlurAtSize(blurred, static_cast<int>(static_cast<double>(w) / level * 0.5 + 0.5),
                          static_cast<int>(static_cast<double>(h) / level * 0.5 + 0.5), reducedMask);
    reducedMask.Delete();

    std::vector<QORPoint> highlights;
    FindHighlights(half, highlights, mask);

    // The disc: its rows' spans and a weight per cell, 0.05 at the centre, 0.1 at the rim.
    const int r = 2 * level, n = 4 * level + 1;
    std::vector<int> left, right;
    DiscRows(level, left, right);
    std::vector<double> weight(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double d = TQHypot(std::abs(i - r), std::abs(j - r));
        weight[static_cast<size_t>(i) * n + j] = (0.5 / ((2.0 * level) * (2.0 * level)) * d * d + 0.5) * 0.1;
      }

    for (size_t p = 0; p < highlights.size(); ++p) {
      if (p > 0 && highlights[p] == highlights[p - 1]) continue;
      // Highlights are in half-size coordinates, so doubling places them in the reduced picture.
      const int X = 2 * highlights[p].x, Y = 2 * highlights[p].y;
      const uint16_t* colour = half.RowPtr(highlights[p].y) + highlights[p].x * 3;
      const int sc = Sum(colour);
      for (int k = std::max(Y - r, 0); k < std::min(Y + r + 1, h); ++k) {
        const int j = k - (Y - r);
        uint16_t* px = blurred.RowPtr(k);
        int counter = X - r < 0 ? r - X : 0;
        for (int col = std::max(X + left[j], 0); col < std::min(X + right[j], w); ++col, ++counter) {
          uint16_t* q = px + col * 3;
          // The disc stays off the object and off pixels brighter than the highlight, which it
          // would darken. Overlapping discs build up, since each blends into what the last one
          // left: 30000 under a colour of 64000 at weight 0.1 becomes 33400.
          if (MaskAt(mask, col, k, w, h) != 0 || sc < Sum(q)) continue;
          const double wt = weight[static_cast<size_t>(counter) * n + j];
          for (int c = 0; c < 3; ++c)
            q[c] = static_cast<uint16_t>(std::clamp(static_cast<int>(colour[c] * wt + q[c] * (1 - wt)), 0, 65280));
        }
      }
    }
    half.Delete();

    while (W >= 2 * blurred.GetWidth() && H >= 2 * blurred.GetHeight()) tool.Enlarge2x(blurred);
    // The loop above stops when another doubling would overshoot either side, and this resize
    // covers the remainder.
    tool.ResizeTo(blurred, output, W, H);
    blurred.Delete();

    // The object's edge fades over a mask smoothed at a fixed reduced size.
    QORImageY8 blend;
    blend.Create(mw, mh);
    for (int y = 0; y < mh; ++y) {
      const uint8_t* m = mask.RowPtr(y);
      uint8_t* b = blend.RowPtr(y);
      // Any non-zero mask value counts as fully object, in line with the MaskAt tests above.
      for (int x = 0; x < mw; ++x) b[x] = m[x] ? 255 : 0;
    }
    int bw = 0, bh = 0;
    ShortSideCapped(mw, mh, kBlendShort, kBlendLongMax, bw, bh);
    // Smoothing at the reduced size makes the width of the fade follow the picture's proportions
    // rather than the mask's resolution.
    tool.ResizeMask(blend, bw, bh);
    tool.SmoothMask(blend);
    tool.ResizeMask(blend, mw, mh);

    for (int y = 0; y < H; ++y) {
      uint16_t* o = output.RowPtr(y);
      const uint16_t* s = input.RowPtr(y);
      const uint8_t* b = blend.RowPtr(static_cast<int>(static_cast<int64_t>(y) * mh / H));
      for (int x = 0; x < W; ++x) {
        const uint8_t m = b[static_cast<int64_t>(x) * mw / W];
        if (m == 0) continue;
        // A blend value of 255 restores the input exactly, 51 takes one fifth from it, and 0 was
        // skipped above, leaving the blurred pixel.
        const double J = m / 255.0;
        for (int c = 0; c < 3; ++c) o[x * 3 + c] = static_cast<uint16_t>(o[x * 3 + c] * (1 - J) + s[x * 3 + c] * J);
      }
    }
  });
}
