/*
 * Reduces red in eyes by darkening and greying the pixels in an ellipse around each given
 * rectangle. The automatic entry handles a list and the manual one a single rectangle; both check
 * their arguments, set the strengths and end in CorrectOne, which first measures the ellipse's
 * maxima and then weighs each pixel against them. Only ellipse pixels are written, so out must
 * hold the picture beforehand. When CorrectOne fails recoverably, both entries copy input to
 * output.
 */
#include "phototune/redeye/RedEyeCorrect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kMaxRects = 5000;
constexpr double kTiny = 0.0001;

void Require(bool ok) {
  if (!ok) throw QORException(QORException::QOREX_PARAMETER);
}

// Output takes input's pixels, unless both are the same pixels already.
void CopyInput(QORImageInstRGB48* in, QORImageInstRGB48* out) {
  if (in->GetImagePtr() != out->GetImagePtr()) TQConv_RAW8_8ToRAW8_8(in, out);
}

// With e = 0 the result is 1, so a factor 1 - Power(x, 0) is 0 and switches its correction off.
double Power(double x, int e) {
  double r = 1;
  for (int i = 0; i < e; ++i) r *= x;
  return r;
}

uint16_t Sample(double v) { return static_cast<uint16_t>(std::clamp(static_cast<long>(v * 256), 0L, 65280L)); }

}  // namespace

void TQRedEye_SetStrength(QORRedEyeParam& p, int strength) {
  static constexpr double kLuminance[4] = {1.0, 0.3, 0.5, 1.0}, kChroma[4] = {1.0, 0.5, 0.8, 1.0};
  // A strength outside 1..3 falls back to entry 0, the full strengths that 3 also gives.
  const int s = strength >= 1 && strength <= 3 ? strength : 0;
  p.luminanceStrength = kLuminance[s];
  p.chromaStrength = kChroma[s];
}

