#pragma once
// What the two connector units hold alike: the object readers that every
// client library exports under its own prefix, the unit's bound library with
// its one request slot, the failed request's answer, and the small text
// helpers of their answers. A unit names its library and its own requests;
// the rest is written here once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "workshelf/base/NativeLogger.h"
#include "workshelf/connect/ConnectorCall.h"

namespace orvane::workshelf::connect {

// The readers of a library's answer objects. Objects and arrays are untyped
// handles in every client, so one set of signatures serves them all.
struct ObjectReaders {
  using Object = void*;
  using Array = void*;
  const char* (*GetKeyFromObject)(Object, int32_t) = nullptr;
  int32_t (*GetNumberOfKeysFromObject)(Object) = nullptr;
  const char* (*GetStringFromObject)(Object, const char*) = nullptr;
  int32_t (*GetNumberFromObject)(Object, const char*) = nullptr;
  bool (*GetBooleanFromObject)(Object, const char*) = nullptr;
  Object (*GetObjectFromObject)(Object, const char*) = nullptr;
  Array (*GetArrayFromObject)(Object, const char*) = nullptr;
  int32_t (*GetNumberOfArray)(Array) = nullptr;
  const char* (*GetStringFromArray)(Array, int32_t) = nullptr;
  int32_t (*GetNumberFromArray)(Array, int32_t) = nullptr;
  bool (*GetBooleanFromArray)(Array, int32_t) = nullptr;
  Object (*GetObjectFromArray)(Array, int32_t) = nullptr;
  void (*ReleaseObject)(Object) = nullptr;
};

// True when a library's declared readers, given in the order of
// ObjectReaders, have its signatures: a slot is filled by name, untyped.
template <auto... Declared>
constexpr bool readersMatch() {
  using R = ObjectReaders;
  return std::is_same_v<std::tuple<decltype(Declared)...>,
                        std::tuple<decltype(R::GetKeyFromObject), decltype(R::GetNumberOfKeysFromObject),
                                   decltype(R::GetStringFromObject), decltype(R::GetNumberFromObject),
                                   decltype(R::GetBooleanFromObject), decltype(R::GetObjectFromObject),
                                   decltype(R::GetArrayFromObject), decltype(R::GetNumberOfArray),
                                   decltype(R::GetStringFromArray), decltype(R::GetNumberFromArray),
                                   decltype(R::GetBooleanFromArray), decltype(R::GetObjectFromArray),
                                   decltype(R::ReleaseObject)>>;
}

// Exports by name (a unit's own without the library's prefix) and the slots they fill.
using ExportSlots = std::vector<std::pair<const char*, void**>>;
template <typename Fn>
std::pair<const char*, void**> slot(const char* name, Fn& fn) {
  return {name, reinterpret_cast<void**>(&fn)};
}
ExportSlots readerSlots(ObjectReaders& readers);

inline std::string text(const char* value) { return value ? value : ""; }
inline std::string dumped(const nlohmann::json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One unit's library and request slot. `Exports` derives from ObjectReaders
// and names kPrefix, kLibrary, kUnit (the class the log lines name),
// kSource, kErrorBase, its own requests (`requests()`, their names without
// the prefix) and the Cancel it asks a silent library for.
template <typename Exports>
struct ConnectorUnit {
  std::mutex bindMutex;
  BoundLibrary library;
  Exports x;
  ConnectorCall call;
  std::atomic<bool> initialised{false};

  bool bind() {
    std::lock_guard<std::mutex> lock(bindMutex);
    if (library.bound) return true;
    ExportSlots slots = x.requests();
    const ExportSlots readers = readerSlots(x);
    slots.insert(slots.end(), readers.begin(), readers.end());
    // The library's names: the prefix before each; `names` outlives the bind.
    std::vector<std::string> names;
    names.reserve(slots.size());
    ExportSlots named;
    for (const auto& [name, fn] : slots) {
      names.push_back(std::string(Exports::kPrefix) + name);
      named.emplace_back(names.back().c_str(), fn);
    }
    return library.bind(Exports::kLibrary, named);
  }
  bool bound() {
    std::lock_guard<std::mutex> lock(bindMutex);
    return library.bound;
  }
  // Under the unit mutex (the caller holds it).
  ConnectorCall::Outcome request(const std::function<void(CallId)>& send, int64_t idleBound) {
    return call.run(send, [this] { x.Cancel(); }, idleBound, Exports::kErrorBase);
  }
  // From an error callback named `name`: the failed request's answer.
  void answerError(const char* name, int32_t code, const char* message) {
    WS_LOG(Exports::kSource, 5, "%s::%s. errorCode=%d, errorDescription=%s \n", Exports::kUnit, name, code,
           text(message).c_str());
    call.answer(code, errorAnswer(Exports::kErrorBase, code, text(message)));
  }
};

}  // namespace orvane::workshelf::connect
