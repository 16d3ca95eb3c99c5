// The library as its callers see it: every export bound by name from the
// built libcloudlink.so, and the text helpers the jobs rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cloudlink/base/TextConvert.h"
#include "platform/dynlib/Library.h"

namespace {

TEST(CloudLinkLibrary, BindsEveryExportByName) {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  platform::dynlib::Library library;
  ASSERT_TRUE(library.open(std::string(build ? build : "build/dev") + "/lib/libcloudlink.so")) << library.error();
  for (const char* name :
       {"CLOUDLINK_Initialize", "CLOUDLINK_GetServiceList", "CLOUDLINK_GetContent", "CLOUDLINK_PostContent",
        "CLOUDLINK_MakeFolder", "CLOUDLINK_GetContentsList", "CLOUDLINK_Logout", "CLOUDLINK_Cancel",
        "CLOUDLINK_Authorize", "CLOUDLINK_GetKeyFromObject", "CLOUDLINK_GetNumberOfKeysFromObject",
        "CLOUDLINK_GetStringFromObject", "CLOUDLINK_GetNumberFromObject", "CLOUDLINK_GetBooleanFromObject",
        "CLOUDLINK_GetObjectFromObject", "CLOUDLINK_GetArrayFromObject", "CLOUDLINK_GetNumberOfArray",
        "CLOUDLINK_GetStringFromArray", "CLOUDLINK_GetNumberFromArray", "CLOUDLINK_GetBooleanFromArray",
        "CLOUDLINK_GetObjectFromArray", "CLOUDLINK_ReleaseObject", "CLOUDLINK_GetUserId", "CLOUDLINK_GetFilePicker"})
    EXPECT_NE(library.symbol(name), nullptr) << name;
  // Only the exports are seen from outside.
  EXPECT_EQ(library.symbol("_ZN9cloudlink3LogEv"), nullptr);
}

TEST(CloudLinkText, ConvertsWholeUnicodeAndRefusesBrokenText) {
  const std::string emoji = "photo-\xF0\x9F\x93\xB7.jpg";  // U+1F4F7, outside the Basic Multilingual Plane
  const std::u16string wide = cloudlink::Utf8ToWide(emoji);
  EXPECT_EQ(wide.size(), emoji.size() - 4 + 2);
  EXPECT_EQ(cloudlink::WideToUtf8(wide), emoji);
  EXPECT_EQ(cloudlink::Utf8ToWide("\xEF\xBF\xBD"), u"\uFFFD");
  EXPECT_THROW(cloudlink::Utf8ToWide("bad \xC3"), std::range_error);
  EXPECT_THROW(cloudlink::Utf8ToWide("\xFF"), std::range_error);
  EXPECT_THROW(cloudlink::WideToUtf8(std::u16string(1, u'\xD800')), std::range_error);
}

TEST(CloudLinkText, NamesTheMimeTypeOfAnExtension) {
  struct Case {
    const char* extension;
    const char* type;
  } cases[] = {
      {".JSON", "application/json"}, {".json", "application/json"}, {"json", ""},        {".Jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".png", "image/png"},         {".gif", "image/gif"}, {".bmp", "image/bmp"},
      {".TIF", "image/tiff"},        {".tiff", "image/tiff"},       {".txt", "text/plain"}, {".htm", "text/html"},
      {".html", "text/html"},        {".xml", "text/xml"},          {".pdf", "application/pdf"},
      {".heic", ""},                 {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cloudlink::GetMimeType(c.extension), c.type) << c.extension;
  EXPECT_EQ(cloudlink::GetMimeType(nullptr), "");
}

}  // namespace
