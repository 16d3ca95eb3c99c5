/*
 * Replaces every pixel with its weighted lightness and, for a hue of 0 or more, shifts the three
 * channels apart by amounts taken from the hue's sine and cosine.
 */
#include "phototune/correction/MonoSepia.h"

#include <algorithm>
#include <cmath>

#include "phototune/correction/HandlerGuard.h"

namespace {
// The angle is taken with the single-precision pi, as the tone's tables were made with it.
constexpr double kPi = 3.1415927410125732;

uint16_t Sample(double v8) { return static_cast<uint16_t>(std::clamp(static_cast<int>(v8 * 256.0), 0, 65280)); }
}  // namespace

void TQMonoSepia_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int hue) {
  phototune::correction::RunHandler(input, output, [&] {
    const double angle = hue * kPi / 180.0;
    const double sinA = std::sin(angle), cosA = std::cos(angle);
    for (int y = 0; y < input.GetHeight(); ++y) {
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int x = 0; x < input.GetWidth() * 3; x += 3) {
        const double l = 0.3125 * (s[x] / 256.0) + 0.5625 * (s[x + 1] / 256.0) + 0.125 * (s[x + 2] / 256.0);
        double u = 0, w = 0;
        if (hue >= 0) {
          const double c = l * 100.0 / 255.0 + 10.0;
          u = c * sinA;
          w = c * cosA;
        }
        d[x] = Sample(l + u);
        // Green's offset cancels the other two under the weights 5/16, 9/16 and 2/16, so before
        // clamping the tint leaves the weighted lightness at l.
        d[x + 1] = Sample(l - (2.0 * w + 5.0 * u) / 9.0);
        d[x + 2] = Sample(l + w);
      }
    }
  });
}
