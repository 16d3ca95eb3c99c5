#pragma once
// The image-correction data sets: one per print image made from a photo, with
// its raw source file, the files its preview and final runs write, and the
// correction context that collects the corrections switched on for it. Free
// functions over one process-wide list; the wrapper calls them under
// imageCorrectionMutex, and so does the clean-up that releases them all.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORParam.h"
#include "phototune/image/QORImagesRGB8.h"

namespace orvane::sdk::rendering::correction {

// One EXIF field as the engine takes it: the tag number, a value and up to
// six rationals (numerator, denominator), of which a tag uses what it needs.
struct TQExifTag {
  int32_t tag = 0;
  int32_t value = 0;
  int32_t rational[6][2] = {};
};

struct TQImageInfo {
  std::vector<uint8_t> data;  // R, G, B rows; empty unless loaded
  float width = 0;
  float height = 0;
  float rowSize = 0;
};

struct TQDataSet {
  TQDataSet() = default;
  ~TQDataSet();
  TQDataSet(const TQDataSet&) = delete;
  TQDataSet& operator=(const TQDataSet&) = delete;

  int32_t shortSide = 0;
  std::string name;
  std::string srcPath;
  std::string bmpPath;
  std::string jpgPath;
  int32_t artFilterNo = 0;
  // The raw source was shorter than its picture at the last load.
  bool sourceShort = false;
  TQImageInfo srcImage;
  TQImageInfo normalImage;
  TQImageInfo finalImage;
  std::unique_ptr<QOR> engine;
  std::unique_ptr<QORImagesRAW8_0> outImage;
  QORParam qorParam;
};

// The process types of the parameter requests.
enum TQProcessType : int32_t {
  kProcessOn = 1001,
  kProcessOff = 1002,
  kProcessBack = 1003,
  kProcessForward = 1004,
  kProcessKeep = 1005,
};

bool tqhSetup(const std::string& name, int32_t width, int32_t height, const std::string& srcPath,
              const std::string& bmpPath, const std::string& jpgPath, int32_t shortSideLimit,
              const std::vector<TQExifTag>& tags, int32_t jpegSubSampling, int32_t jpegQuality);
// The preview run; `jpgPath` receives the file it wrote.
bool tqhExecNormal(const std::string& name, std::string& jpgPath);
// The final run at full size into the data set's BMP file.
bool tqhExecFinal(const std::string& name);
// Whether the last run of the data set failed because its raw source was cut short.
bool tqhSourceShort(const std::string& name);
bool tqhSetAutoRedeyeRemoval(const std::string& name, int32_t processType, int32_t level);
bool tqhSetAutoImageFix(const std::string& name, int32_t processType, bool redEye, bool useExif,
                        bool honourCustomRendered, int32_t sceneRequest);
bool tqhSetSepiaTrans(const std::string& name, int32_t processType, int32_t value);
bool tqhSetArtFilter(const std::string& name, int32_t processType, int32_t filterNo);
void tqhReleaseAllDataSets();

// The first data set registered under `name`, or null.
TQDataSet* searchDataSet(const std::string& name);
// The name of the data set whose source is loaded ("" for none).
const std::string& loadedDataSetName();

}  // namespace orvane::sdk::rendering::correction
