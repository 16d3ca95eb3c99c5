// A cloud service's answer as the jobs hand it on: the root handle made of
// the text, and the reads the cloud connector makes through it (every member
// as text, number, boolean, object and array, a few levels down).
#include <cstdint>
#include <exception>
#include <string>

#include "cloudlink/base/Log.h"

namespace {

using platform::client::ArrayHandle;
using platform::client::ObjectConverter;
using platform::client::ObjectHandle;

void walk(ObjectConverter& c, ObjectHandle object, int levels) {
  for (int32_t i = 0; i < c.GetNumberOfKeysFromObject(object) && i < 64; ++i) {
    const std::string key = c.GetKeyFromObject(object, i);
    c.GetStringFromObject(object, key.c_str());
    c.GetNumberFromObject(object, key.c_str());
    c.GetBooleanFromObject(object, key.c_str());
    if (levels == 0) continue;
    walk(c, c.GetObjectFromObject(object, key.c_str()), levels - 1);
    const ArrayHandle array = c.GetArrayFromObject(object, key.c_str());
    for (int32_t e = 0; e < c.GetNumberOfArray(array) && e < 64; ++e) {
      c.GetStringFromArray(array, e);
      c.GetNumberFromArray(array, e);
      c.GetBooleanFromArray(array, e);
      walk(c, c.GetObjectFromArray(array, e), levels - 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectConverter& c = cloudlink::Converter();
  ObjectHandle root = nullptr;
  try {
    root = c.CreateRoot(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  walk(c, root, 4);
  c.ReleaseObject(root);
  return 0;
}
