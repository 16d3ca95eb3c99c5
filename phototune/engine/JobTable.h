#pragma once
#include <cstdint>

// What each feature needs of the five stages, and the feature ids that name the rows.
namespace phototune::engine {

enum FeatureId : int {
  kAutoImageFix = 1,
  kAutoRedeyeRemoval = 2,
  kManualRedeyeRemoval = 3,
  kAutoSmartSkin = 4,
  kManualSmartSkin = 5,
  kAdjustImageContrast = 6,
  kAdjustImageBrightness = 7,
  kAdjustImageSharpness = 8,
  kAdjustImageShadeoff = 9,
  kAdjustImageRemoveGraundwork = 10,
  kCorrectionRemoveDust = 11,
  kAutoFaceSharpness = 12,
  kManualFaceSharpness = 13,
  kAutoBackLight = 14,
  kManualBackLight = 15,
  kFaceDetect = 16,
  kAdjustImageCMYD = 17,
  kDCNoiseReduction = 18,
  kRGBFineTune = 19,
  kMonoTrans = 20,
  kSepiaTrans = 21,
  kEffectFishEye = 22,
  kEffectMiniature = 23,
  kEffectBackgroundBlur = 24,
  kEffectSoftFocus = 25,
  kEffectPinhole = 26,
  kSensingForLayout = 27,
};
constexpr int kFeatureCount = 28;

// One mask per stage, in the order the stages run.
struct StageMasks {
  int32_t sensing = 0;
  int32_t producing = 0;
  int32_t correction = 0;
  int32_t effect = 0;
  int32_t tone = 0;

  StageMasks& operator|=(const StageMasks& o) {
    sensing |= o.sensing;
    producing |= o.producing;
    correction |= o.correction;
    effect |= o.effect;
    tone |= o.tone;
    return *this;
  }
  // The image stages' bits of o leave these masks; sensing and producing bits are shared.
  void ClearImageStages(const StageMasks& o) {
    correction &= ~o.correction;
    effect &= ~o.effect;
    tone &= ~o.tone;
  }
  bool operator==(const StageMasks&) const = default;
};

// Row n belongs to feature n; row 0 is empty. An id outside 0..27 gets the empty row.
const StageMasks& JobTableRow(int id);

}  // namespace phototune::engine
