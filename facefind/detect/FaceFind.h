#pragma once
// The face detector's interface: three C functions and the records that cross it.
#include <cstdint>

#define FACEFIND_API extern "C" __attribute__((visibility("default")))

// Sixteen option words; FdInitOption writes the defaults. A record whose first word is not
// kFdOptionTag is ignored as a whole.
struct FdDetectOption {
  int32_t word[16];
};
inline constexpr int32_t kFdOptionTag = 0x34314650;  // "PF14" in memory

enum FdOptionWord : int {
  kFdTag = 0,
  kFdWorkLong = 1,
  kFdWorkShort = 2,
  kFdCheckedA = 3,
  kFdCheckedB = 4,
  kFdKindMask = 9,
  kFdOrientation = 10,
  kFdPyramidStep = 11,
  kFdSmallestSide = 12,
  kFdSensitivity = 13,
  kFdRadius = 14,
  kFdMargin = 15,
};

struct FdImageInfo {
  const uint8_t* pixels;  // first byte of the first row in memory
  uint16_t width;
  uint16_t height;
  int32_t stride;
  uint8_t reserved[6];
  uint8_t bottomUp;  // non-zero: the first row in memory is the picture's bottom row
  uint8_t reserved2;
  uint8_t bytesPerPixel;  // 1: grey values used as they are
  uint8_t redOffset;
  uint8_t greenOffset;
  uint8_t blueOffset;
};

struct FdPoint {
  int32_t x, y;
};
// Corners top-left, bottom-left, bottom-right, top-right of the unrotated box.
struct FdQuad {
  FdPoint corner[4];
};
struct FdFaceRecord {
  FdQuad face, leftEye, rightEye, mouth, faceAgain;
  int32_t reserved;
  int32_t kind;   // 1 frontal, 2/4 turned, 8/16 profile
  int32_t angle;  // 0..359, clockwise on screen
  int32_t score;  // 0..255
};
static_assert(sizeof(FdFaceRecord) == 44 * 4);

// A count, then count records, then one record of zeros.
struct FdDetectResult {
  int32_t count;
  FdFaceRecord face[1];
};

enum FdResultCode : int32_t {
  kFdOk = 0,
  kFdNoMemory = -2,
  kFdBadArgument = -3,
  kFdBadImageSize = -4,
  kFdBadPixels = -6,
  kFdBadWorkSize = -7,
  kFdInconsistent = -8,
};

FACEFIND_API int32_t FdInitOption(FdDetectOption* option);
// The number of faces, or a negative FdResultCode. *out receives a block that only
// FdFreeDetectResult releases.
FACEFIND_API int32_t FdFaceDetection(const FdImageInfo* image, const FdDetectOption* option, FdDetectResult** out);
FACEFIND_API void FdFreeDetectResult(FdDetectResult** result);
