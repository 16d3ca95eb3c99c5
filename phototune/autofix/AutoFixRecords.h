#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "phototune/image/QOR3DLUT.h"
#include "phototune/image/QORImageY8.h"

// The records that the automatic fix's handlers pass between the engine's stages: the
// job's parameters, the analysis of the reduced images, the scene decision, the colour
// balance, the curve sets of the producer and the part of the engine state they share.

// Indices of the automatic fix's parameters in its job's params.
enum QORAutoFixParam : int {
  kAutoFixRedEye = 0,                // 1: also remove red eye inside the fix
  kAutoFixUseExif = 1,               // 1: the EXIF record may steer the scene decision
  kAutoFixHonourCustomRendered = 2,  // 1: do nothing when EXIF CustomRendered is 1
  kAutoFixSceneRequest = 3,          // -1 automatic, 0 none, 1 landscape, 2 portrait, 3 night
};

// Scene classes of the decision and of sceneClass.
enum QORSceneClass : int32_t {
  kSceneNone = 0,
  kScenePortrait = 1,
  kSceneNight = 4,
  kSceneLandscape = 5,
  kSceneDark = 6,
  kSceneGrey = 10,
};

// Statistics of one histogram; bins are stored minus the histogram's bias, so Cb and Cr
// come out signed around 0.
struct QORChannelStats {
  int16_t highest = 0;
  int16_t lowest = 0;
  int16_t mean = 0;
  int32_t variance = 0;
};

// One region of the analysis: the whole image (cell 0) or one cell of the 6 x 6 grid.
struct QORAutoFixCell {
  enum Slot : int { R = 0, G = 1, B = 2 };
  enum YccSlot : int { Y = 0, Cb = 1, Cr = 2 };
  enum ChromaSlot : int { Magnitude = 0, Hue = 1 };
  enum Extreme : int {
    HighlightLuma = 0, HighlightCb = 1, HighlightCr = 2,
    ShadowLuma = 3, ShadowCb = 4, ShadowCr = 5,
  };
  QORChannelStats rgb[3];
  QORChannelStats ycc[3];
  QORChannelStats chroma[2];  // cell 0 only
  int32_t extremes[6] = {};   // cell 0 holds only the two lumas
};

// One measured face: its quadrangle in face-image coordinates and its colour statistics in
// the YCC analysis image (Cb and Cr minus 128).
struct QORAutoFixFace {
  struct Corner {
    int16_t x = 0, y = 0;
  };
  int32_t weight = 0;
  Corner corners[4];
  int32_t lumaMax = 0, lumaMin = 0, lumaMean = 0;
  int32_t cbMax = 0, cbMin = 0, cbMean = 0;
  int32_t crMax = 0, crMin = 0, crMean = 0;
};

struct QORAutoFixAnalysis {
  static constexpr int kCells = 37;
  static constexpr int kGrid = 6;
  static constexpr int kMaxFaces = 10;
  static int GridCell(int row, int column) { return 1 + kGrid * row + column; }

  QORAutoFixCell cells[kCells];
  int32_t faceCount = 0;
  QORAutoFixFace faces[kMaxFaces];
  int16_t largestFaceSize = 0;  // diagonal of the largest face in % of the image's
  int32_t width = 0, height = 0;
  int16_t greyShare = 0;
  int32_t lumaTable[256] = {};
};

struct QORSceneDecision {
  struct Colour {
    int16_t luma = 0, cb = 0, cr = 0;
  };
  int32_t type = 0;
  int32_t confidence = 0;
  QORAutoFixAnalysis* analysis = nullptr;
  int32_t cellClass[36] = {};
  int16_t faceCount = 0;
  Colour faceColour[QORAutoFixAnalysis::kMaxFaces];
  int32_t strength = 0;
  Colour keyColour;
  int32_t analysisValid = 1;
};

// The colour balance of the fix: the statistics of sensing and the matrix and adaptation
// white the producer derives from them.
struct QORColourBalance {
  struct Colour {
    int32_t luma = 0, cb = 0, cr = 0;
  };
  struct ColourRGB {
    int32_t luma = 0, cb = 0, cr = 0;
    int32_t r = 0, g = 0, b = 0;
  };
  // Temperatures of 10000 and above are codes: no colour balance.
  enum Temperature : int32_t {
    kNoEstimate = 10000,
    kFacesPresent = 20000,
    kNoSkinPixels = 30000,
    kSkinBlack = 40000,
  };

