/*
 * Translates values by searching a pair table from the front, with `direction` deciding which
 * column is searched and which is answered. The constructor fills the tables; the single-value
 * conversions search them, and the list forms run those over each value, drop what finds no pair
 * and return the rest sorted without repeats. `direction` is shared by the conversions, so it has
 * to be set before them and holds until it is set again.
 */
#include "printkit/printer/driver/DriverSettingsMapper.h"

#include <algorithm>

namespace orvane::sdk::rendering::driver {

namespace {

// The sort must come first, since std::unique removes only equal neighbours. The input's order is
// lost, so results cannot be paired with the input by index.
std::vector<int32_t> sortedUnique(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

// Row order matters: where an SDK value repeats, convert answers its first row, so media type 2
// becomes 149, not 9319, 62 or 50. No driver value repeats within a table, so each of those four
// leads back to 2 alone.
CDriverSettingsMapper::CDriverSettingsMapper()
    : paperSizeTable{{1, 13},  {2, 15},   {3, 1},   {4, 3},   {5, 5},   {6, 44},  {7, 8},   {8, 10},
                     {9, 52},  {10, 55},  {11, 73}, {12, 72}, {13, 71}, {14, 50}, {15, 51}, {16, 20},
                     {17, 65}, {18, 54},  {19, 82}, {20, 22}, {21, 23}, {22, 145}, {23, 99}, {24, 142},
                     {25, 148}, {26, 143}, {27, 24}, {29, 186}, {30, kDiscPaperValue}, {34, 7}, {47, 19},
                     {49, 17}, {78, 189}, {79, 191}, {80, 190}, {82, 187}, {81, 256}, {84, 195}, {85, 196}},
      mediaTypeTable{{1, 0},    {2, 149},   {2, 9319},  {2, 62},    {2, 50},    {3, 52},    {4, 67},
                     {5, 51},   {6, 26},    {7, 29},    {8, 63},    {9, 42},    {10, 150},  {10, 9353},
                     {10, 68},  {11, 69},   {11, 28},   {13, 27},   {14, 7},    {15, 16},   {16, 36},
                     {18, 80},  {19, 31},   {20, 32},   {25, 160},  {25, 9363}, {26, 162},  {26, 9364},
                     {29, 163}, {29, 9361}, {30, 44},   {30, 66},   {30, 9318}, {31, 169},  {31, 9360},
                     {32, 158}, {32, 9320}, {33, 17448}, {34, 79},  {35, 166},  {35, 9472}, {36, 167},
                     {36, 9369}, {37, 170}, {40, 171},  {41, 173},  {42, 174},  {43, 172},  {44, 177},
                     {45, 18}},
      inputBinTable{{2, 7},   {11, 26}, {13, 28}, {13, 40}, {13, 47}, {20, 46}, {20, 36}, {22, 4},
                    {22, 38}, {28, 44}, {29, 45}, {43, 75}, {23, 39}, {44, 64}, {27, 43}},
      printQualityTable{{2, 1}, {3, 2}, {4, 3}},
      borderlessTable{{1, 0}, {2, 1}},
      colorModeTable{{1, 0}, {2, 1}},
      duplexTable{{1, 0}, {2, 1}, {3, 2}, {4, 3}} {}

bool CDriverSettingsMapper::convert(const MapperTable& table, int32_t value, int32_t& out) const {
  for (const auto& [sdk, drv] : table) {
    if ((direction == 0 ? sdk : drv) == value) {
      out = direction == 0 ? drv : sdk;
      return true;
    }
  }
  out = kNoMatch;
  return false;
}

// The keys narrow the way to the driver only; the way back ignores them. Input bin 13 stands
// beside 28, 40 and 47, so with keys {47, 40} it becomes 40: the table's order decides, not that
// of the keys.
bool CDriverSettingsMapper::convertWithKey(const MapperTable& table, const std::vector<int32_t>& keys, int32_t value,
                                           int32_t& out) const {
  if (direction != 0) return convert(table, value, out);
  for (const auto& [sdk, drv] : table) {
    if (sdk == value && std::find(keys.begin(), keys.end(), drv) != keys.end()) {
      out = drv;
      return true;
    }
  }
  out = kNoMatch;
  return false;
}

std::vector<int32_t> CDriverSettingsMapper::convertList(const MapperTable& table,
                                                        const std::vector<int32_t>& values) const {
  std::vector<int32_t> out;
  for (int32_t v : values) {
    int32_t r = 0;
    if (convert(table, v, r)) out.push_back(r);
  }
  return sortedUnique(std::move(out));
}

std::vector<int32_t> CDriverSettingsMapper::convertListWithKey(const MapperTable& table,
                                                               const std::vector<int32_t>& keys,
                                                               const std::vector<int32_t>& values) const {
  std::vector<int32_t> out;
  for (int32_t v : values) {
    int32_t r = 0;
    if (convertWithKey(table, keys, v, r)) out.push_back(r);
  }
  return sortedUnique(std::move(out));
}

bool CDriverSettingsMapper::convertThrough(const MapperTable& first, const MapperTable& second, int32_t value,
                                           int32_t& out) const {
  // The driver column of `first` must use the same numbering as the SDK column of `second`. On the
  // way back the tables swap places, so the value passes through `second` before `first`.
  const MapperTable& a = direction == 0 ? first : second;
  const MapperTable& b = direction == 0 ? second : first;
  int32_t middle = 0;
  if (!convert(a, value, middle)) {
    out = kNoMatch;
    return false;
  }
  return convert(b, middle, out);
}

std::vector<int32_t> getDriverValues(const MapperTable& table) {
  std::vector<int32_t> out;
  out.reserve(table.size());
  for (const auto& entry : table) out.push_back(entry.second);
  return out;
}

}  // namespace orvane::sdk::rendering::driver
