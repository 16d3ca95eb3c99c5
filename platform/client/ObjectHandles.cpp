/*
 * Lets callers walk a parsed JSON answer through handles. A root node owns the document; child
 * nodes are made on demand, point into it and are cached in their parent, so the same question
 * gives the same handle and releasing the root frees the whole tree. A read goes from the handle
 * to its value, looks up the member or element and checks its type; what is missing or of the
 * wrong type answers as absent. Asking for a child changes the cache without a lock, so threads
 * must not share a tree unguarded.
 */
#include "platform/client/ObjectHandles.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/text/BoundedJson.h"

namespace platform::client {
namespace {

// The texts the accessors answer point here. Per thread: a caller on one
// thread never sees its text changed by a call on another.
thread_local std::string tLastString;
// Kept apart from tLastString so that a key stays valid while its value is read: a caller can pass
// the pointer from GetKeyFromObject straight to GetStringFromObject.
thread_local std::string tLastKey;

// A handle points to a cell that points to a node. An empty link at either level, or a child that
// was never found, gives null, so callers test only the result.
const nlohmann::json* valueOf(ObjectHandle handle) {
  return handle != nullptr && *handle != nullptr ? (*handle)->value : nullptr;
}
const nlohmann::json* valueOf(ArrayHandle handle) {
  return handle != nullptr && *handle != nullptr ? (*handle)->value : nullptr;
}

// An object {"a":1,"b":2} counts 2, null counts 0, and a single value such as 7 counts 1.
int32_t countOf(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return 0;
  if (value->is_object() || value->is_array()) return static_cast<int32_t>(value->size());
  return 1;
}

// Declared ahead because the two overloads call each other: arrays hold objects, and objects hold
// both.
void release(ObjectHandle cell);

// Children go before the node whose map lists them. The cell is an allocation of its own and is
// deleted even when it holds no node.
void release(ArrayHandle cell) {
  if (cell == nullptr) return;
  if (*cell != nullptr) {
    for (auto& [index, child] : (*cell)->elements) release(child);
    delete *cell;
  }
  delete cell;
}

// Both caches must be walked, since a key asked for as an object and as an array has a child in
// each. Children only point into the document; it goes with the root's `owned`.
void release(ObjectHandle cell) {
  if (cell == nullptr) return;
  if (*cell != nullptr) {
    for (auto& [key, child] : (*cell)->objects) release(child);
    for (auto& [key, child] : (*cell)->arrays) release(child);
    delete *cell;
  }
  delete cell;
}

}  // namespace

// Keeps the low 32 bits of a whole number instead of clamping: 4294967297 gives 1 and 3000000000
// gives -1294967296. Fractions are cut towards zero, so 2.9 gives 2.
int32_t ObjectConverter::toInt32(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Asked before the signed case because is_number_integer is true for unsigned numbers too.
  if (value.is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
  if (value.is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return 0;
    int64_t whole;
    // Converting a double outside the int64 range is undefined, so it is clamped first. The low 32
    // bits are taken afterwards: 1e30 becomes the largest int64 and ends as -1, -1e30 the smallest
    // and ends as 0.
    if (d >= 9223372036854775807.0) whole = std::numeric_limits<int64_t>::max();
    else if (d <= -9223372036854775808.0) whole = std::numeric_limits<int64_t>::min();
    else whole = static_cast<int64_t>(d);
    return static_cast<int32_t>(static_cast<uint32_t>(whole));
  }
  // Reached by texts, null, objects and arrays. The number reads catch this, log it and answer 0.
  throw std::runtime_error("type must be number, but is " + std::string(value.type_name()));
}

void ObjectConverter::call(const char* operation) const { log_.LogDebug("[%s] Call", name(operation).c_str()); }

// Throws on a text that does not parse, after logging the reason, so a returned handle always has
// a document. The caller owns it until ReleaseObject.
ObjectHandle ObjectConverter::CreateRoot(const std::string& text) {
  auto root = std::make_unique<ObjectNode>();
  std::string why;
  root->owned = std::make_unique<nlohmann::json>(text::parseAnswerJson(text, &why));
  if (root->owned->is_discarded()) {
    log_.LogError("CObject parse Error:\n%s", why.c_str());
    throw std::runtime_error(why);
  }
  root->value = root->owned.get();
  // The cell is allocated before its initialiser runs, so if that allocation throws, root still
  // owns the node and frees it.
  return new ObjectNode*(root.release());
}

// For a value already built, with nothing to parse. It is moved into the root, and the handle is
// released like one from CreateRoot.
ObjectHandle ObjectConverter::RootOf(nlohmann::json value) {
  auto root = std::make_unique<ObjectNode>();
  root->owned = std::make_unique<nlohmann::json>(std::move(value));
  root->value = root->owned.get();
  return new ObjectNode*(root.release());
}

// Meant for handles from CreateRoot or RootOf. A child handle is still listed in its parent's
// cache and is freed with it, so it must not be released by itself.
void ObjectConverter::ReleaseObject(ObjectHandle handle) {
  call("ReleaseObject");
  release(handle);
}

int32_t ObjectConverter::GetNumberOfKeysFromObject(ObjectHandle handle) {
  call("GetNumberOfKeysFromObject");
  return countOf(valueOf(handle));
}

int32_t ObjectConverter::GetNumberOfArray(ArrayHandle handle) {
  call("GetNumberOfArray");
  return countOf(valueOf(handle));
}

// The index follows the order of nlohmann::json, which sorts keys: {"b":1,"a":2} gives "a" for 0.
// An index outside the object answers "". Each call walks from the first key.
const char* ObjectConverter::GetKeyFromObject(ObjectHandle handle, int32_t index) {
  call("GetKeyFromObject");
  static const char kEmpty[] = "";
  const nlohmann::json* value = valueOf(handle);
  if (value == nullptr || !value->is_object() || index < 0) return kEmpty;
  int32_t i = 0;
  for (auto it = value->begin(); it != value->end(); ++it, ++i) {
    if (i == index) {
      if (it.key().find('\0') != std::string::npos) {
        log_.LogError("[%s] Error [key holds NUL]", name("GetKeyFromObject").c_str());
        return kEmpty;
      }
      // Overwrites the key returned by the previous call on this thread, so a caller copies a key
      // it wants to keep.
      tLastKey = it.key();
      return tLastKey.c_str();
    }
  }
  return kEmpty;
}

// A missing key and a value that is not an object both give null, without an error line. The
// result points into the document and lasts only as long as the root.
const nlohmann::json* ObjectConverter::member(ObjectHandle handle, const char* key, const char* operation) const {
  log_.LogDebug("[%s] Call", name("CheckObjectData").c_str());
  const nlohmann::json* value = valueOf(handle);
  if (value == nullptr || key == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

const nlohmann::json* ObjectConverter::element(ArrayHandle handle, int32_t index, const char* operation) const {
  log_.LogDebug("[%s] Call", name("CheckArrayData").c_str());
  const nlohmann::json* value = valueOf(handle);
  if (value == nullptr) return nullptr;
  try {
    // A negative index becomes the largest size_t, so at() refuses it as it does one past the end.
    // A value that is not an array makes at() throw as well, and all of these are logged below.
    return &value->at(static_cast<size_t>(index < 0 ? std::numeric_limits<size_t>::max() : index));
  } catch (const std::exception& e) {
    log_.LogError("[%s] Error [%s]", name(operation).c_str(), e.what());
    return nullptr;
  }
}

// A text goes out as a C string: one holding NUL would arrive cut short,
// naming another id or file than the answer does, so it is refused.
const char* ObjectConverter::keepString(const std::string& text, const char* operation) {
  if (text.find('\0') != std::string::npos) {
    log_.LogError("[%s] Error [text holds NUL]", name(operation).c_str());
    return nullptr;
  }
  // The copy outlives the tree but not the next text read on this thread, which overwrites it.
  tLastString = text;
  log_.LogDebug("[%s] result=[%s]", name(operation).c_str(), tLastString.c_str());
  return tLastString.c_str();
}

const char* ObjectConverter::GetStringFromObject(ObjectHandle handle, const char* key) {
  call("GetStringFromObject");
  const nlohmann::json* m = member(handle, key, "GetStringFromObject");
  if (m == nullptr) return nullptr;
  // Nothing is converted: a stored 5 is logged as a type error and answers null, not "5".
  if (!m->is_string()) {
    log_.LogError("[%s] Error [type must be string, but is %s]", name("GetStringFromObject").c_str(), m->type_name());
    return nullptr;
  }
  return keepString(m->get<std::string>(), "GetStringFromObject");
}

const char* ObjectConverter::GetStringFromArray(ArrayHandle handle, int32_t index) {
  call("GetStringFromArray");
  const nlohmann::json* e = element(handle, index, "GetStringFromArray");
  if (e == nullptr) return nullptr;
  if (!e->is_string()) {
    log_.LogError("[%s] Error [type must be string, but is %s]", name("GetStringFromArray").c_str(), e->type_name());
    return nullptr;
  }
  return keepString(e->get<std::string>(), "GetStringFromArray");
}

// Operation is the whole signature, so #Operation puts the parameter list into the log lines too.
// Lookup is pasted into the body, where it can use those parameters. The catch keeps toInt32's
// throw from reaching the caller.
#define NUMBER_READ(Operation, Lookup)                                                        \
  int32_t ObjectConverter::Operation {                                                        \
    call(#Operation);                                                                         \
    const nlohmann::json* v = Lookup;                                                          \
    if (v == nullptr) return 0;                                                               \
    try {                                                                                     \
      const int32_t n = toInt32(*v);                                                          \
      log_.LogDebug("[%s] result=%d", name(#Operation).c_str(), n);                           \
      return n;                                                                               \
    } catch (const std::exception& e) {                                                       \
      log_.LogError("[%s] Error [%s]", name(#Operation).c_str(), e.what());                   \
      return 0;                                                                               \
    }                                                                                         \
  }
// Stricter than the number read: a stored 1 is a type error and gives false here, while
// NUMBER_READ turns true into 1.
#define BOOLEAN_READ(Operation, Lookup)                                                       \
  bool ObjectConverter::Operation {                                                           \
    call(#Operation);                                                                         \
    const nlohmann::json* v = Lookup;                                                          \
    if (v == nullptr) return false;                                                           \
    if (!v->is_boolean()) {                                                                   \
      log_.LogError("[%s] Error [type must be boolean, but is %s]", name(#Operation).c_str(), \
                    v->type_name());                                                          \
      return false;                                                                           \
    }                                                                                         \
    log_.LogDebug("[%s] result=%s", name(#Operation).c_str(), v->get<bool>() ? "true" : "false"); \
    return v->get<bool>();                                                                    \
  }
NUMBER_READ(GetNumberFromObject(ObjectHandle handle, const char* key), member(handle, key, "GetNumberFromObject"))
NUMBER_READ(GetNumberFromArray(ArrayHandle handle, int32_t index), element(handle, index, "GetNumberFromArray"))
BOOLEAN_READ(GetBooleanFromObject(ObjectHandle handle, const char* key), member(handle, key, "GetBooleanFromObject"))
BOOLEAN_READ(GetBooleanFromArray(ArrayHandle handle, int32_t index), element(handle, index, "GetBooleanFromArray"))
#undef NUMBER_READ
#undef BOOLEAN_READ

namespace {

// Finds or makes the cached child cell under `key`; the entry stays even
// when the answer has no such member.
template <typename Node, typename Map, typename Key>
Node** cachedChild(Map& children, const Key& key) {
  // try_emplace leaves an existing entry alone, so a handle given out earlier remains the one
  // answered for this key.
  auto [it, made] = children.try_emplace(key, nullptr);
  if (made) it->second = new Node*(new Node());
  return it->second;
}

}  // namespace

namespace {

// The child of a member, cached under its key in `children`; null when the
// answer has no such member (the empty child stays cached).
template <typename Node, typename Map>
Node** memberChild(ObjectHandle handle, Map ObjectNode::*children, const char* key) {
  // `children` is a pointer to member that picks the objects or the arrays cache, so one body
  // serves both kinds.
  if (handle == nullptr || *handle == nullptr || key == nullptr) return nullptr;
  Node** child = cachedChild<Node>((*handle)->*children, std::string(key));
  // A child found before is answered without a new lookup; one still empty is looked up again on
  // each call.
  if ((*child)->value != nullptr) return child;
  const nlohmann::json* value = (*handle)->value;
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  if (found == value->end()) return nullptr;
  (*child)->value = &*found;
  // The member's type is not checked. For {"a":5}, asking for object "a" gives a handle that
  // counts 1 and has no keys.
  return child;
}

}  // namespace

ObjectHandle ObjectConverter::GetObjectFromObject(ObjectHandle handle, const char* key) {
  call("GetObjectFromObject");
  return memberChild<ObjectNode>(handle, &ObjectNode::objects, key);
}

ArrayHandle ObjectConverter::GetArrayFromObject(ObjectHandle handle, const char* key) {
  call("GetArrayFromObject");
  return memberChild<ArrayNode>(handle, &ObjectNode::arrays, key);
}

// The child is cached before the index is checked, so index 7 of a three-element array leaves an
// empty child in `elements` and still answers null.
ObjectHandle ObjectConverter::GetObjectFromArray(ArrayHandle handle, int32_t index) {
  call("GetObjectFromArray");
  if (handle == nullptr || *handle == nullptr) return nullptr;
  ObjectHandle child = cachedChild<ObjectNode>((*handle)->elements, index);
  if ((*child)->value != nullptr) return child;
  const nlohmann::json* value = (*handle)->value;
  if (value == nullptr) return nullptr;
  // Checked here so that the log names the type found; element() would report only the text of the
  // exception.
  if (!value->is_array()) {
    log_.LogError("[%s] Error [type must be array, but is %s]", name("GetObjectFromArray").c_str(), value->type_name());
    return nullptr;
  }
  const nlohmann::json* e = element(handle, index, "GetObjectFromArray");
  if (e == nullptr) return nullptr;
  (*child)->value = e;
  return child;
}

}  // namespace platform::client
