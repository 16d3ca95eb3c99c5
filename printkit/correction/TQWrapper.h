#pragma once
// The image-correction requests of the SDK over the data sets: JSON requests
// in, answer texts out. No state of its own; every operation holds the
// image-correction lock from its start to its end.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "printkit/correction/TQDataSet.h"

namespace orvane::sdk::rendering::correction {

class TQWrapper {
 public:
  // The lock every operation takes (the controller's image-correction lock);
  // until one is given, a lock of this layer's own.
  static void setLock(std::mutex* lock);
  static std::mutex& lock();

  // Registers a print image; 0, or 1003 when the data set could not be made.
  int32_t setImageToTQ(uint32_t width, uint32_t height, int32_t shortSize, const nlohmann::json* exif,
                       int32_t jpegSubSampling, int32_t jpegQuality, const std::string& id, const std::string& raw,
                       const std::string& bmp, const std::string& jpg);
  std::string execNormal(const std::string& request);
  // Takes the print image id itself, not a JSON request.
  std::string execFinal(const std::string& id);
  std::string setAutoRedeyeRemovalParam(const std::string& request);
  std::string getAutoRedeyeRemovalParam(const std::string& request);
  std::string setAutoImageFixParam(const std::string& request);
  // What the automatic fix of the print image holds since its last run, with the keys of
  // setAutoImageFixParam.
  std::string getAutoImageFixParam(const std::string& request);
  std::string setSepiaTransParam(const std::string& request);
  std::string setArtFilterParam(const std::string& request);
  std::string getArtFilterParam(const std::string& request);
  // Releases every data set (the clean-up of mode 0).
  static void releaseAllDataSets();

  // The EXIF JSON form as the engine's tags. Arrays give at most what their
  // tag holds, values that do not fit the tag drop it, and pieces a member
  // does not give are 0.
  static std::vector<TQExifTag> setupExifDataStruct(const nlohmann::json& exif);
};

}  // namespace orvane::sdk::rendering::correction