  std::vector<Colour> faceColours;  // appended to by every pre-correction
  int32_t colourTemperature = 0;
  double matrix[9] = {};
  double lumaWeights[256] = {};
  ColourRGB skin;
  ColourRGB white;
  Colour cellHighlight[36];
  double adaptationDegree = 0;
  double adaptationWhite[3] = {};
  int32_t cellConfidence = 0;
};

// What the local brightness mask is built with, filled for each call.
struct QORLocalMaskParams {
  static constexpr int32_t kWorkSize = 3 * (1 << 20);
  static constexpr int32_t kColumnLimit = 0x8FFFF;
  uint8_t* work = nullptr;
  int32_t workSize = 0;
  const uint8_t* input = nullptr;
  uint16_t inputWidth = 0, inputHeight = 0, inputStride = 0;
  uint16_t outputWidth = 0, outputHeight = 0;
  uint16_t outputX = 0, outputY = 0;
  uint8_t* output = nullptr;
  int32_t outputSize = 0;
  int32_t columnLimit = kColumnLimit;
};

// One curve set of the producer; the tone nodes and levels are used in the global set only.
struct QORAutoFixCurves {
  static constexpr int kCurveSize = 65536;
  static constexpr int32_t kCurveTop = 65280;

  int32_t nodes[256] = {};  // 8.8 values; node i is the output for input i x 256
  int32_t whiteInput = 0, blackInput = 0, whiteOutput = 0, blackOutput = 0;
  std::vector<int32_t> curve1;
  std::vector<int32_t> curve2;
  int32_t blackOutputLevel = 0;
  double saturationGain = 1.0;
  double adaptationWhite[3] = {95.04, 100.0, 108.89};
  double adaptationDegree = 1.0;
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double lumaWeights[256] = {};
  double keyLuma = 0, keyLumaAfterTone = 0, targetLuma = 0;
  int keyCount = 0;
  double keyY[10] = {}, keyCb[10] = {}, keyCr[10] = {};

  // Identity nodes and curves, every other field at its reset value.
  void Reset();
};

// The EXIF values the fix reads, copied from the engine's record before sensing; -1 where
// the photo has none.
struct QORAutoFixExif {
  int32_t version = -1;
  int32_t exposureTime[2] = {-1, -1};
  int32_t flash = -1;
  int32_t exposureMode = -1;
  int32_t whiteBalance = -1;
  int32_t sceneCaptureType = -1;
  int32_t customRendered = -1;
};

// The automatic fix's part of the engine state.
struct QORAutoFixState {
  QORAutoFixState();
  QORAutoFixState(const QORAutoFixState&) = delete;
  QORAutoFixState& operator=(const QORAutoFixState&) = delete;

  // What a new image or the state's reset starts from.
  void Reset();

  int32_t autoFixStrength = 0;
  uint8_t autoFixSteps[3] = {};  // tone, saturation, colour balance
  int32_t exifUseRequested = -1;
  int32_t sceneRequest = -1;
  int32_t whiteBalanceManual = 0;
  int32_t exposureModeManual = 0;
  int32_t flashFired = 0;
  int32_t exposureTime = 0;
  int32_t sceneClass = 0;
  int32_t sceneConfidence = 0;
  QORSceneDecision decision;
  QORLocalMaskParams localMaskParams;
  QOR3DRGB correctionTable;
  QOR3DRGB localTable;
  double localBrightening = 0;  // (target - current) x 255 / current of the key luma
  QORImageY8 localMask;
  QORColourBalance colourBalance;
  QORAutoFixAnalysis analysis;

  // Set by the drivers before the handlers run: the EXIF values, the engine's colour space
  // (0 sRGB, 2 Adobe RGB) and the size of the image the faces were found on.
  QORAutoFixExif exif;
  int32_t engineColorSpace = 0;
  int32_t faceImageWidth = 0, faceImageHeight = 0;
  // Set by a handler that had to forget the EXIF record; the driver resets the engine's.
  bool exifForgotten = false;
};
