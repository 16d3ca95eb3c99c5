#pragma once
// The JSON object handles of the network clients. A handle is a heap cell
// holding one pointer, to an ObjectNode or an ArrayNode; children are made
// on first asking and cached in their parent, and the whole tree goes with
// its root. The accessors answer as the clients' exports do: a text, a
// number, a boolean, a count or a further handle, with a fixed answer for
// anything absent or of another kind.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/client/ClientLog.h"

namespace platform::client {

struct ArrayNode;

struct ObjectNode {
  std::map<std::string, ObjectNode**> objects;
  std::map<std::string, ArrayNode**> arrays;
  const nlohmann::json* value = nullptr;
  std::unique_ptr<nlohmann::json> owned;  // the root's parsed answer
};

struct ArrayNode {
  const nlohmann::json* value = nullptr;
  std::map<int, ObjectNode**> elements;
};

using ObjectHandle = ObjectNode**;
using ArrayHandle = ArrayNode**;

// The accessors of one library, logging through its log with its namespace
// ("cloudlink::ObjectConverter::GetStringFromObject").
class ObjectConverter {
 public:
  ObjectConverter(ClientLog& log, std::string ns) : log_(log), ns_(std::move(ns)) {}

  // The root of a parsed answer; throws std::runtime_error with the parser's
  // message (after the line "CObject parse Error:\n<message>") when it is not
  // JSON, or larger or deeper than platform::text::parseAnswerJson admits.
  ObjectHandle CreateRoot(const std::string& text);
  // The root of an answer already read.
  ObjectHandle RootOf(nlohmann::json value);
  void ReleaseObject(ObjectHandle handle);

  int32_t GetNumberOfKeysFromObject(ObjectHandle handle);
  const char* GetKeyFromObject(ObjectHandle handle, int32_t index);
  const char* GetStringFromObject(ObjectHandle handle, const char* key);
  int32_t GetNumberFromObject(ObjectHandle handle, const char* key);
  bool GetBooleanFromObject(ObjectHandle handle, const char* key);
  ObjectHandle GetObjectFromObject(ObjectHandle handle, const char* key);
  ArrayHandle GetArrayFromObject(ObjectHandle handle, const char* key);
  int32_t GetNumberOfArray(ArrayHandle handle);
  const char* GetStringFromArray(ArrayHandle handle, int32_t index);
  int32_t GetNumberFromArray(ArrayHandle handle, int32_t index);
  bool GetBooleanFromArray(ArrayHandle handle, int32_t index);
  ObjectHandle GetObjectFromArray(ArrayHandle handle, int32_t index);

  // A JSON number or boolean as the accessors answer it: fractions cut off,
  // values outside the 64-bit range clamped to it, then the low 32 bits.
  static int32_t toInt32(const nlohmann::json& value);

 private:
  std::string name(const char* operation) const { return ns_ + "::ObjectConverter::" + operation; }
  void call(const char* operation) const;
  const nlohmann::json* member(ObjectHandle handle, const char* key, const char* operation) const;
  const nlohmann::json* element(ArrayHandle handle, int32_t index, const char* operation) const;
  const char* keepString(const std::string& text, const char* operation);

  ClientLog& log_;
  const std::string ns_;
};

}  // namespace platform::client
