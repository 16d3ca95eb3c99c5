#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/image/StepArguments.h"

using phototune::Step;

namespace {

constexpr int kSide = 32;

struct Context {
  QORParam param;
  Context() { param.state = QOR_ParamInit(&param); }
  ~Context() { QOR_ParamExit(param.state); }
};

// The error code of a final run of one job with these arguments on a small gradient; 0
// when it ran.
int RunOne(const std::function<void(QORParam*, const std::vector<int>&)>& queue, const std::vector<int>& args) {
  std::vector<uint8_t> in(kSide * kSide * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
  QORImageBase inImage, outImage;
  inImage.SetImageData(kSide, kSide, kSide * 3, in.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  outImage.SetImageData(kSide, kSide, kSide * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  Context ctx;
  QOR qor;
  if (!qor.SetImage(ctx.param, inImage)) return -1;
  queue(&ctx.param, args);
  return qor.ExecFinal(ctx.param, inImage, outImage) ? 0 : qor.GetErrorCode();
}

}  // namespace

// What a tool accepts of a step is what the engine runs: each bound of a fixed range runs,
// and the value just outside it fails the run with 3.
TEST(StepArguments, TheEngineRunsEachBoundAndRefusesTheValueBeyond) {
  using Queue = std::function<void(QORParam*, const std::vector<int>&)>;
  auto level = [](void (*on)(QORParam*, int)) {
    return Queue([on](QORParam* p, const std::vector<int>& a) { on(p, a[0]); });
  };
  struct Row {
    Step step;
    Queue queue;
    std::vector<int> inRange;  // a valid call; a centre or row inside the picture
    bool runBounds = true;     // the miniature's band blur takes seconds under the sanitizers
  };
  const Row rows[] = {
      {Step::Brightness, level(QOR_AdjustImageBrightnessOn), {0}},
      {Step::Contrast, level(QOR_AdjustImageContrastOn), {0}},
      {Step::Sharpness, level(QOR_AdjustImageSharpnessOn), {5}},
      {Step::Shadeoff, level(QOR_AdjustImageShadeoffOn), {5}},
      {Step::Groundwork, level(QOR_AdjustImageRemoveGraundworkOn), {5}},
      {Step::SoftFocus, level(QOR_EffectSoftFocusOn), {5}},
      {Step::Pinhole, level(QOR_EffectPinholeOn), {5}},
      {Step::FishEye, [](QORParam* p, const std::vector<int>& a) { QOR_EffectFishEyeOn(p, a[0], a[1], a[2]); },
       {1, kSide / 2, kSide / 2}},
      {Step::Miniature, [](QORParam* p, const std::vector<int>& a) { QOR_EffectMiniatureOn(p, a[0], a[1], 0); },
       {1, kSide / 2},
       false},
      {Step::Colour,
       [](QORParam* p, const std::vector<int>& a) { QOR_AdjustImageCMYDOn(p, a[0], a[1], a[2], a[3], a[4]); },
       {0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    const phototune::StepRow& row = phototune::StepArguments(r.step);
    ASSERT_EQ(static_cast<int>(r.inRange.size()), row.count) << row.name;
    for (int k = 0; k < row.count; ++k) {
      const phototune::StepArgument& a = row.args[k];
      if (a.min == phototune::kAnyMin || a.max == phototune::kAnyMax) continue;
      for (auto [value, code] :
           {std::pair{a.min, 0}, std::pair{a.max, 0}, std::pair{a.min - 1, 3}, std::pair{a.max + 1, 3}}) {
        if (code == 0 && !r.runBounds) continue;
        std::vector<int> args = r.inRange;
        args[k] = value;
        EXPECT_EQ(RunOne(r.queue, args), code) << row.name << " " << a.name << " " << value;
      }
    }
  }
}

// The level a tool takes when none is named lies in the step's own range.
TEST(StepArguments, EveryFallbackLiesInItsRange) {
  for (const phototune::StepRow& row : phototune::StepRows()) {
    EXPECT_TRUE(row.required >= 1 && row.required <= row.count) << row.name;
    EXPECT_TRUE(phototune::StepAllows(row.step, 0, row.fallback)) << row.name;
  }
}
