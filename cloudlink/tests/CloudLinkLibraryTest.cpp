// The library as its callers see it: every export bound by name from the
// built libcloudlink.so, and the text helpers the jobs rely on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "cloudlink/base/CloudLink.h"
#include "cloudlink/base/TextConvert.h"
#include "platform/dynlib/Library.h"

namespace {

// The path is relative unless ORVANE_BUILD_DIR is set, so without that variable the tests must run
// from the directory that holds build/dev.
std::string libraryPath() {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  return std::string(build ? build : "build/dev") + "/lib/libcloudlink.so";
}

// A failed open ends the test, since no name could be looked up after it, while a missing symbol
// only records a failure, so one run names all the missing exports.
TEST(CloudLinkLibrary, BindsEveryExportByName) {
  platform::dynlib::Library library;
  ASSERT_TRUE(library.open(libraryPath())) << library.error();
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

#if defined(__SANITIZE_ADDRESS__)
// The error callback of a request made through the loaded library.
std::mutex gAnswerMutex;
std::condition_variable gAnswerChanged;
// Guarded by gAnswerMutex. It is a global because the callback's two arguments leave no room for a
// pointer to the test's own state.
bool gAnswered = false;
// The arguments are ignored: the test needs to know only that the initialisation has ended, not
// with which code. The flag changes under the lock, so a waiter cannot check it and then miss the
// notification.
void onAnswer(int32_t, const char*) {
  std::lock_guard<std::mutex> lock(gAnswerMutex);
  gAnswered = true;
  gAnswerChanged.notify_all();
}
#endif

// Unloading the library frees what it made on the way: the log, the object
// handles and the authorization log, however far the calls went (the leak
// checker would see a block no mapped memory points to any more).
TEST(CloudLinkLibrary, UnloadLeavesNothingOnTheHeap) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the leak checker runs with the sanitizers";
#else
  // No authorization settings: the initialisation fails before it reaches the network.
  const std::string none = testing::TempDir() + "cloudlink-unload-no-settings";
  ASSERT_EQ(setenv("XDG_DATA_HOME", none.c_str(), 1), 0);
  // The calls go through pointers looked up in the loaded library; the header gives only their
  // types through decltype, so the test binary needs no link to the exports.
  struct Case {
    const char* name;
    std::function<void(const platform::dynlib::Library&)> calls;
  } cases[] = {
      {"a cancel with nothing initialized",
       [](const platform::dynlib::Library& l) { l.function<decltype(&CLOUDLINK_Cancel)>("CLOUDLINK_Cancel")(); }},
      {"an object handle read",
       [](const platform::dynlib::Library& l) {
         l.function<decltype(&CLOUDLINK_GetNumberOfKeysFromObject)>("CLOUDLINK_GetNumberOfKeysFromObject")(nullptr);
       }},
      {"a failed initialisation",
       [](const platform::dynlib::Library& l) {
         {
           // Reset before the call, or an answer left from an earlier repetition of the test would
           // end the wait at once.
           std::lock_guard<std::mutex> lock(gAnswerMutex);
           gAnswered = false;
         }
         // A local of the lambda, so the pointer handed over stays valid until the wait below is
         // done.
         const CLOUDLINK_ConnectSetting setting{.retryCount = 0, .retryInterval = 0, .timeout = 100, .logLevel = -1,
                                                .logDirectory = "", .uploadStatusInterval = 100, .workFolder = "",
                                                .reserved1 = 0, .reserved2 = 0};
         l.function<decltype(&CLOUDLINK_Initialize)>("CLOUDLINK_Initialize")(
             "app", "agent", "en", CLOUDLINK_ServerConfig{"", "", ""}, &setting, nullptr,
             CLOUDLINK_Callbacks{nullptr, nullptr, onAnswer});
         // Locked only after the call returns: if the callback ran on this same thread inside the
         // call, holding the mutex here would deadlock.
         std::unique_lock<std::mutex> lock(gAnswerMutex);
         // The predicate also covers an answer that came before the wait began. Waiting matters
         // because the library is unloaded next, and a request still running would lose its code.
         ASSERT_TRUE(gAnswerChanged.wait_for(lock, std::chrono::seconds(30), [] { return gAnswered; }));
       }},
  };
  for (const Case& c : cases) {
    // A new load for each case, so no case starts with what an earlier one set up.
    platform::dynlib::Library library;
    ASSERT_TRUE(library.open(libraryPath())) << library.error();
    c.calls(library);
    // Must come before the check: while the library is mapped its globals still point to its
    // blocks, and the checker would count them as reachable.
    library.close();
    // The recoverable check returns non-zero on a leak and lets the process go on, so it can run
    // after each case and name the guilty one.
    ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << c.name;
  }
#endif
}

TEST(CloudLinkText, ConvertsWholeUnicodeAndRefusesBrokenText) {
  const std::string emoji = "photo-\xF0\x9F\x93\xB7.jpg";  // U+1F4F7, outside the Basic Multilingual Plane
  const std::u16string wide = cloudlink::Utf8ToWide(emoji);
  // Four UTF-8 bytes become a surrogate pair of two units: 14 bytes in, 14 - 4 + 2 = 12 units out.
  EXPECT_EQ(wide.size(), emoji.size() - 4 + 2);
  EXPECT_EQ(cloudlink::WideToUtf8(wide), emoji);
  // U+FFFD written out in the input is valid text and must convert; it is not to be taken for the
  // mark of a failed conversion.
  EXPECT_EQ(cloudlink::Utf8ToWide("\xEF\xBF\xBD"), u"\uFFFD");
  // C3 opens a two-byte sequence that never gets its second byte; FF on the next line cannot occur
  // in UTF-8 at all.
  EXPECT_THROW(cloudlink::Utf8ToWide("bad \xC3"), std::range_error);
  EXPECT_THROW(cloudlink::Utf8ToWide("\xFF"), std::range_error);
  // A high surrogate without its low half stands for no character, so it has no UTF-8 form.
  EXPECT_THROW(cloudlink::WideToUtf8(std::u16string(1, u'\xD800')), std::range_error);
}

// The lookup wants the leading dot and ignores case: ".JSON" matches, "json" does not. Unknown,
// empty and null extensions all give an empty string rather than a default type.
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
