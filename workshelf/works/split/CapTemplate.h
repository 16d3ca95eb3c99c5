#pragma once
// The tile planner: fits an image into a requested size and cuts the fitted
// size into a grid of tiles that overlap their upper and left neighbours.
// Plain functions with integer return codes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvane::workshelf {

inline constexpr int CAP_OK = 0;
inline constexpr int CAP_ERR_GRID = 1004;       // the grid does not fit
inline constexpr int CAP_ERR_SPRIT = 1005;      // "cap_calc_sprit error"
inline constexpr int CAP_ERR_FIT_MODE = 2007;   // fit mode above 4
inline constexpr int CAP_ERR_FOPEN = 2011;      // "fopen error"

struct CapRectPath {
  float x = 0, y = 0;
  float width = 0, height = 0;
  float orgWidth = 0, orgHeight = 0;  // the whole fitted image
  std::string filepath;
};
// Row by row: every tile of row 0 from left to right, then row 1, ...
using CapRectPathList = std::vector<std::unique_ptr<CapRectPath>>;

int cap_template_resize_separate(const std::string& source, int width, int height, int xNum, int yNum,
                                 int mode, int overlap, int& outWidth, int& outHeight, CapRectPathList& records,
                                 std::string& error);
// Mode 0 stretches to the target, 1 fits inside it keeping the aspect, 2
// covers it, 3 and 4 scale by the height or the width alone.
void cap_calc_fit_size(int sourceWidth, int sourceHeight, int& targetWidth, int& targetHeight, int mode,
                       int& outWidth, int& outHeight);
int cap_calc_sprit(int width, int height, int xNum, int yNum, CapRectPathList& records, int overlap);
// nullptr when the file cannot be opened; an empty path opens nothing.
std::FILE* cap_fopen_utf8(const std::string& path, const char* mode);
int cap_make_error_message(const std::string& message, int code, std::string& out);

}  // namespace orvane::workshelf
