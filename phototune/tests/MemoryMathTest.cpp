/*
 * Checks the error codes that the exception class, the memory helpers and the maths helpers
 * report, mostly at the edge between accepted and refused input. Refusals arrive as a thrown
 * QORException, whose code() keeps the internal number that getTQResult() may fold into 11.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "phototune/image/QORException.h"
#include "phototune/image/TQMath.h"
#include "phototune/image/TQMemory.h"

TEST(QORException, MapsInternalCodesAndKnowsRecoverableOnes) {
  struct Case { int code; int reported; bool recoverable; };
  // Codes 14 to 17 are all reported as 11, yet 17 is not recoverable, so recoverability follows
  // the internal code.
  const Case cases[] = {{2, 2, false}, {3, 3, false}, {5, 5, true}, {7, 7, false}, {8, 8, false},
                        {9, 9, false}, {10, 10, false}, {11, 11, false}, {14, 11, true},
                        {15, 11, true}, {16, 11, true}, {17, 11, false}};
  for (const Case& c : cases) {
    QORException e(c.code);
    EXPECT_EQ(e.getTQResult(), c.reported) << c.code;
    EXPECT_EQ(e.canRecoveryException(), c.recoverable) << c.code;
  }
}

// Takes a plain function pointer, so the lambdas cannot capture and declare their own buffers. 0
// means nothing was thrown.
static int CodeOf(void (*f)()) {
  try {
    f();
  } catch (const QORException& e) {
    return e.code();
  }
  return 0;
}

TEST(TQMemory, AllocationAndBoundedCopies) {
  EXPECT_EQ(TQAlloc(0), nullptr);
  EXPECT_EQ(TQReAlloc(nullptr, 0), nullptr);
  void* p = TQReAlloc(nullptr, 16);
  ASSERT_NE(p, nullptr);
  p = TQReAlloc(p, 32);
  // A zero size releases the block and reports 2.
  EXPECT_EQ(CodeOf([] {}), 0);
  try {
    // The block is gone after this call even though it throws, so p must not be used or freed
    // again.
    TQReAlloc(p, 0);
    ADD_FAILURE();
  } catch (const QORException& e) {
    EXPECT_EQ(e.code(), 2);
  }
  char dst[4], src[8] = {};
  EXPECT_EQ(CodeOf([] { char d[4], s[8] = {}; TQmemcpy(d, sizeof d, s, sizeof s); }), 11);
  TQmemcpy(dst, sizeof dst, src, 4);
  EXPECT_EQ(CodeOf([] { TQmemset(nullptr, 0, 4); }), 11);
  EXPECT_EQ(CodeOf([] { char d[4]; TQmemmove(d, 4, nullptr, 2); }), 11);
  EXPECT_EQ(QOR_strcpy(dst, 4, "x"), 0);
}

TEST(TQMath, TruncationToIntAtItsBounds) {
  struct Case { double in; int out; int code; };
  // The range is judged after truncation: 2147483647.9 still gives INT_MAX, while 2147483648.0 is
  // refused.
  const Case cases[] = {{2147483647.9, INT_MAX, 0}, {-2147483648.9, INT_MIN, 0}, {-0.9, 0, 0},
                        {2147483648.0, 0, 3}, {-2147483649.0, 0, 3}, {std::nan(""), 0, 3},
                        {HUGE_VAL, 0, 3}, {-HUGE_VAL, 0, 3}};
  for (const Case& c : cases) {
    int out = 0;
    try {
      out = TQTruncToInt(c.in);
      EXPECT_EQ(c.code, 0) << c.in;
    } catch (const QORException& e) {
      EXPECT_EQ(e.code(), c.code) << c.in;
    }
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(TQMath, SquareRootDomain) {
  EXPECT_EQ(CodeOf([] { TQsqrt(-0.0001); }), 15);
  EXPECT_EQ(TQsqrt(0), 0.0);
  EXPECT_DOUBLE_EQ(TQsqrt(9), 3.0);
  EXPECT_DOUBLE_EQ(TQfabs(-2.5), 2.5);
}
