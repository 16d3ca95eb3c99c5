/*
 * Takes one detection from the caller's records to a result block on the C heap.
 * FdFaceDetectionWith checks the option and the image, then FdDetect makes the work image and its
 * pyramid, scans it, groups the candidates and maps them to the caller's pixels. FdFillFaceRecord
 * turns each kept face into five rotated quads, using the template of its kind and the sine table.
 * The checks must come first, because FdDetect relies on the ranges they set and tests none
 * itself. A block handed out stays with the caller until FdFreeDetectResult takes it back.
 */
#include "facefind/detect/FaceFind.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "facefind/detect/Detect.h"
#include "facefind/detect/Group.h"
#include "facefind/detect/WorkImage.h"

namespace facefind {

namespace {

// Indexed by FdOptionWord: work size 320 x 240, all five kind bits (31), smallest side 20, radius
// 1. These values must stay within the limits of FdCheckOption, since the defaults are used
// without passing through it.
constexpr int32_t kDefaults[16] = {kFdOptionTag, 320, 240, 0, 0, 1, 1, 0, 0, 31, 0, 0, 20, 0, 1, 0};

// Rows are {x, y, w, h} in the order of the quads array in FdFillFaceRecord; changing one order
// means changing the other.
struct Template {
  int box[5][4];
};
// Face, left-hand eye, right-hand eye, mouth and face again in a 100 x 100 face box.
constexpr Template kFrontalTemplate = {{{0, 0, 100, 100}, {10, 14, 29, 21}, {61, 14, 29, 21}, {25, 65, 50, 20}, {0, 0, 100, 100}}};
constexpr Template kTurnedTemplate = {{{0, 0, 100, 100}, {9, 14, 25, 21}, {38, 14, 25, 21}, {18, 60, 35, 20}, {0, 0, 100, 100}}};
constexpr Template kTurnedMirroredTemplate = {{{0, 0, 100, 100}, {36, 14, 25, 21}, {65, 14, 25, 21}, {36, 60, 35, 20}, {0, 0, 100, 100}}};
constexpr Template kProfileTemplate = {{{0, 0, 100, 100}, {11, 14, 25, 21}, {23, 14, 25, 21}, {15, 60, 30, 20}, {0, 0, 100, 100}}};
constexpr Template kProfileMirroredTemplate = {{{0, 0, 100, 100}, {52, 14, 25, 21}, {63, 14, 25, 21}, {54, 60, 30, 20}, {0, 0, 100, 100}}};

const Template& TemplateOf(int kind) {
  switch (kind) {
    case kTurned: return kTurnedTemplate;
    case kTurnedMirrored: return kTurnedMirroredTemplate;
    case kProfile: return kProfileTemplate;
    case kProfileMirrored: return kProfileMirroredTemplate;
    default: return kFrontalTemplate;
  }
}

// round(4096 sin i) for i = 0..90 degrees.
const int32_t* SineTable() {
  static const auto table = [] {
    struct T {
      int32_t v[91];
    } t{};
    // Rounding matters: the double for sin 30 degrees falls just under 0.5, so truncating would
    // give 2047 where 2048 is wanted.
    for (int i = 0; i <= 90; ++i) t.v[i] = static_cast<int32_t>(std::lround(4096.0 * std::sin(i * M_PI / 180.0)));
    return t;
  }();
  return table.v;
}

bool Outside(int32_t v, int32_t lo, int32_t hi) { return v < lo || v > hi; }

}  // namespace

int32_t FdCheckOption(const FdDetectOption& option) {
  const int32_t* w = option.word;
  // The unsigned comparison alone would accept a long side of -1, which becomes the largest value;
  // the signed minimum after it turns that down.
  if (static_cast<uint32_t>(w[kFdWorkLong]) < static_cast<uint32_t>(w[kFdWorkShort]) ||
      std::min(w[kFdWorkLong], w[kFdWorkShort]) < 20)
    return kFdBadWorkSize;
  if (w[kFdCheckedA] < -1 || Outside(w[kFdCheckedB], 0, 2) || Outside(w[kFdKindMask], 1, 31) ||
      Outside(w[kFdOrientation], 0, 2) || Outside(w[kFdRadius], 1, 2) || Outside(w[kFdMargin], 0, 10) ||
      Outside(w[kFdPyramidStep], 0, 1) || w[kFdSmallestSide] < 20 || Outside(w[kFdSensitivity], 0, 10))
    return kFdBadArgument;
  return kFdOk;
}

int32_t FdCheckImageInfo(const FdImageInfo& image) {
  if (!image.pixels) return kFdBadPixels;
  if (Outside(image.width, 20, 50000) || Outside(image.height, 20, 50000)) return kFdBadImageSize;
  // The product cannot wrap, as 50000 * 255 is only 12750000.
  if (static_cast<uint32_t>(image.width) * image.bytesPerPixel > static_cast<uint32_t>(image.stride)) return kFdBadPixels;
  // A negative stride passes the unsigned comparison but would step far outside the rows;
  // a channel offset past the pixel would read past the last one.
  if (image.stride <= 0 || image.bytesPerPixel == 0) return kFdBadPixels;
  if (image.bytesPerPixel > 1 && (image.redOffset >= image.bytesPerPixel || image.greenOffset >= image.bytesPerPixel ||
                                  image.blueOffset >= image.bytesPerPixel))
    return kFdBadPixels;
  return kFdOk;
}

int32_t FdDetect(const FdImageInfo& image, const FdDetectOption& option, const FdModel& model,
                 std::vector<FdCandidate>& faces) {
  const int32_t* w = option.word;
  FdSetupContext setup;
  FdSetupClassifiers(model, w[kFdKindMask], w[kFdSensitivity], w[kFdOrientation], w[kFdRadius], w[kFdMargin], setup);
  FdScanContext scan;
  // The scan context keeps pointers into setup, so setup has to outlive it and stay unchanged.
  FdCreateScanContext(setup, scan);
  FdGreyImage work;
  if (const int32_t rc = FdMakeWorkImage(image, option, work); rc != kFdOk) return rc;
  // Read before the image is moved into the pyramid; FdMapToImage needs the size later.
  const int workW = work.width, workH = work.height;
  std::vector<FdGreyImage> levels;
  const int step = w[kFdPyramidStep] ? kFdStepQuarter : kFdStepThird;
  if (const int32_t rc = FdBuildPyramid(std::move(work), step, w[kFdSmallestSide], levels); rc != kFdOk) return rc;
  FdCandidateList list;
  if (const int32_t rc = FdScanPyramid(levels, scan, list); rc != kFdOk) return rc;
  levels.clear();
  FdGroupCandidates(list);
  FdMapToImage(list, workW, workH, image.width, image.height);
  // The caller's vector is replaced only here, so an early return leaves it as it was.
  faces = std::move(list.items);
  return kFdOk;
}

void FdSineCosine(int angle, int32_t& s, int32_t& c) {
  // Brings negative angles into 0..359: -30 gives 3570 and then 330, which the last branch answers
  // with sine -2048 and cosine 3547.
  const int a = (angle % 360 + 3600) % 360;
  const int32_t* T = SineTable();
  if (a <= 90) s = T[a], c = T[90 - a];
  else if (a <= 180) s = T[180 - a], c = -T[a - 90];
  else if (a <= 270) s = -T[a - 180], c = -T[270 - a];
  else s = -T[360 - a], c = T[a - 270];
}

void FdFillFaceRecord(const FdCandidate& f, FdFaceRecord& r) {
  std::memset(&r, 0, sizeof r);
  r.kind = f.kind;
  r.angle = f.angle;
  r.score = f.score;
  const Template& t = TemplateOf(f.kind);
  // Scale from template units to pixels in 4096ths, from the width alone: a face 50 wide gives
  // 2048, half a pixel per unit.
  const int64_t S = static_cast<int64_t>(f.w) * 4096 / 100;
  const int64_t X0 = f.x + (f.w - 1) / 2, Y0 = f.y + (f.h - 1) / 2;
  int32_t s = 0, c = 0;
  FdSineCosine(f.angle, s, c);
  FdQuad* quads[5] = {&r.face, &r.leftEye, &r.rightEye, &r.mouth, &r.faceAgain};
  for (int q = 0; q < 5; ++q) {
    const int* b = t.box[q];
    // Corners are inclusive pixels, so a box from 0 of width 100 ends at 99.
    const int px[4] = {b[0], b[0], b[0] + b[2] - 1, b[0] + b[2] - 1};
    const int py[4] = {b[1], b[1] + b[3] - 1, b[1] + b[3] - 1, b[1]};
    for (int k = 0; k < 4; ++k) {
      // 49 is the template's centre under the same (n - 1) / 2 rule as X0 and Y0. With S = 2048
      // the edges 0 and 99 land at -24 and 25, which spans 50 pixels again.
      const int64_t dx = (px[k] - 49) * S / 4096, dy = (py[k] - 49) * S / 4096;
      // With y growing downwards this turns clockwise on screen: at 90 degrees (dx, dy) becomes
      // (-dy, dx), so the top-left corner moves to the top right but keeps index 0.
      quads[q]->corner[k].x = static_cast<int32_t>(X0 + (dx * c - dy * s) / 4096);
      quads[q]->corner[k].y = static_cast<int32_t>(Y0 + (dx * s + dy * c) / 4096);
    }
  }
}

int32_t FdFaceDetectionWith(const FdModel& model, const FdImageInfo* image, const FdDetectOption* option,
                            FdDetectResult** out) {
  // *out is written on success and when calloc fails. After any other error code it still holds
  // what the caller had there.
  if (!image || !out) return kFdBadArgument;
  FdDetectOption defaults;
  FdInitOption(&defaults);
  const FdDetectOption* used = &defaults;
  // A null option or a foreign first word means the defaults, not an error.
  if (option && option->word[kFdTag] == kFdOptionTag) {
    if (const int32_t rc = FdCheckOption(*option); rc != kFdOk) return rc;
    used = option;
  }
  if (const int32_t rc = FdCheckImageInfo(*image); rc != kFdOk) return rc;
  // Running out of memory in the vectors must become a code here, because the exported C function
  // calls straight into this one.
  try {
    std::vector<FdCandidate> faces;
    if (const int32_t rc = FdDetect(*image, *used, model, faces); rc != kFdOk) return rc;
    // One record more than the faces, left zero by calloc as the terminator: 2 faces take 4 + 3 *
    // 176 = 532 bytes. No faces still gives a block to be freed.
    const size_t bytes = sizeof(int32_t) + (faces.size() + 1) * sizeof(FdFaceRecord);
    auto* block = static_cast<FdDetectResult*>(std::calloc(1, bytes));
    if (!block) {
      *out = nullptr;
      return kFdNoMemory;
    }
    block->count = static_cast<int32_t>(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) FdFillFaceRecord(faces[i], block->face[i]);
    *out = block;
    return block->count;
  } catch (const std::bad_alloc&) {
    return kFdNoMemory;
  }
}

}  // namespace facefind

using namespace facefind;

// Also writes the tag, without which the record would be ignored; callers change single words
// after this call.
int32_t FdInitOption(FdDetectOption* option) {
  if (!option) return kFdBadArgument;
  std::memcpy(option->word, kDefaults, sizeof kDefaults);
  return kFdOk;
}

int32_t FdFaceDetection(const FdImageInfo* image, const FdDetectOption* option, FdDetectResult** out) {
  return FdFaceDetectionWith(FdBuiltInModel(), image, option, out);
}

// Clears the caller's pointer, so a second call with the same variable does nothing. It must pair
// with the calloc in FdFaceDetectionWith.
void FdFreeDetectResult(FdDetectResult** result) {
  if (!result || !*result) return;
  std::free(*result);
  *result = nullptr;
}
