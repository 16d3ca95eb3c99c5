#pragma once
// The SDK error table and the builders of its failure bodies.
#include <cstdint>
#include <string>

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::util {

enum SdkErrorCode : int32_t {
  RENDERING_CANCELLED = 1008,
  INIT_ERROR = 2001,
  ARGUMENT_ERROR = 2002,
  GETTING_VALUES_ERROR = 2003,
  COMMUNICATION_ERROR = 2004,
  PRINTER_BUSY_ERROR = 2005,
  SETTING_VALUES_ERROR = 2006,
  INVALID_VALUE_ERROR = 2007,
  START_PRINT_ERROR = 2008,
  STOP_PRINT_ERROR = 2009,
  CREATE_PREVIEW_IMAGE_ERROR = 2010,
  OPEN_FILE_ERROR = 2011,
  MEMORY_ERROR = 2012,
  STOP_DISCOVERY_ERROR = 2013,
  ADD_PRINTER_ERROR = 2014,
  REMOVE_PRINTER_ERROR = 2015,
  CREATE_JOB_ERROR = 2016,
  DESTROY_JOB_ERROR = 2017,
  UNCONNECTED_WIFI_ERROR = 2018,
  NOT_SUPPORT_PRINTER_ERROR = 2019,
  START_DISCOVERY_ERROR = 2020,
  SYSTEM_ERROR = 2021,
  DISK_FULL_ERROR = 2023,
  TERMINATE_ERROR = 2099,
};

// The table's text for `code`, "Unknown error" outside the table.
const char* GetErrorMessage(int32_t code);
// Sets "code" (a JSON integer) and "message" on `object`.
void SetErrorInfo(int32_t code, json::CJsonObject& object);
// {"code":N,"message":"...","result":"false"}
std::string MakeErrorResult(int32_t code);
std::string MakeArgumentErrorResult(const json::CJsonObject& parameters);

}  // namespace orvane::sdk::rendering::util
