/*
 * Resets the EXIF record and recognises Adobe RGB by exact tag values; a record still at -1 fails
 * at the version test.
 */
#include "phototune/engine/QORExifInfo.h"

#include <algorithm>
#include <iterator>

// New fields must be int32_t as well, because the struct is filled as one array of words.
void QORExifInfo::Reset() {
  int32_t* words = reinterpret_cast<int32_t*>(this);
  std::fill(words, words + sizeof(QORExifInfo) / sizeof(int32_t), -1);
}

// The fractions are compared as stored: 3130/10000 is not 313/1000.
bool QORExifInfo::IsAdobeRGB() const {
  static constexpr int32_t kWhite[4] = {313, 1000, 329, 1000};
  static constexpr int32_t kPrimaries[12] = {64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6, 100};
  return version > 220 && version < 300 && colorSpace == 0xFFFF &&
         std::equal(std::begin(kWhite), std::end(kWhite), whitePoint) &&
         std::equal(std::begin(kPrimaries), std::end(kPrimaries), primaryChromaticities) &&
         gamma[0] == 22 && gamma[1] == 10;
}
