/*
 * Adds one common lift to the three channels of a pixel, growing with their product and the level,
 * and caps the result at 255.
 */
#include "phototune/correction/RemoveGraundwork.h"

#include <algorithm>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"

void TQRemoveGraundwork_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level) {
  if (!phototune::StepAllows(phototune::Step::Groundwork, 0, level)) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    for (int y = 0; y < input.GetHeight(); ++y) {
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int x = 0; x < input.GetWidth() * 3; x += 3) {
        const double r = s[x] / 256.0, g = s[x + 1] / 256.0, b = s[x + 2] / 256.0;
        // At level 10 a grey of 240 gains about 65.9 and reaches the cap, while a grey of 100
        // gains about 4.8.
        const double k = r * g * b * level / 2097152.0;
        const double in[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) d[x + c] = static_cast<uint16_t>(std::clamp(in[c] + k, 0.0, 255.0) * 256.0);
      }
    }
  });
}
