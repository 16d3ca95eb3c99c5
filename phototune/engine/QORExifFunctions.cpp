/*
 * Keeps a photo's EXIF values in the state behind a handle and answers the Adobe RGB question from
 * them. The setters store what they are given inside Boundary, unconverted and without range
 * checks. IsAdobeRGB later compares those stored words exactly, so a fraction has to arrive in the
 * very form it expects.
 */
#include <algorithm>

#include "phototune/engine/QORBoundary.h"
#include "phototune/engine/QORFunctions.h"

using phototune::engine::Boundary;
using phototune::engine::Require;

namespace {

// Stores one word of the record.
template <int32_t QORExifInfo::*Field>
void SetWord(QORParam* param, int value) {
  Boundary(param, [&](QORParamState& s) { s.exif.*Field = value; });
}

// Stores count rationals when count is the field's own; another count changes nothing.
template <size_t N>
void SetRationals(QORParam* param, int32_t (QORExifInfo::*field)[N], const stQorRational* values, int count) {
  // Two words hold one rational, so N / 2 is the count a field takes: 2 for whitePoint, 6 for
  // primaryChromaticities, 3 for yCbCrCoefficients. The count is tested before the pointer, so a
  // wrong count returns quietly even with null values, while the right count with null is a
  // parameter error.
  Boundary(param, [&](QORParamState& s) {
    if (count != static_cast<int>(N / 2)) return;
    Require(values != nullptr);
    int32_t* out = s.exif.*field;
    for (size_t i = 0; i < N / 2; ++i) {
      out[2 * i] = values[i].numerator;
      out[2 * i + 1] = values[i].denominator;
    }
  });
}

}  // namespace

void QOR_SetExifReset(QORParam* param) {
  Boundary(param, [](QORParamState& s) { s.exif.Reset(); });
}
void QOR_SetExifVersion(QORParam* p, int v) { SetWord<&QORExifInfo::version>(p, v); }
void QOR_SetExifFlash(QORParam* p, int v) { SetWord<&QORExifInfo::flash>(p, v); }
void QOR_SetExifOrientation(QORParam* p, int v) { SetWord<&QORExifInfo::orientation>(p, v); }
void QOR_SetExifExpMode(QORParam* p, int v) { SetWord<&QORExifInfo::exposureMode>(p, v); }
void QOR_SetExifWBMode(QORParam* p, int v) { SetWord<&QORExifInfo::whiteBalance>(p, v); }
void QOR_SetExifSceneCaptureType(QORParam* p, int v) { SetWord<&QORExifInfo::sceneCaptureType>(p, v); }
void QOR_SetExifCustomRendered(QORParam* p, int v) { SetWord<&QORExifInfo::customRendered>(p, v); }
void QOR_SetExifISOSpeedRatings(QORParam* p, int v) { SetWord<&QORExifInfo::isoSpeedRatings>(p, v); }
void QOR_SetExifFileSource(QORParam* p, int v) { SetWord<&QORExifInfo::fileSource>(p, v); }
void QOR_SetExifColorSpace(QORParam* p, int v) { SetWord<&QORExifInfo::colorSpace>(p, v); }

void QOR_SetExifDateTimeOriginal(QORParam* param, int date, int time) {
  Boundary(param, [&](QORParamState& s) {
    s.exif.dateTimeOriginal[0] = date;
    s.exif.dateTimeOriginal[1] = time;
  });
}
// The address of the by-value argument is enough here, as SetRationals copies both words before it
// returns.
void QOR_SetExifExpTime(QORParam* param, stQorRational value) {
  SetRationals(param, &QORExifInfo::exposureTime, &value, 1);
}
void QOR_SetExifGamma(QORParam* param, stQorRational value) { SetRationals(param, &QORExifInfo::gamma, &value, 1); }
void QOR_SetExifWhitePoint(QORParam* param, stQorRational* values, int count) {
  SetRationals(param, &QORExifInfo::whitePoint, values, count);
}
void QOR_SetExifPrimaryChroma(QORParam* param, stQorRational* values, int count) {
  SetRationals(param, &QORExifInfo::primaryChromaticities, values, count);
}
void QOR_SetExifYCbCrCoef(QORParam* param, stQorRational* values, int count) {
  SetRationals(param, &QORExifInfo::yCbCrCoefficients, values, count);
}

bool QOR_IsAdobeRGB(QORParam* param) {
  return Boundary(param, false, [](QORParamState& s) { return s.exif.IsAdobeRGB(); });
}

// Only type 1 with option 0 is accepted. Another pair makes Require throw, so the caller gets
// false and a parameter error in lastError; a true answer leaves lastError as it was.
bool QOR_CheckDeviceType(QORParam* param, int deviceType, int deviceOption) {
  return Boundary(param, false, [&](QORParamState&) {
    Require(deviceType == 1 && deviceOption == 0);
    return true;
  });
}
