/*
 * Checks the frame around exported functions: answers are handed out as zero-terminated heap
 * blocks that freeAnswer releases, null arguments read as empty text, and exceptions turn into a
 * null pointer or a given fallback value.
 */
#include "platform/exports/ExportFrame.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

using namespace platform::exports;

TEST(ExportFrame, AnswersAreMallocCopiesOfEveryByte) {
  // The third answer holds a zero byte in the middle, so a copy made by strlen would lose its last
  // character.
  for (const std::string& answer : {std::string(), std::string("{\"result\":0}"), std::string("a\0b", 3)}) {
    char* block = answerCopy([&] { return answer; });
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, answer.size()), answer);
    EXPECT_EQ(block[answer.size()], '\0');
    // Under the sanitizers a block that free cannot take fails here.
    freeAnswer(block);
  }
}

TEST(ExportFrame, NullArgumentsReadAsEmpty) {
  EXPECT_EQ(argument(nullptr), "");
  EXPECT_EQ(argument("x y"), "x y");
}

TEST(ExportFrame, NothingThrownLeavesTheFrame) {
  // Builds a callable that throws a copy of its argument, so that the int 7 covers types outside
  // std::exception.
  const auto throwing = [](auto thrown) {
    return [thrown]() -> std::string { throw thrown; };
  };
  EXPECT_EQ(answerCopy(throwing(std::runtime_error("x"))), nullptr);
  EXPECT_EQ(answerCopy(throwing(std::bad_alloc())), nullptr);
  EXPECT_EQ(answerCopy(throwing(7)), nullptr);
  EXPECT_FALSE(guarded(false, []() -> bool { throw std::logic_error("x"); }));
  EXPECT_TRUE(guarded(false, [] { return true; }));
}
