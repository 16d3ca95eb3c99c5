#pragma once
// The configuration document handed to the SDK's initialisation, read through
// typed getters. Each getter writes its output only when the value is there and
// of the accepted kind; otherwise the caller's default stays.
#include <cstdint>
#include <string>

#include "printkit/base/JsonObject.h"

namespace orvane::sdk::rendering {

class CSdkConfig {
 public:
  static json::CJsonObject& getInstance();

  static void getString(const std::string& key, std::string& out);
  static void getInt(const std::string& key, int32_t& out);
  static void getUInt64(const std::string& key, uint64_t& out);
  static void getLoggerString(const std::string& key, std::string& out);
  static void getLoggerInt(const std::string& key, int32_t& out);
  static void getRenderingSectionString(const std::string& key, std::string& out);
  static void getCreateImageInt(const std::string& key, int32_t& out);
  static void getCreateImageUInt(const std::string& key, uint64_t& out);
  static void getCreateImageUInt64(const std::string& key, uint64_t& out);
};

}  // namespace orvane::sdk::rendering
