/*
 * Drives the collage engine through its exported text interface, where a command name and JSON
 * parameters go in and a text answer comes back. The commands work on shared state, so an answer
 * depends on the calls before it. A layout needs the collage type, the print, the pictures and the
 * calculation, in that order, before placements can be read. Refused commands answer with one
 * fixed text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "workshelf/base/ErrorText.h"
#include "workshelf/commands/Exports.h"

using namespace orvane::workshelf;

namespace {
// Answers are compared as whole strings, so the spaces inside the braces count.
const std::string kOk = R"({ "result" : "true"})";

// The answer is copied before its buffer goes back through freeReturnValue. A null answer is
// turned into a visible marker, because a std::string must not be built from a null pointer.
std::string run(const char* name, const std::string& params) {
  char* text = execute(name, params.c_str());
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

// Can run more than once in a process with the same imgIds: a repeated id is normally refused, but
// initialising the print drops the pictures added before.
std::vector<std::string> fivePictureLayout() {
  EXPECT_EQ(run("setCollageType", R"({"collageType":8})"), kOk);
  EXPECT_EQ(run("initializeCollagePrint", R"({"landscape":true,"printWidth":3000,"printHeight":2000})"), kOk);
  const char* pics[] = {R"({"imgId":1,"imgWidth":4000,"imgHeight":3000,"exifOrientation":1})",
                        R"({"imgId":2,"imgWidth":3000,"imgHeight":4000,"exifOrientation":1})",
                        R"({"imgId":3,"imgWidth":4000,"imgHeight":3000,"exifOrientation":6})",
                        R"({"imgId":4,"imgWidth":3000,"imgHeight":3000,"exifOrientation":1})",
                        R"({"imgId":5,"imgWidth":4000,"imgHeight":2000,"exifOrientation":1})"};
  for (const char* p : pics) EXPECT_EQ(run("addCollageImage", p), kOk) << p;
  EXPECT_EQ(run("calculateCollageLayoutWithCheckResult", R"({"retryCnt":0})"), kOk);
  std::vector<std::string> out;
  for (int id = 1; id <= 5; ++id) out.push_back(run("getCollageLayout", "{\"imgId\":" + std::to_string(id) + "}"));
  return out;
}
}  // namespace

TEST(CollageCommands, AFivePictureCollageAnswersSortedCompactPlacements) {
  const auto layout = fivePictureLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    const auto j = nlohmann::json::parse(layout[i]);
    EXPECT_EQ(j["imgId"], int(i + 1));
    // Keys are sorted and written without spaces, so height comes directly after the brace.
    EXPECT_EQ(layout[i].rfind("{\"height\":", 0), 0u) << layout[i];
    for (const char* k : {"x", "y", "width", "height", "rotation"}) EXPECT_TRUE(j[k].is_number_integer()) << k;
  }
  // The third picture has exifOrientation 6, which means a quarter turn on a landscape print.
  EXPECT_EQ(nlohmann::json::parse(layout[2])["rotation"], 90);
}

TEST(CollageCommands, RefusalsAnswerTheUnexpectedExceptionText) {
  const std::string no = kUnexpectedExceptionText;
  struct Case { const char* command; const char* params; std::string answer; };
  // The rows form one running script, so their order matters: 41 pictures are split at type 20,
  // but 11 at type 8. The first calculation is refused because no picture has been added yet; once
  // there is one, even unreadable parameters succeed, so a missing retryCnt is acceptable. The
  // size 64 x 193 fails because the long side exceeds three times the short one, 192.
  for (const Case& c : {Case{"setCollageType", R"({"collageType":10})", no},
                        {"setCollageType", "{}", no},
                        {"setCollageType", R"({"collageType":20})", kOk},
                        {"initializeCollagePrint", R"({"printWidth":0,"printHeight":2000})", no},
                        {"initializeCollagePrint", R"({"printWidth":100,"printHeight":5000})", no},
                        {"initializeCollagePrint", R"({"printWidth":3000})", no},
                        {"getImageNumOnOnePrint", R"({"imgNum":0})", no},
                        {"getImageNumOnOnePrint", R"({"imgNum":1000})", no},
                        {"getImageNumOnOnePrint", R"({"imgNum":41})", R"({"imgNums":[14,14,13]})"},
                        {"setCollageType", R"({"collageType":8})", kOk},
                        {"getImageNumOnOnePrint", R"({"imgNum":11})", R"({"imgNums":[6,5]})"},
                        {"initializeCollagePrint", R"({"printWidth":3000,"printHeight":2000})", kOk},
                        {"getCollageLayout", R"({"imgId":1})", no},
                        {"getCollageLayout", "{}", no},
                        {"calculateCollageLayoutWithCheckResult", "{}", no},
                        {"addCollageImage", R"({"imgId":1,"imgWidth":64,"imgHeight":193})", no},
                        {"addCollageImage", R"({"imgId":1,"imgWidth":640,"imgHeight":480})", kOk},
                        {"addCollageImage", R"({"imgId":1,"imgWidth":640,"imgHeight":480})", no},
                        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":15})", no},
                        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":2147483647})", no},
                        {"calculateCollageLayoutWithCheckResult", "not json", kOk},
                        {"resetCollageCounter", "", kOk}}) {
    EXPECT_EQ(run(c.command, c.params), c.answer) << c.command << " " << c.params;
  }
}

// The engine is one for the process; commands from several threads at once
// must neither race nor mix up a layout.
TEST(CollageCommands, ConcurrentCommandsAreSerialised) {
  const auto expected = fivePictureLayout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Two queries alternate with a calculation that rewrites the layout being read. A retryCnt
      // of 14 is the highest one accepted.
      for (int i = 0; i < 50; ++i) {
        run("getCollageLayout", R"({"imgId":3})");
        run("getImageNumOnOnePrint", R"({"imgNum":17})");
        run("calculateCollageLayoutWithCheckResult", R"({"retryCnt":14})");
      }
    });
  // Every thread must be joined before the vector goes away, since destroying a joinable
  // std::thread terminates the process.
  for (auto& t : threads) t.join();
  // Collage type 8 must still be in force: 17 pictures then need three prints, split as evenly as
  // possible.
  EXPECT_EQ(run("getImageNumOnOnePrint", R"({"imgNum":17})"), R"({"imgNums":[6,6,5]})");
}
