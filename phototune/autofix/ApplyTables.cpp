/*
 * Colour-corrects a three-channel, 16-bit image through one or two 3D tables. TQAutoFix_Apply
 * checks its arguments and the state, then either runs the correction table over the whole image
 * or hands over to ApplyBlended, which adds the local table row by row under a mask. If a
 * recoverable QORException is thrown on the way, the output comes from a plain conversion of the
 * input instead.
 */
#include <cstdint>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/image/QORException.h"

namespace {

bool Valid(const QOR3DRGB& table) { return table.IsSetUp() && table.GetValueSettingFlag(); }

// Row by row: the global result A, the local result B of A, blended under the mask, which
// covers the working image by nearest neighbour.
void ApplyBlended(QORImageRAW8_8& input, QORImageRAW8_8& output, QORAutoFixState& state) {
  const int w = input.GetWidth(), h = input.GetHeight();
  const QORImageY8& mask = state.localMask;
  const int mw = mask.GetWidth(), mh = mask.GetHeight();
  const uint8_t* maskPixels = static_cast<const uint8_t*>(mask.GetImagePtr());
  QORImageRAW8_8 row, a, b;
  a.Create(w, 1);
  b.Create(w, 1);
  auto* in = reinterpret_cast<uint8_t*>(input.GetImagePtr());
  auto* out = reinterpret_cast<uint8_t*>(output.GetImagePtr());
  for (int y = 0; y < h; ++y) {
    row.SetBufferWithoutCopy(reinterpret_cast<unsigned short*>(in + static_cast<size_t>(y) * input.GetStride()),
                             w, 1, input.GetStride());
    TQApply3DLUT_RGB17(&row, &a, &state.correctionTable, nullptr);
    TQApply3DLUT_RGB17(&a, &b, &state.localTable, nullptr);
    const int my = static_cast<int>(static_cast<int64_t>(y) * mh / h);
    const uint8_t* maskRow = maskPixels + static_cast<size_t>(my) * mask.GetStride();
    const auto* pa = a.GetImagePtr();
    const auto* pb = b.GetImagePtr();
    auto* po = reinterpret_cast<unsigned short*>(out + static_cast<size_t>(y) * output.GetStride());
    for (int x = 0; x < w; ++x) {
      const int mx = static_cast<int>(static_cast<int64_t>(x) * mw / w);
      // The mask is inverted: 255 keeps A and 0 gives B in full. With va = 100, vb = 200 and a
      // mask value of 55, f is 200 and the result is 100 + 100 * 200 / 255 = 178.
      const int f = 255 - maskRow[mx];
      for (int c = 0; c < 3; ++c) {
        const int va = pa[3 * x + c], vb = pb[3 * x + c];
        po[3 * x + c] = static_cast<unsigned short>(va + (vb - va) * f / 255);
      }
    }
  }
}

}  // namespace

void TQAutoFix_Apply(QORImageRAW8_8* input, QORImageRAW8_8* output, QORAutoFixState* state) {
  if (!input || !output || !state) throw QORException(QORException::QOREX_PARAMETER);
  try {
    if (!Valid(state->correctionTable)) throw QORException(QORException::QOREX_NO_RESULT);
    // Without a local table or a mask there is nothing to blend with.
    if (!Valid(state->localTable) || state->localMask.GetWidth() <= 0 ||
        state->localMask.GetHeight() <= 0 || !state->localMask.GetImagePtr())
      state->autoFixStrength = 0;
    if (input->GetWidth() != output->GetWidth() || input->GetHeight() != output->GetHeight())
      throw QORException(QORException::QOREX_PARAMETER);
    // The strength is only a switch here: zero means the correction table alone, any other value
    // gives the same blend. The zero may come from the caller or from the fallback above, which
    // overwrites the caller's state.
    if (state->autoFixStrength == 0) {
      TQApply3DLUT_RGB17(input, output, &state->correctionTable, nullptr);
      return;
    }
    ApplyBlended(*input, *output, *state);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    TQConv_RAW8_8ToRAW8_8(input, output);
  }
}
