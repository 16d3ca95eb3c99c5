#pragma once
#include <cstdint>

#include "phototune/image/Export.h"
#include "phototune/image/QORGeometry.h"

// Everything the engine computed for a photo, to be restored into another context so that
// the photo need not be analysed again: the faces, eyes, the automatic fix's results and
// tables, the layout results, the EXIF record and the jobs of every enabled feature. The
// caller owns the object (it is large: keep it on the heap); GetVersion names its layout,
// and this layout is the one of version 4.0.0. Every count stays within the capacities
// below; a snapshot whose counts do not is refused whole.
class PHOTOTUNE_API QORCorrectionParam400 {
public:
  static constexpr int kFaces = 300, kEyes = 256, kJobs = 1000, kParams = 23;
  static constexpr int kTableEntries = 17 * 17 * 17 * 3, kTableBytes = 2 * kTableEntries, kTableArea = 215622;
  static constexpr int kExifWords = 38, kStatistics = 40, kCells = 36;

  struct Job {
    int32_t id = 0;
    int32_t level = 0;
    QORQuadrangle position;
    int32_t paramCount = kParams;
    int32_t params[kParams] = {};
    int32_t locked = 0;
  };

  QORCorrectionParam400() = default;
  virtual ~QORCorrectionParam400();
  virtual void GetVersion(int& major, int& minor, int& revision);

  // Table k (0 or 1) of the automatic fix, 17 x 17 x 17 nodes of R, G, B, into its bytes
  // (its count set) and out of them; GetTable answers false for a table without data.
  void SetTable(int k, const uint16_t* entries);
  bool GetTable(int k, uint16_t* entries) const;

  int32_t locked = 0;
  int32_t faceCount = -1;  // -1: faces were not detected
  QORFacePosition faces[kFaces];
  int32_t autoFixEyeCount = -1;  // -1: not sensed
  QORRect autoFixEyes[kEyes];
  int32_t autoEyeCount = -1;  // -1: not sensed
  QORRect autoEyes[kEyes];
  int32_t sceneClass = 0, sceneConfidence = 0;
  int32_t jobCount = 0;
  Job jobs[kJobs];
  int32_t tableByteCounts[2] = {};          // kTableBytes for a table that holds data, else 0
  uint8_t tableBytes[2][kTableArea] = {};  // entries high byte first
  uint8_t localFlag = 0;
  int32_t exif[kExifWords] = {};
  double localBrightening = 0;
  // Y, Cb, Cr, R, G, B, chroma and hue of the whole picture: mean, highest and lowest bin,
  // the word after the variance, the variance.
  int32_t statistics[kStatistics] = {};
  int32_t autoFixWords[6] = {};
  int32_t autoFixWord = 0;
  int32_t cellClasses[kCells] = {};
  int32_t localStrength = 0;
  // One entry per face of faces.
  int32_t layoutValues[kFaces] = {};
  int32_t faceKinds[kFaces] = {};
  int32_t layoutWords[3][kFaces] = {};
  int32_t otherFaceCount = 0;
  QORFacePosition otherFaces[kFaces];
  int32_t otherFaceKinds[kFaces] = {};
  int32_t colorSpace = 100;
};
