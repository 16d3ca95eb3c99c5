#include "phototune/engine/JobTable.h"

namespace phototune::engine {

namespace {
constexpr StageMasks kRows[kFeatureCount] = {
    {0, 0, 0, 0, 0},           // none
    {0x47, 0x601, 0x1, 0, 0},  // AutoImageFix
    {0x8, 0, 0x8, 0, 0},       // AutoRedeyeRemoval
    {0, 0, 0x10, 0, 0},        // ManualRedeyeRemoval
    {0x1, 0, 0x20, 0, 0},      // AutoSmartSkin
    {0, 0, 0x40, 0, 0},        // ManualSmartSkin
    {0, 0x100, 0, 0, 0x200},   // AdjustImageContrast
    {0, 0x80, 0, 0, 0x8},      // AdjustImageBrightness
    {0, 0, 0, 0x4, 0},         // AdjustImageSharpness
    {0, 0, 0, 0x2, 0},         // AdjustImageShadeoff
    {0, 0, 0, 0, 0x40},        // AdjustImageRemoveGraundwork
    {0, 0, 0x200, 0, 0},       // CorrectionRemoveDust
    {0x1, 0x8, 0x80, 0, 0},    // AutoFaceSharpness
    {0, 0x10, 0x100, 0, 0},    // ManualFaceSharpness
    {0x11, 0x20, 0x2, 0, 0},   // AutoBackLight
    {0x20, 0x40, 0x4, 0, 0},   // ManualBackLight
    {0x1, 0, 0, 0, 0},         // FaceDetect
    {0, 0, 0, 0, 0x20},        // AdjustImageCMYD
    {0, 0x600, 0x400, 0, 0},   // DCNoiseReduction
    {0, 0, 0, 0, 0x10},        // RGBFineTune
    {0, 0, 0, 0x80, 0},        // MonoTrans
    {0, 0, 0, 0x100, 0},       // SepiaTrans
    {0, 0, 0, 0x400, 0},       // EffectFishEye
    {0, 0, 0, 0x800, 0},       // EffectMiniature
    {0, 0, 0, 0x2000, 0},      // EffectBackgroundBlur
    {0, 0, 0, 0x1000, 0},      // EffectSoftFocus
    {0, 0, 0, 0x4000, 0},      // EffectPinhole
    {0x380, 0, 0, 0, 0},       // SensingForLayout
};
}  // namespace

const StageMasks& JobTableRow(int id) { return id >= 0 && id < kFeatureCount ? kRows[id] : kRows[0]; }

}  // namespace phototune::engine
