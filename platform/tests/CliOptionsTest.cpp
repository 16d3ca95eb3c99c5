#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/Options.h"

using namespace platform::cli;

namespace {

const OptionTable& Table() {
  static const OptionTable table({
      Option::flag("--mono", "monochrome"),
      Option::text("--mask", "FILE", "the object"),
      Option::number("--wait", {"MS", 0, 60000}, "how long to wait"),
      Option::number("--shift", {"N", -100, 100}, "a signed one"),
      Option::numbers("--dust", {{"X"}, {"Y"}, {"R", 1, LLONG_MAX}}, "a circle"),
      Option::numbers("--colour", {{"C", -300, 300}, {"M", -300, 300}, {"MODE", 0, 1}}, "shades", 2),
      Option::list("--set", {"N", 0, 14}, "some sets"),
      Option::choice("--year", "FORMAT", {"None", "Native", "Era"}, "the year"),
  });
  return table;
}

struct Read {
  std::string error;  // empty when the line was read
  std::vector<Given> given;
  std::vector<std::string> operands;
  int next = 0;
};

Read ReadLine(std::vector<std::string> words, bool operands = false) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  Read r;
  r.next = 0;
  if (auto bad = Table().read(r.next, static_cast<int>(argv.size()), argv.data(), r.given,
                              operands ? &r.operands : nullptr))
    r.error = *bad;
  return r;
}

}  // namespace

// Every bad value is refused with a text that names the option, what it takes and the
// value given; nothing half-read passes as a number.
TEST(CliOptions, BadValuesAreNamedWithWhatTheOptionTakes) {
  const struct {
    std::vector<std::string> line;
    const char* error;
  } cases[] = {
      {{"--wait", "abc"}, "--wait takes 0..60000, not \"abc\""},
      {{"--wait", "5x"}, "--wait takes 0..60000, not \"5x\""},
      {{"--wait", ""}, "--wait takes 0..60000, not \"\""},
      {{"--wait", "60001"}, "--wait takes 0..60000, not \"60001\""},
      {{"--wait", "-1"}, "--wait takes 0..60000, not \"-1\""},
      {{"--wait", "99999999999999999999"}, "--wait takes 0..60000, not \"99999999999999999999\""},
      {{"--wait", " 5"}, "--wait takes 0..60000, not \" 5\""},
      {{"--shift", "-101"}, "--shift takes -100..100, not \"-101\""},
      {{"--wait"}, "--wait needs a value MS"},
      {{"--mono", "--mask"}, "--mask needs a value FILE"},
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"--dust", "10,10,-5"}, "--dust: R takes 1 or more, not \"-5\""},
      {{"--dust", "10,10"}, "--dust takes X,Y,R (R 1 or more), not \"10,10\""},
      {{"--dust", "10,10,5,1"}, "--dust takes X,Y,R (R 1 or more), not \"10,10,5,1\""},
      {{"--dust", "10,,5"}, "--dust: Y takes a whole number, not \"\""},
      {{"--colour", "1"}, "--colour takes C,M[,MODE] (C -300..300, M -300..300, MODE 0..1), not \"1\""},
      {{"--colour", "1,2,7"}, "--colour: MODE takes 0..1, not \"7\""},
      {{"--set", "1,15"}, "--set: N takes 0..14, not \"15\""},
      {{"--set", "1,,2"}, "--set: N takes 0..14, not \"\""},
      {{"--year", "native"}, "--year takes None, Native or Era, not \"native\""},
      {{"--year"}, "--year needs a value FORMAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLine(c.line).error, c.error) << c.line[0];
}

