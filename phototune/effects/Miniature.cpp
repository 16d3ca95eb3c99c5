/*
 * Blurs a picture more the farther a row lies from the chosen one, by shrinking and blurring it
 * level by level and then climbing back up. On the climb each enlarged level gets the next sharper
 * one blended into a band that narrows at every step, until the input itself fills the narrowest.
 * Apply sets the order, BlendBand does each merge, and ApplyTone raises the contrast of the result
 * in place.
 */
#include "phototune/effects/Miniature.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/effects/EffectTool.h"
#include "phototune/image/StepArguments.h"

namespace {

bool HasPixels(QORImageInstRGB48& img) { return img.GetImagePtr() && img.GetWidth() >= 1 && img.GetHeight() >= 1; }

// The sharp band's height at each pyramid level, coarse to fine, as a fraction of the level.
constexpr double kFractions[3][4] = {
    {0.96, 0.448, 0.192, 0.064},
    {0.64, 0.2986666666666667, 0.128, 0.042666666666666665},
    {0.32, 0.14933333333333335, 0.064, 0.021333333333333333},
};

// Half the size in each side, nearest neighbour.
void Halve(QORImageInstRGB48& in, QORImageInstRGB48& out) {
  TQResizeNN_RAW8_8(&in, &out, in.GetWidth() / 2, in.GetHeight() / 2);
}

}  // namespace

void QORMiniature::BlendBand(QORImageInstRGB48& base, QORImageInstRGB48& sharp, QORImageInstRGB48& destination,
                             int centre, int transition, double fraction) {
  const int h = base.GetHeight(), w = base.GetWidth();
  if (sharp.GetWidth() != w || sharp.GetHeight() != h) throw QORException(QORException::QOREX_PARAMETER);
  // Half the band's height, truncated: 372 rows at 0.96 give 178.
  const int c = static_cast<int>(h * fraction * 0.5);
  // The fade divides by t, so a transition of 0 becomes 1.
  const int t = transition == 0 ? 1 : transition;
  const int first = std::max(centre - c - t, 0), end = std::min(h, centre + c + t + 1);
  // The weight of sharp is 1 within c rows of centre. With t = 4 the fading rows above weigh 0,
  // 0.25, 0.5 and 0.75, those below 1, 0.75, 0.5 and 0.25.
  for (int i = first; i < end; ++i) {
    double g = 1;
    if (i < centre - c)
      g = static_cast<double>(i - (centre - c - t)) / t;
    else if (i > centre + c)
      g = static_cast<double>(centre + c + t + 1 - i) / t;
    uint16_t* b = base.RowPtr(i);
    const uint16_t* s = sharp.RowPtr(i);
    for (int k = 0; k < w * 3; ++k) b[k] = static_cast<uint16_t>(s[k] * g + b[k] * (1 - g));
  }
  // base has been altered by now, even when destination is another picture.
  TQConv_RAW8_8ToRAW8_8(&base, &destination);
}

void QORMiniature::ApplyTone(QORImageInstRGB48& input, QORImageInstRGB48& output, int type) {
  const int contrast = 8 * type;
  const QORFineTuneValues values = {
      {0, 0, 0, 0}, {0, 0, 0, contrast}, {255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 0, 0}};
  QORFineTuneCurves curves;
  curves.Allocate();
  TQRGBFineTune_Produce(curves.r.get(), curves.g.get(), curves.b.get(), &values);
  // The curves folded into a table per channel: a lookup a sample instead of a curve's
  // double and its clamp.
  std::vector<uint16_t> tables(3 * 65536);
  TQRGBFineTune_Fold(nullptr, curves, tables.data());
  TQRGBFineTune_ApplyFolded(input, output, tables.data());
}

void QORMiniature::Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int row, int type) {
  if (!phototune::StepAllows(phototune::Step::Miniature, 0, type) || !HasPixels(input) || !HasPixels(output))
    throw QORException(QORException::QOREX_PARAMETER);
  const int W = input.GetWidth(), H = input.GetHeight();
  if (row < 0 || row > H - 1) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    const double* F = kFractions[type - 1];
    // Both sides divide by 16, so the halvings leave no remainder and each doubled level has the
    // size BlendBand demands. A square picture takes the upright frame.
    const int Sw = H < W ? 4000 : 2976, Sh = H < W ? 2976 : 4000;
    const QORImageBase::colorSpace_t space = input.GetColorSpace();
    QOREffectTool tool;

    QORImageInstRGB48 p1(space), p2(space), p3(space), p4(space), blurred(space), c(space);
    tool.ResizeTo(input, p1, Sw / 2, Sh / 2);
    Halve(p1, p2);
    tool.Blur3To(p2, blurred);
    Halve(blurred, p3);
    tool.Blur3To(p3, blurred);
    Halve(blurred, p4);
    blurred.Delete();
    tool.Blur3(p4);
    tool.Enlarge2xTo(p4, c);
    p4.Delete();

    // The row on the level an eighth the size: row 1500 of 3000 in a landscape picture gives 1488
    // * 0.125 = 186. It doubles with each enlargement below.
    const int d = static_cast<int>(static_cast<double>(Sh) * row / H * 0.125);
    // The coarsest band's transition reaches the farther edge of the picture.
    const int h3 = p3.GetHeight();
    BlendBand(c, p3, c, d, static_cast<int>(std::max(h3 - d, d) - h3 * F[0] * 0.5), F[0]);
    p3.Delete();
    tool.Blur3(c);
    tool.Enlarge2x(c);
    // The fade reaches as far as the coarser band was fully sharp: for type 1, 166 rows and a
    // transition of 190 make 356, twice the 178 of the level before.
    BlendBand(c, p2, c, 2 * d, static_cast<int>((F[0] - F[1]) * p2.GetHeight() * 0.5), F[1]);
    p2.Delete();
    tool.Blur3(c);
    tool.Enlarge2x(c);
    BlendBand(c, p1, c, 4 * d, static_cast<int>((F[1] - F[2]) * p1.GetHeight() * 0.5), F[2]);
    p1.Delete();
    tool.Blur3(c);
    // The full-size levels are made in output's own pixels: no picture of that size is added.
    tool.ResizeTo(c, output, W, H);
    c.Delete();
    // input is read again after output has been filled, which is why the two must not share
    // pixels.
    BlendBand(output, input, output, row, static_cast<int>((F[2] - F[3]) * H * 0.5), F[3]);
    ApplyTone(output, output, type);
  });
}