void TQRedEye_CorrectOne(const QORRect& rect, const QORRedEyeParam& p, QORImageInstRGB48* in,
                         QORImageInstRGB48* out) {
  const int w = in->GetWidth(), h = in->GetHeight();
  const int w2 = static_cast<int>((rect.right - rect.left) * p.ellipseScale + 0.5);
  const int h2 = static_cast<int>((rect.bottom - rect.top) * p.ellipseScale + 0.5);
  const int rx = w2 / 2, ry = h2 / 2;
  // Both radii are divisors below. A side of 20 at scale 1.5 gives 30 and radius 15; an empty side
  // gives 0 and is refused.
  Require(rx != 0 && ry != 0);
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const int x0 = std::max(cx - rx, 0), x1 = std::min(w, cx + w2), y0 = std::max(cy - ry, 0), y1 = std::min(h, cy + h2);
  const auto inside = [&](int x, int y) {
    const double u = static_cast<double>(x - cx) / rx, v = static_cast<double>(y - cy) / ry;
    return u * u + v * v <= 1;
  };
  const auto luma = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
  const auto saturation = [](double r, double g, double b) {
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi == lo ? 0.0 : (hi - lo) / hi * 100;
  };
  double yMax = 0, sMax = 0;
  for (int y = y0; y < y1; ++y) {
    const uint16_t* row = in->RowPtr(y);
    for (int x = x0; x < x1; ++x) {
      if (!inside(x, y)) continue;
      const double r = row[3 * x] / 256.0, g = row[3 * x + 1] / 256.0, b = row[3 * x + 2] / 256.0;
      yMax = std::max(yMax, luma(r, g, b));
      sMax = std::max(sMax, saturation(r, g, b));
    }
  }
  // An all-black or all-grey ellipse has no colour to reduce, and its maximum would be a zero
  // divisor below. Nothing has been written yet at this point.
  if (yMax < kTiny || sMax < kTiny) throw QORException(QORException::QOREX_NO_RESULT);
  for (int y = y0; y < y1; ++y) {
    const uint16_t* src = in->RowPtr(y);
    uint16_t* dst = out->RowPtr(y);
    for (int x = x0; x < x1; ++x) {
      if (!inside(x, y)) continue;
      const uint16_t* s = src + 3 * x;
      if (s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
      const double r = s[0] / 256.0, g = s[1] / 256.0, b = s[2] / 256.0;
      const double Y = luma(r, g, b);
      const double Cb = 0.5 * b - 0.3312 * g - 0.1687 * r + 128, Cr = 0.5 * r - 0.4187 * g - 0.0813 * b + 128;
      const double dy = static_cast<double>(y - cy) / ry, dx = static_cast<double>(x - cx) / rx;
      const double d = std::sqrt(dy * dy + dx * dx);
      // u is 0 at the most saturated pixel and bright is 1 at the brightest, so the correction
      // grows with saturation while the brightest pixel keeps its luminance.
      const double u = 1 - saturation(r, g, b) / sMax, bright = Y / yMax;
      // Both weights fall to 0 at the rim. With the preset's exponents and strengths, u = 0, d =
      // 0.5 and bright = 0.6 give kL = 0.75 * 0.4 * 0.5 = 0.15 and kC = 0.875 * 0.8 = 0.7:
      // luminance drops by 15 percent and the chroma keeps 30 percent.
      const double kL = std::clamp((1 - Power(u, p.expLumSaturation)) * (1 - Power(d, p.expLumDistance)) *
                                       (1 - Power(bright, p.expLumBrightness)) * p.luminanceStrength,
                                   0.0, 1.0);
      const double kC = std::clamp(
          (1 - Power(u, p.expChromaSaturation)) * (1 - Power(d, p.expChromaDistance)) * p.chromaStrength, 0.0, 1.0);
      const double Y2 = std::clamp((1 - kL) * Y, 0.0, 255.0);
      const double Cb2 = std::clamp(128 + (Cb - 128) * (1 - kC), 0.0, 255.0);
      const double Cr2 = std::clamp(128 + (Cr - 128) * (1 - kC), 0.0, 255.0);
      uint16_t* o = dst + 3 * x;
      o[0] = Sample((Cr2 - 128) * 1.401978 + Y2);
      o[1] = Sample(Y2 - (Cb2 - 128) * 0.34412 - (Cr2 - 128) * 0.71411);
      o[2] = Sample((Cb2 - 128) * 1.771973 + Y2);
    }
  }
}

void TQRedEye_CorrectAuto(QORImageInstRGB48* in, QORImageInstRGB48* out, std::vector<QORRect>* rects, int count,
                          QORRedEyeParam* param, int strength) {
  Require(in && out);
  // The unsigned cast turns a negative count into a huge one, so one comparison rejects both.
  Require(rects && param && static_cast<unsigned>(count) <= static_cast<unsigned>(kMaxRects));
  Require(strength >= 1 && strength <= 3);
  Require(in->GetWidth() == out->GetWidth() && in->GetHeight() == out->GetHeight());
  // Overwrites the strengths in the caller's param.
  TQRedEye_SetStrength(*param, strength);
  const int n = std::min(count, static_cast<int>(rects->size()));
  for (int i = 0; i < n; ++i) {
    const QORRect& r = (*rects)[i];
    if (!r.IsValid(in->GetWidth(), in->GetHeight())) continue;
    try {
      TQRedEye_CorrectOne(r, *param, in, out);
    } catch (const QORException& e) {
      if (!e.canRecoveryException()) throw;
      // The call ends here as for any recoverable failure; say which eyes stay as they were.
      std::fprintf(stderr, "red eye: rectangle %d (%d,%d)-(%d,%d) not corrected (%d); rectangles %d..%d skipped\n",
                   i, r.left, r.top, r.right, r.bottom, static_cast<int>(e.code()), i + 1, n - 1);
      // With separate images this also takes back the corrections already made for earlier
      // rectangles.
      CopyInput(in, out);
      return;
    }
  }
}

void TQRedEye_CorrectRect(QORImageInstRGB48* in, QORImageInstRGB48* out, const QORRect& r,
                          const QORRedEyeParam& param) {
  const int w = in->GetWidth(), h = in->GetHeight();
  Require(std::min(w, h) >= 8);
  if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.left > r.right || r.top > r.bottom) return;
  const long rw = r.Width(), rh = r.Height();
  // Shapes longer than three to one are left alone: 10 x 30 is corrected, 10 x 31 is not.
  if (rw * 3 < rh || rh * 3 < rw) return;
  TQRedEye_CorrectOne(r, param, in, out);
}

void TQRedEye_CorrectManual(QORImageInstRGB48* in, QORImageInstRGB48* out, const QORRect* rect, int strength) {
  Require(in && out);
  Require(rect && strength >= 1 && strength <= 3);
  Require(in->GetWidth() == out->GetWidth() && in->GetHeight() == out->GetHeight());
  QORRect r = *rect;
  r.NormalizeRect();
  Require(r.IsValid(in->GetWidth(), in->GetHeight()));
  const long rw = r.Width(), rh = r.Height();
  if (rw * 3 < rh || rh * 3 < rw) return;
  QORRedEyeParam param;
  param.SetAutoRedeyePreset();
  // Has to follow the preset, which sets both strengths itself.
  TQRedEye_SetStrength(param, strength);
  try {
    TQRedEye_CorrectRect(in, out, r, param);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    CopyInput(in, out);
  }
}