// Good lines give every option in its order with its numbers; repeats are kept, and the
// optional trailing fields of a list may be left out.
TEST(CliOptions, GoodLinesGiveTheOptionsInTheirOrder) {
  const Read r = ReadLine({"--shift", "-100", "--mono", "--colour", "-300,300", "--mask", "m.png", "--dust",
                           "-4,0,1", "--shift", "100", "--colour", "0,0,1"});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.given.size(), 7u);
  EXPECT_TRUE(r.given[0].is("--shift"));
  EXPECT_EQ(r.given[0].number(), -100);
  EXPECT_TRUE(r.given[1].is("--mono"));
  EXPECT_EQ(r.given[2].numbers, (std::vector<long long>{-300, 300}));
  EXPECT_EQ(r.given[3].text, "m.png");
  EXPECT_EQ(r.given[4].numbers, (std::vector<long long>{-4, 0, 1}));
  EXPECT_TRUE(r.given[5].is("--shift"));
  EXPECT_EQ(r.given[5].number(), 100);
  EXPECT_EQ(r.given[6].numbers, (std::vector<long long>{0, 0, 1}));
  EXPECT_EQ(ReadLine({"--set", "14,0,3,3"}).given.at(0).numbers, (std::vector<long long>{14, 0, 3, 3}));
  EXPECT_EQ(ReadLine({"--year", "Era"}).given.at(0).text, "Era");
}

// A word that is no option ends the options, or is collected as an operand when the
// caller takes them; "--" alone is a word, not an option.
TEST(CliOptions, OperandsEndTheOptionsOrAreCollected) {
  const Read stopped = ReadLine({"--mono", "pageview", "--wait", "x"});
  EXPECT_EQ(stopped.error, "");
  EXPECT_EQ(stopped.next, 1);
  EXPECT_EQ(stopped.given.size(), 1u);

  const Read collected = ReadLine({"in.jpg", "--wait", "5", "out.jpg", "--", "-3"}, true);
  EXPECT_EQ(collected.error, "");
  EXPECT_EQ(collected.operands, (std::vector<std::string>{"in.jpg", "out.jpg", "--", "-3"}));
  ASSERT_EQ(collected.given.size(), 1u);
  EXPECT_EQ(collected.given[0].number(), 5);
}

// The usage lines come from the same rows: each option's value, help and range, the help
// at one column.
TEST(CliOptions, UsageShowsEachOptionWithItsRange) {
  const std::string usage = Table().usage();
  for (const char* line : {"  --mono              monochrome\n", "  --mask FILE         the object\n",
                           "  --wait MS           how long to wait (0..60000)\n",
                           "  --dust X,Y,R        a circle (R 1 or more)\n",
                           "  --set N[,N...]      some sets (0..14)\n",
                           "  --year FORMAT       the year (None, Native or Era)\n"})
    EXPECT_NE(usage.find(line), std::string::npos) << line << "in\n" << usage;
  // A head too long for the column puts its help on the next line, at the column.
  EXPECT_NE(usage.find("  --colour C,M[,MODE]\n                      shades (C -300..300"), std::string::npos) << usage;

  // A long help breaks at blanks within the width, under its column, a field's name
  // kept with its range.
  const OptionTable wide({Option::numbers(
      "--area", {{"LEFT", 0, 100000}, {"TOP", 0, 100000}, {"RIGHT", 0, 100000}, {"BOTTOM", 0, 100000}},
      "the rectangle of the page, in pixels of the page as it was scanned, that is kept")});
  const std::string lines = wide.usage();
  size_t from = 0, count = 0;
  for (size_t nl; (nl = lines.find('\n', from)) != std::string::npos; from = nl + 1, ++count) {
    const std::string line = lines.substr(from, nl - from);
    EXPECT_LE(line.size(), 100u) << line;
    if (count > 0) {
      EXPECT_EQ(line.rfind(std::string(22, ' '), 0), 0u) << line;
    }
    EXPECT_NE(line.back(), ' ') << line;
  }
  EXPECT_GE(count, 3u) << lines;
  for (const char* tied : {"LEFT 0..100000", "TOP 0..100000", "RIGHT 0..100000", "BOTTOM 0..100000"})
    EXPECT_NE(lines.find(tied), std::string::npos) << tied << " in\n" << lines;
}

TEST(CliOptions, AFieldReadAloneNamesItself) {
  long long v = 0;
  EXPECT_EQ(readNumber({"LEVEL", 1, 3}, "9", v), "LEVEL takes 1..3, not \"9\"");
  EXPECT_EQ(readNumber({"N"}, "x", v), "N takes a whole number, not \"x\"");
  EXPECT_EQ(readNumber({"LEVEL", 1, 3}, "3", v), std::nullopt);
  EXPECT_EQ(v, 3);
}
