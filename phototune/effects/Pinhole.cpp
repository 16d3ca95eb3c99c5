/*
 * Softens the picture through QORSoftFocus at a fixed level, then finishes it in one pass over
 * output. For each pixel that pass applies the contrast curve, subtracts the vignette and pulls
 * the channels towards their median, in that order. The level steers contrast, vignette and
 * saturation but not the blur.
 */
#include "phototune/effects/Pinhole.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/effects/SoftFocus.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/StepArguments.h"

namespace {

bool HasPixels(QORImageInstRGB48& img) { return img.GetImagePtr() && img.GetWidth() >= 1 && img.GetHeight() >= 1; }

uint16_t Clamp16(double v) { return static_cast<uint16_t>(std::clamp(static_cast<int>(v), 0, 65280)); }

}  // namespace

void QORPinhole::Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORImageInstRGB48& scratch) {
  if (!phototune::StepAllows(phototune::Step::Pinhole, 0, level) || !HasPixels(input) || !HasPixels(output))
    throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    // Level 1 keeps 0.95 of each channel's distance from the median, level 10 keeps 0.5.
    const double saturation = (20 - level) * 5 / 100.0;
    const int contrast = static_cast<int>(2.5 * level);
    const QORFineTuneValues values = {
        {0, 0, 0, 0}, {0, 0, 0, contrast}, {255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 0, 0}};
    QORFineTuneCurves curves;
    curves.Allocate();
    TQRGBFineTune_Produce(curves.r.get(), curves.g.get(), curves.b.get(), &values);
    const double* curve[3] = {curves.r.get(), curves.g.get(), curves.b.get()};

    const int width = input.GetWidth(), height = input.GetHeight();
    const int cx = width / 2, cy = height / 2;
    const double diagonal = QORPoint::Distance(QORPoint(0, 0), QORPoint(width, height));
    // The vignette starts at this radius: at 4000 x 3000 the diagonal is 5000, so level 1 starts
    // at 1880 and level 10 at 800.
    const int r0 = static_cast<int>(0.4 * diagonal - std::max(width, height) * level * 0.03);
    // k takes f from 1 at r0 down to 0 at 0.58 of the diagonal; the corners lie at about 0.5, so
    // they darken without reaching 0.
    const double k = -1.0 / std::pow(0.58 * diagonal - r0, 2);

    TQConv_RAW8_8ToRAW8_8(&input, &scratch);
    QORSoftFocus().Apply(scratch, output, 3);
    scratch.Delete();

    for (int y = 0; y < height; ++y) {
      uint16_t* p = output.RowPtr(y);
      for (int x = 0; x < width; ++x, p += 3) {
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = Clamp16(curve[i][std::min<int>(p[i], 65280)]);
        const double d = TQHypot(std::abs(x - cx), std::abs(y - cy));
        const double f = static_cast<int>(d) > r0 ? (d - r0) * (d - r0) * k + 1.0 : 1.0;
        // The darkening is an amount subtracted equally from the three channels, not a factor, so
        // dark pixels reach 0 first.
        const double m = (1.0 - f) * 65280.0;
        for (double& v : c) v = Clamp16(v - m);
        // The median of the three: 100, 300 and 200 give max(100, min(300, 200)) = 200.
        const double med = std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2]));
        for (int i = 0; i < 3; ++i) p[i] = Clamp16((c[i] - med) * saturation + med);
      }
    }
  });
}
