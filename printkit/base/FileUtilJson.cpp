// The JSON-file routines of FileUtil: whole files and one key of a file.
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::util {

namespace {
constexpr const char* kLogSource = "util/FileUtil.cpp";

// Read and parse; an empty or missing file gives an empty document.
void readDocument(const std::string& path, json::CJsonObject& object) {
  const std::string text = FileUtil::ReadTextFile(path);
  // Empty text must not reach the parser, which would throw on it; object then stays as the caller
  // passed it.
  if (!text.empty()) object.parse(text);
}
}  // namespace

// Parse failures arrive as CKrelException too, so one catch covers reading and parsing. An empty
// file gives false without a log line.
bool FileUtil::ReadJsonFile(const std::string& path, json::CJsonObject& object) {
  try {
    const std::string text = ReadTextFile(path);
    if (text.empty()) return false;
    object.parse(text);
    return true;
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "ReadJsonFile error(%s)", e.getMessage().c_str());
    return false;
  }
}

// Succeeds only for a member that is a JSON string: a number, null or absent key is logged and
// gives false, with value left untouched.
bool FileUtil::GetKeyValueFromReadJsonFile(const std::string& path, const std::string& key,
                                           std::string& value) {
  json::CJsonObject object;
  try {
    readDocument(path, object);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "GetKeyValueFromReadJsonFile ReadJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  auto member = object.getString(key);
  if (!member) {
    KREL_LOG(kError, "GetKeyValueFromReadJsonFile key error: %s", key.c_str());
    return false;
  }
  value = member->getJson().get<std::string>();
  return true;
}

// Does not catch: the 2011 of a failed write reaches the caller, and the two key routines below
// turn it into false.
void FileUtil::WriteJsonFile(const std::string& path, const json::CJsonObject& object) {
  WriteTextFile(object.toString(), path);
}

bool FileUtil::WriteKeyValueToJsonFile(const std::string& path, const std::string& key,
                                       const std::string& value) {
  json::CJsonObject object;
  try {
    readDocument(path, object);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "WriteJsonFile ReadJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  // JSON of another kind than an object has no member to set.
  if (!object.getValue().is_null() && !object.getValue().is_object()) {
    KREL_LOG(kError, "WriteJsonFile key error: %s", key.c_str());
    return false;
  }
  // An empty file gave a null value, which setString turns into an object, so key "a" with value
  // "1" ends as {"a":"1"}.
  object.setString(key, value);
  try {
    WriteJsonFile(path, object);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "WriteJsonFile WriteJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  return true;
}

bool FileUtil::RemoveKey(const std::string& path, const std::string& key) {
  json::CJsonObject object;
  try {
    readDocument(path, object);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "RemoveKey ReadJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  // Stricter than the setter: a null document is refused as well, so an empty file gives false and
  // is not rewritten.
  if (!object.getValue().is_object()) {
    KREL_LOG(kError, "RemoveKey key error: %s", key.c_str());
    return false;
  }
  // An absent key is no failure: the erase does nothing, the file is rewritten and the result is
  // true.
  object.removeKey(key);
  try {
    WriteJsonFile(path, object);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "RemoveKey WriteJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  return true;
}

}  // namespace orvane::sdk::rendering::util
