/*
 * Checks how monitor rectangles are taken from JSON settings, first from a text and then from a
 * file found through XDG_DATA_HOME. Absent or unreadable settings give one default monitor,
 * whereas a list of the wrong type gives no result at all.
 */
#include "platform/display/Monitors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::display::enumerateMonitors;
using platform::display::monitorsFromSettings;

TEST(Display, MonitorsFromTheSettingsText) {
  auto one = monitorsFromSettings("{}");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].right, 1920);
  EXPECT_EQ((*one)[0].bottom, 1080);

  // The third entry has a text where a number belongs. It keeps its place in the list with infoOk
  // false, so the indices of the others do not shift.
  auto two = monitorsFromSettings(
      R"({"monitors":[{"left":0,"top":0,"right":1920,"bottom":1080},{"left":1920,"top":0,"right":3200,"bottom":1024},{"left":"x"}]})");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 3u);
  EXPECT_EQ((*two)[1].left, 1920);
  EXPECT_TRUE((*two)[1].infoOk);
  EXPECT_FALSE((*two)[2].infoOk);

  auto none = monitorsFromSettings(R"({"monitors":[]})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(monitorsFromSettings(R"({"monitors":"broken"})"));
  EXPECT_EQ(monitorsFromSettings("not json")->size(), 1u);
}

TEST(Display, ReadsTheLayersSettingsFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("display-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Orvane");
  std::ofstream(dir / "Orvane" / "platform.json") << R"({"monitors":[{"left":0,"top":0,"right":800,"bottom":600}]})";
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. The variable is
  // restored before the assertions, which leave the test early when they fail.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  auto monitors = enumerateMonitors();
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].right, 800);
}
