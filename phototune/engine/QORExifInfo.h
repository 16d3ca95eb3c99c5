#pragma once
#include <cstdint>

// The photo's EXIF fields the engine reads; -1 in every word until set.
struct QORExifInfo {
  int32_t version;
  int32_t dateTimeOriginal[2];
  int32_t exposureTime[2];
  int32_t flash;
  int32_t orientation;
  int32_t exposureMode;
  int32_t whiteBalance;
  int32_t sceneCaptureType;
  int32_t customRendered;
  int32_t isoSpeedRatings;
  int32_t fileSource;
  int32_t colorSpace;
  int32_t whitePoint[4];
  int32_t primaryChromaticities[12];
  int32_t gamma[2];
  int32_t yCbCrCoefficients[6];

  void Reset();
  bool IsAdobeRGB() const;
};
static_assert(sizeof(QORExifInfo) == 38 * sizeof(int32_t));
