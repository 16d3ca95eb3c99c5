// A content list as the list job reads it: the filter for one caller, the
// handle made of what the filter kept, and the walk the content connector
// makes through that handle. The filter's result is always a readable list.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "contentlink/base/ContentLists.h"
#include "contentlink/base/Objects.h"

namespace {

using platform::client::ObjectConverter;
using platform::client::ObjectHandle;

void readTexts(ObjectConverter& c, ObjectHandle object) {
  for (int32_t i = 0; i < c.GetNumberOfKeysFromObject(object); ++i) {
    const std::string key = c.GetKeyFromObject(object, i);
    c.GetStringFromObject(object, key.c_str());
    c.GetNumberFromObject(object, key.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  const std::string kept = contentlink::FilterContentList(answer, "2", "US", "ja");
  ObjectConverter& c = contentlink::Converter();
  ObjectHandle list = nullptr;
  try {
    list = c.CreateRoot(kept);
  } catch (const std::exception&) {
    std::abort();
  }
  const auto entries = c.GetArrayFromObject(list, "content_list");
  for (int32_t i = 0; i < c.GetNumberOfArray(entries); ++i) {
    ObjectHandle entry = c.GetObjectFromArray(entries, i);
    readTexts(c, entry);
    for (const char* inner : {"content_name", "content_type", "recommended_period"})
      readTexts(c, c.GetObjectFromObject(entry, inner));
    const auto periods = c.GetArrayFromObject(entry, "priority_period");
    for (int32_t p = 0; p < c.GetNumberOfArray(periods); ++p) readTexts(c, c.GetObjectFromArray(periods, p));
  }
  c.ReleaseObject(list);
  return 0;
}
