/*
 * Shrinks or enlarges the picture to a small working size, blurs it there, brings the blur back to
 * full size and mixes it with the input, six parts blur to four parts picture.
 */
#include "phototune/effects/SoftFocus.h"

#include "phototune/correction/HandlerGuard.h"
#include "phototune/effects/EffectTool.h"
#include "phototune/image/StepArguments.h"

namespace {
bool HasPixels(QORImageInstRGB48& img) { return img.GetImagePtr() && img.GetWidth() >= 1 && img.GetHeight() >= 1; }
}  // namespace

void QORSoftFocus::Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level) {
  if (!phototune::StepAllows(phototune::Step::SoftFocus, 0, level) || !HasPixels(input) || !HasPixels(output))
    throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    const int width = input.GetWidth(), height = input.GetHeight();
    // Level 1 blurs at 1000 x 750 and level 10 at 100 x 75; the smaller the working size, the
    // wider the blur spreads once enlarged.
    const int longSide = static_cast<int>(2000.0 / level * 0.5 + 0.5);
    const int shortSide = static_cast<int>(1500.0 / level * 0.5 + 0.5);
    // This size ignores the picture's own aspect ratio; the resize back to width x height undoes
    // the distortion.
    const int w = width < height ? shortSide : longSide, h = width < height ? longSide : shortSide;
    // The blur is made apart from output, which may name the input's pixels or a caller's.
    QOREffectTool tool;
    QORImageInstRGB48 blur(input.GetColorSpace());
    tool.ResizeTo(input, blur, w, h);
    tool.Blur5(blur);
    tool.Resize(blur, width, height);
    for (int y = 0; y < height; ++y) {
      const uint16_t* s = input.RowPtr(y);
      const uint16_t* b = blur.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int i = 0; i < width * 3; ++i) d[i] = static_cast<uint16_t>(s[i] * 0.4 + b[i] * 0.6);
    }
  });
}
