/*
 * Maps error codes to fixed texts and builds the JSON bodies that report them. MakeErrorResult
 * adds the "result" member and leaves code and message to SetErrorInfo, which also serves callers
 * that build their own body.
 */
#include "printkit/base/SdkError.h"

#include "printkit/base/JsonObject.h"

namespace orvane::sdk::rendering::util {

const char* GetErrorMessage(int32_t code) {
  switch (code) {
    case RENDERING_CANCELLED: return "Rendering cancelled.";
    case INIT_ERROR: return "Init error";
    case ARGUMENT_ERROR: return "Argument error";
    case GETTING_VALUES_ERROR: return "Getting values error";
    case COMMUNICATION_ERROR: return "Communication error";
    case PRINTER_BUSY_ERROR: return "printer busy error";
    case SETTING_VALUES_ERROR: return "Setting values error";
    case INVALID_VALUE_ERROR: return "Invalid value error";
    case START_PRINT_ERROR: return "Start print error";
    case STOP_PRINT_ERROR: return "Stop print error";
    case CREATE_PREVIEW_IMAGE_ERROR: return "Create preview image error";
    case OPEN_FILE_ERROR: return "Open file error";
    case MEMORY_ERROR: return "Memory error";
    case STOP_DISCOVERY_ERROR: return "Stop discovery error";
    case ADD_PRINTER_ERROR: return "Add printer error";
    case REMOVE_PRINTER_ERROR: return "Remove printer error";
    case CREATE_JOB_ERROR: return "Create job error";
    case DESTROY_JOB_ERROR: return "Destroy job error";
    case UNCONNECTED_WIFI_ERROR: return "Unconnected Wi-Fi error";
    case NOT_SUPPORT_PRINTER_ERROR: return "Not support printer error";
    case START_DISCOVERY_ERROR: return "Start discovery error";
    case SYSTEM_ERROR: return "System error";
    case DISK_FULL_ERROR: return "Disk full error";
    case TERMINATE_ERROR: return "Terminate Error";
    // Also reached by the gap at 2022 and by the 1 of a JSON parse failure. The answer is a string
    // literal like the others, so callers must not free it.
    default: return "Unknown error";
  }
}

void SetErrorInfo(int32_t code, json::CJsonObject& object) {
  object.setInt("code", code);
  object.setString("message", GetErrorMessage(code));
}

std::string MakeErrorResult(int32_t code) {
  json::CJsonObject object;
  // The text "false", not a JSON boolean. Keys come out sorted whatever the order of the setters:
  // 2002 gives {"code":2002,"message":"Argument error","result":"false"}.
  object.setCString("result", "false");
  SetErrorInfo(code, object);
  return object.toString();
}

// The request is ignored, so each argument error gets the same body.
std::string MakeArgumentErrorResult(const json::CJsonObject&) { return MakeErrorResult(ARGUMENT_ERROR); }

}  // namespace orvane::sdk::rendering::util
