/*
 * Builds three curves of doubles, indexed by a 16-bit sample, and maps images through them. A
 * curve starts as the identity and is rewritten in place by levels, brightness, contrast and gain,
 * each stage working on the output of the one before, so their order matters. Finished curves are
 * reused when the caller, or a process-wide copy behind a mutex, already holds the same values.
 * They can also be folded with a tone table, so that one look-up per sample does both jobs.
 */
#include "phototune/correction/RGBFineTune.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "phototune/correction/HandlerGuard.h"

namespace {
constexpr int kN = QORFineTuneCurves::kEntries;
constexpr double kTop = 65280.0;
constexpr double kMid = 32640.5;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Column 3 holds the values for all channels. The strict order of black, mid and white keeps the
// divisor in TQCurve_Levels above zero and its ratio c between 0 and 1, where both logarithms are
// usable.
bool ValidValues(const QORFineTuneValues& v) {
  for (int c = 0; c < 4; ++c) {
    if (!InRange(v.brightness[c], -127, 127) || !InRange(v.contrast[c], -127, 127) ||
        !InRange(v.white[c], 0, 255) || !InRange(v.mid[c], 0, 255) || !InRange(v.black[c], 0, 255) ||
        !(v.black[c] < v.mid[c] && v.mid[c] < v.white[c]))
      return false;
  }
  for (int c = 0; c < 3; ++c)
    if (!InRange(v.gain[c], -127, 127)) return false;
  return true;
}

// The S-curve of contrast on the lower half, evaluated in the order that keeps its
// large products apart.
double ContrastLower(double e, double a) {
  // Equals 65281 * e * (256 - a)^2 over a positive divisor, so 0 and 32640.5 map to themselves and
  // values between them are pulled down. With a = 192, e = 16320 gives about 3264.
  return (512.0 * a * 65281.0 * e - a * a * 65281.0 * e - 4278255616.0 * e) /
         (1024.0 * a * e - 131072.0 * e - 65281.0 * a * a);
}
}  // namespace

void QORFineTuneCurves::Allocate() {
  // Channels that already have entries are skipped, so a call after a partial failure fills in
  // just the rest.
  for (std::unique_ptr<double[]>* c : {&r, &g, &b}) {
    if (*c) continue;
    c->reset(new (std::nothrow) double[kN]);
    if (!*c) throw QORException(QORException::QOREX_MEMORY);
  }
}

void TQCurve_Identity(double* r, double* g, double* b) {
  for (int i = 0; i < kN; ++i) r[i] = g[i] = b[i] = i;
}

void TQCurve_Levels(double* curve, double black, double mid, double white) {
  for (int i = 0; i < kN; ++i) {
    const double e = curve[i];
    curve[i] = e <= black ? 0.0 : e >= white ? kTop : (e - black) * kTop / (white - black);
  }
  const double c = (mid - black) / (white - black);
  if (c <= 0) throw QORException(QORException::QOREX_DOMAIN);
  // This exponent sends the mid level to half of full scale. Levels 0, 64 and 255 give c of about
  // 0.251 and gamma of about 0.501, so entry 16384 becomes 32640.
  const double gamma = std::log(0.5) / std::log(c);
  for (int i = 0; i < kN; ++i) curve[i] = std::pow(curve[i] / kTop, gamma) * kTop;
}

void TQCurve_Contrast(double* curve, int a) {
  if (a == 128 || a > 256) return;
  const double da = a;
  for (int i = 0; i < kN; ++i) {
    const double e = curve[i];
    // Raised contrast mirrors the lower half of its S-curve onto the upper half. Lowered contrast
    // is a straight line of slope a / 128 through 32640.5: a = 64 turns 0 into 16320.25.
    if (a > 128)
      curve[i] = e < kMid ? ContrastLower(e, da) : kTop - ContrastLower(kTop - e, da);
    else
      curve[i] = (2.0 * da * e + (128.0 - da) * 65281.0) / 256.0;
  }
}

void TQCurve_Brightness(double* curve, int a) {
  if (a == 128 || a > 256) return;
  const double da = a;
  for (int i = 0; i < kN; ++i) {
    const double e = curve[i];
    // Darkening subtracts a constant from the upper half and bends the lower half so that it still
    // ends at 0; the two pieces meet at kMid. With a = 64 the constant is 16320.25. Brightening is
    // the same shape mirrored, which holds the top at kTop.
    if (a < 128) {
      curve[i] = e < kMid ? da * da * 65281.0 * e / (256.0 * da * e + 1069563904.0 - 32768.0 * e)
                          : (256.0 * e + 65281.0 * da - 8355968.0) / 256.0;
    } else {
      const double c = 256.0 - da, d = kTop - e;
      curve[i] = d < kMid ? kTop - c * c * 65281.0 * d / (256.0 * c * d + 1069563904.0 - 32768.0 * d)
                          : kTop - (65281.0 * c + 256.0 * d - 8355968.0) / 256.0;
    }
  }
}

void TQCurve_Gain(double* curve, int a) {
  if (a == 128 || a > 256) return;
  // Gain 64 (a = 192) multiplies by 256/192 and gain -64 (a = 64) by 192/256, so opposite gains
  // are reciprocal. Raising alone can pass kTop and needs the cap.
  for (int i = 0; i < kN; ++i)
    curve[i] = a > 128 ? std::min(kTop, curve[i] * 256.0 / (384 - a)) : curve[i] * (128 + a) / 256.0;
}

