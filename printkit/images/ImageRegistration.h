#pragma once
// The step that registers a new print image for correction. Correction stands
// above this room, so the caller that knows both hands the step in.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvane::sdk::rendering::images {

// A print image whose raw file is written, as correction takes it.
struct ImageRegistration {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t shortSize = 0;
  const nlohmann::json* exif = nullptr;  // null without EXIF
  int32_t jpegSubSampling = 0;
  int32_t jpegQuality = 0;
  std::string id;
  std::string raw;
  std::string bmp;
  std::string jpg;
};

// 0, or the failure's code: the creation then removes the files it wrote.
using RegisterImage = std::function<int32_t(const ImageRegistration&)>;

}  // namespace orvane::sdk::rendering::images
