#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/redeye/QORRedEyeParam.h"

// Red pupils found on an 8-bit picture, as rectangles (right and bottom exclusive). The
// picture's strongly red pixels are marked, each red blob traced, and the blobs that pass
// the shape, colour, luminance and edge rules kept; mode 1 keeps only eyes with a partner.

constexpr int kRedEyeMaxCandidates = 5000;
constexpr int kRedEyeDescriptorSize = 24;
using QORRedEyeDescriptor = std::array<uint16_t, kRedEyeDescriptorSize>;

enum RedEyeMode : int8_t { kRedEyeAutoRemoval = 0, kRedEyeAutoFix = 1 };

// Detects with the mode's preset, written into `param`; appends the eyes to `out` and sets
// `*count`. `faces` must be given but is not read. 3 for a null argument or another mode.
PHOTOTUNE_API void TQRedEye_Detect(QORImagesRAW8_0* image, std::vector<QORRect>* out, int* count,
                                   const std::vector<QORFacePosition>* faces, QORRedEyeParam* param, int8_t mode);

// The steps of the detection, for the tests and the bench.
// 255 where a pixel is clearly redder than its row's neighbourhood on both sides, else 0.
PHOTOTUNE_API void TQRedEye_MakeMask(QORImagesRAW8_0& image, QORImageY8& mask);
// The red blobs of the mask that pass the shape tests (the mask's blob outlines become 128).
PHOTOTUNE_API void TQRedEye_TraceCandidates(QORImageY8& mask, const QORRedEyeParam& param,
                                            std::vector<QORRect>& candidates);
// Keeps the candidates that pass every switched-on rule, in order; squares each kept box.
PHOTOTUNE_API void TQRedEye_CheckCandidates(QORImagesRAW8_0& image, const QORRedEyeParam& param,
                                            std::vector<QORRect>& candidates);
// Why a candidate is dropped: the switch of the first rule it fails, kRedEyeCoreHueRule when
// it passes those but its core is orange-brown rather than flash red, -2 when its squared box
// reaches a side, -1 when it passes.
constexpr int kRedEyeCoreHueRule = QORRedEyeParam::kRuleCount;
PHOTOTUNE_API int TQRedEye_FailedRule(QORImagesRAW8_0& image, const QORRedEyeParam& param, const QORRect& candidate);
// Drops a candidate next to a clearly larger one.
PHOTOTUNE_API void TQRedEye_DropNested(std::vector<QORRect>& candidates);
PHOTOTUNE_API QORRedEyeDescriptor TQRedEye_Describe(QORImagesRAW8_0& image, const QORRect& box);
// Keeps the candidates that have a partner eye of like size, distance and descriptor.
PHOTOTUNE_API void TQRedEye_KeepPairs(const QORRedEyeParam& param, std::vector<QORRect>& candidates,
                                      std::vector<QORRedEyeDescriptor>& descriptors);
// The sum of absolute differences of two descriptors.
PHOTOTUNE_API int TQRedEye_DescriptorDifference(const QORRedEyeDescriptor& a, const QORRedEyeDescriptor& b);

// Integer HSV: value and saturation 0..255, hue 0..359 (0 for grey).
struct QORHSV {
  int h, s, v;
};
PHOTOTUNE_API QORHSV TQRGBToHSV(int r, int g, int b);
