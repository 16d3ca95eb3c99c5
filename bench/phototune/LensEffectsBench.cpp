// The engine's side of the lens effects: each handler on the photo's 16-bit working
// picture into a second one of its size, as the effect stage calls it.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMeasure.h"
#include "LensEffectsCases.h"
#include "phototune/effects/BackgroundBlur.h"
#include "phototune/effects/FishEye.h"
#include "phototune/effects/Miniature.h"

using namespace phototune::bench;

namespace {

// k is a template argument so that each size measures its own peak (one per lambda type).
template <int k, class Apply>
void RunEffect(benchmark::State& state, const char* label, Apply apply) {
  QORImageRAW8_8& photo = EffectPhoto<QORImageRAW8_8>(k);
  QORImageRAW8_8 input(QORImageBase::sRGB), output(QORImageBase::sRGB);
  output.Create(photo.GetWidth(), photo.GetHeight());
  Measure(
      state,
      [&] {
        // The stage hands the effect a copy it may change.
        TQConv_RAW8_8ToRAW8_8(&photo, &input);
        apply(input, output, k);
      },
      static_cast<double>(photo.GetWidth()) * photo.GetHeight());
  state.SetLabel(label);
}

template <int k>
void BM_FishEye(benchmark::State& state) {
  RunEffect<k>(state, "both radial mappings and bilinear sampling, type 2", [](auto& in, auto& out, int) {
    int cx = 0, cy = 0;
    FishEyeCentre(in.GetWidth(), in.GetHeight(), cx, cy);
    QORFishEye().Apply(in, out, kFishEyeType, QORPoint(cx, cy));
  });
}

template <int k>
void BM_Miniature(benchmark::State& state) {
  RunEffect<k>(state, "the band blended over the blur pyramid, then the tone curves, type 2",
            [](auto& in, auto& out, int) { QORMiniature().Apply(in, out, in.GetHeight() / 2, kMiniatureType); });
}

template <int k>
void BM_BackgroundBlur(benchmark::State& state) {
  RunEffect<k>(state, "masked blur at the reduced size, highlights, smoothed mask blend, level 5",
            [](auto& in, auto& out, int size) { QORBackgroundBlur().Apply(in, out, kBlurLevel, ObjectMask(size)); });
}

// One benchmark per effect and size, named as the bench script pairs them with their peers.
const bool registered = RegisterEffects(0, "phototune", BM_FishEye<0>, BM_Miniature<0>, BM_BackgroundBlur<0>) &&
                        RegisterEffects(1, "phototune", BM_FishEye<1>, BM_Miniature<1>, BM_BackgroundBlur<1>);

}  // namespace
