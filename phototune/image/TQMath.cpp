/*
 * Wraps standard maths calls so that a negative root or an unrepresentable conversion raises a
 * QORException.
 */
#include "phototune/image/TQMath.h"

#include <cmath>

#include "phototune/image/QORException.h"

// A NaN argument passes the sign test and comes back as NaN.
double TQsqrt(double x) {
  if (x < 0) throw QORException(QORException::QOREX_DOMAIN);
  return std::sqrt(x);
}
double TQcos(double x) { return std::cos(x); }
double TQsin(double x) { return std::sin(x); }
double TQfabs(double x) { return std::fabs(x); }

int TQTruncToInt(double x) {
  // Written so that NaN fails the test too.
  if (!(x > -2147483649.0 && x < 2147483648.0)) throw QORException(QORException::QOREX_PARAMETER);
  return static_cast<int>(x);
}