void TQRGBFineTune_Produce(double* r, double* g, double* b, const QORFineTuneValues* values) {
  if (!r || !g || !b || !values || !ValidValues(*values)) throw QORException(QORException::QOREX_PARAMETER);
  const QORFineTuneValues& v = *values;
  double* curves[3] = {r, g, b};
  TQCurve_Identity(r, g, b);
  try {
    for (int c = 0; c < 3; ++c) TQCurve_Levels(curves[c], v.black[c] * 256.0, v.mid[c] * 256.0, v.white[c] * 256.0);
    for (int c = 0; c < 3; ++c) TQCurve_Levels(curves[c], v.black[3] * 256.0, v.mid[3] * 256.0, v.white[3] * 256.0);
    for (int c = 0; c < 3; ++c) {
      // Negative contrast goes first, so its flattening does not shrink the brightness shift that
      // follows. The all-channel values below keep the same rule.
      if (v.contrast[c] < 0) {
        TQCurve_Contrast(curves[c], v.contrast[c] + 128);
        TQCurve_Brightness(curves[c], v.brightness[c] + 128);
      } else {
        TQCurve_Brightness(curves[c], v.brightness[c] + 128);
        TQCurve_Contrast(curves[c], v.contrast[c] + 128);
      }
    }
    const bool contrastFirst = v.contrast[3] < 0;
    for (int step = 0; step < 2; ++step) {
      const bool contrast = (step == 0) == contrastFirst;
      for (double* curve : curves)
        contrast ? TQCurve_Contrast(curve, v.contrast[3] + 128) : TQCurve_Brightness(curve, v.brightness[3] + 128);
    }
    for (int c = 0; c < 3; ++c) TQCurve_Gain(curves[c], v.gain[c] + 128);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    // The stages work in place, so a failure midway leaves curves half built; all three go back to
    // the identity together.
    TQCurve_Identity(r, g, b);
  }
}

void TQRGBFineTune_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const double* r, const double* g,
                         const double* b) {
  phototune::correction::RunHandler(input, output, [&] {
    if (!r || !g || !b) throw QORException(QORException::QOREX_NO_RESULT);
    const double* curves[3] = {r, g, b};
    for (int y = 0; y < input.GetHeight(); ++y) {
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int i = 0; i < input.GetWidth() * 3; ++i) {
        const double v = curves[i % 3][std::min<int>(s[i], 65280)];
        d[i] = static_cast<uint16_t>(std::clamp(static_cast<int>(v), 0, 65280));
      }
    }
  });
}

namespace {

bool Holds(const QORFineTuneCurves& curves, const QORFineTuneValues& values) {
  // The struct is 23 ints without padding, so equal bytes mean equal values.
  return curves.built && std::memcmp(&curves.builtFrom, &values, sizeof values) == 0;
}

void CopyCurves(const QORFineTuneCurves& from, QORFineTuneCurves& to) {
  std::copy_n(from.r.get(), kN, to.r.get());
  std::copy_n(from.g.get(), kN, to.g.get());
  std::copy_n(from.b.get(), kN, to.b.get());
  to.builtFrom = from.builtFrom;
  to.built = true;
}

// The curves last built in this process, for a context that asks for the same values: a
// print of many photos with one set of corrections runs each photo in a context of its own.
struct LastCurves {
  std::mutex lock;
  QORFineTuneCurves curves;
};
LastCurves& Last() {
  static LastCurves last;
  return last;
}

}  // namespace

void TQRGBFineTune_ProduceFor(QORFineTuneCurves& curves, const QORFineTuneValues& values) {
  if (Holds(curves, values)) return;
  // Cleared before any entry changes, so that an exception from here on cannot leave curves that
  // claim to match builtFrom.
  curves.built = false;
  curves.Allocate();
  LastCurves& last = Last();
  {
    // The lock covers the comparison and the copy but not the build below, so a slow build does
    // not hold up other threads; two of them may build the same values at once.
    const std::lock_guard<std::mutex> hold(last.lock);
    if (Holds(last.curves, values)) return CopyCurves(last.curves, curves);
  }
  TQRGBFineTune_Produce(curves.r.get(), curves.g.get(), curves.b.get(), &values);
  curves.builtFrom = values;
  curves.built = true;
  const std::lock_guard<std::mutex> hold(last.lock);
  try {
    last.curves.built = false;
    last.curves.Allocate();
    CopyCurves(curves, last.curves);
  } catch (const QORException&) {
    // Without memory for the copy the next context builds its own curves.
  }
}

void TQRGBFineTune_Fold(const uint16_t* toneTable, const QORFineTuneCurves& curves, uint16_t* out) {
  const double* channels[3] = {curves.r.get(), curves.g.get(), curves.b.get()};
  for (int c = 0; c < 3; ++c) {
    const double* curve = channels[c];
    uint16_t* table = out + static_cast<size_t>(c) * 65536;
    for (int s = 0; s < 65536; ++s) {
      // A missing tone table leaves s as it is, up to 65535, hence the cap on the curve index. The
      // truncation and clamp match TQRGBFineTune_Apply, which keeps the folded result identical.
      const int toned = toneTable ? toneTable[s] : s;
      table[s] = static_cast<uint16_t>(std::clamp(static_cast<int>(curve[std::min(toned, 65280)]), 0, 65280));
    }
  }
}

void TQRGBFineTune_ApplyFolded(QORImageInstRGB48& input, QORImageInstRGB48& output, const uint16_t* tables) {
  phototune::correction::RunHandler(input, output, [&] {
    const uint16_t *r = tables, *g = tables + 65536, *b = tables + 2 * 65536;
    const int w = input.GetWidth();
    for (int y = 0; y < input.GetHeight(); ++y) {
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        // The tables have an entry for every 16-bit sample, so no index needs a cap here.
        const uint16_t v0 = r[s[0]], v1 = g[s[1]], v2 = b[s[2]];
        d[0] = v0, d[1] = v1, d[2] = v2;
      }
    }
  });
}
