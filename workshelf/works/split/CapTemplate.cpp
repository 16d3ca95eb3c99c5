/*
 * Plans how an image is fitted into a requested size and cut into a grid, and creates an empty
 * file for each tile; no pixels are scaled here. cap_template_resize_separate drives the rest: it
 * measures the source, has cap_calc_fit_size lower the target to what the fitted image fills, and
 * passes that target to cap_calc_sprit, which writes the rectangles. The caller supplies the
 * records in row order, already holding their file paths.
 */
#include "workshelf/works/split/CapTemplate.h"

#include <algorithm>
#include <filesystem>

#include "workshelf/base/FileUtil.h"

namespace orvane::workshelf {

int cap_make_error_message(const std::string& message, int code, std::string& out) {
  out = "..\\common\\WorkshelfCore\\CAP_TEMPLATE.cpp86 errorCode:" + std::to_string(code) + " message:" + message;
  return code;
}

std::FILE* cap_fopen_utf8(const std::string& path, const char* mode) {
  if (path.empty() || mode == nullptr) return nullptr;
  // Linux opens a folder for reading; the source must be a file.
  std::error_code ec;
  // Modes that start with 'r' are the ones checked, because a file opened for writing need not
  // exist yet.
  if (mode[0] == 'r' && !std::filesystem::is_regular_file(path, ec)) return nullptr;
  return std::fopen(path.c_str(), mode);
}

void cap_calc_fit_size(int sourceWidth, int sourceHeight, int& targetWidth, int& targetHeight, int mode,
                       int& outWidth, int& outHeight) {
  // Without a size on either side there is nothing to scale by.
  if (mode < 0 || mode > 4 || targetWidth == 0 || targetHeight == 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    outWidth = targetWidth;
    outHeight = targetHeight;
    return;
  }
  // Source over target, so a ratio above 1 shrinks: 4000x3000 into 1000x1000 gives rw 4 and rh 3.
  // Mode 1 takes 4 for both sides and yields 1000x750, mode 2 takes 3 and yields 1333x1000.
  double rh = double(sourceHeight) / targetHeight;
  double rw = double(sourceWidth) / targetWidth;
  // Negative targets give negative ratios, where the larger magnitude is the smaller number, so
  // min and max trade places.
  const bool bothNegative = rh < 0 && rw < 0;
  switch (mode) {
    case 1: rh = rw = bothNegative ? std::min(rh, rw) : std::max(rh, rw); break;
    case 2: rh = rw = bothNegative ? std::max(rh, rw) : std::min(rh, rw); break;
    case 3: rw = rh; break;
    case 4: rh = rw; break;
    default: break;
  }
  // Cut toward zero, held inside the integer range.
  const auto cut = [](double v) { return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)); };
  outWidth = cut(sourceWidth / rw);
  outHeight = cut(sourceHeight / rh);
  // The target is lowered, never raised: in the example above mode 1 brings its height down to
  // 750, while mode 2 leaves it at 1000x1000.
  if (outWidth < targetWidth) targetWidth = outWidth;
  if (outHeight < targetHeight) targetHeight = outHeight;
}

int cap_calc_sprit(int width, int height, int xNum, int yNum, CapRectPathList& records, int overlap) {
  // A side shorter than its tile count would give tiles of side 0.
  if (width < xNum || height < yNum || xNum <= 0 || yNum <= 0) return CAP_ERR_GRID;
  if (records.size() < size_t(xNum) * size_t(yNum)) return CAP_ERR_GRID;
  const int tileW = width / xNum, tileH = height / yNum;
  // The fitted tiles may be smaller than the nominal side the overlap was
  // checked against; an overlap past a whole tile would leave the picture.
  if (overlap < 0 || (xNum > 1 && overlap > tileW) || (yNum > 1 && overlap > tileH)) return CAP_ERR_GRID;
  int top = 0, previousTopOverlap = 0;
  for (int i = 0; i < yNum; ++i) {
    // The last row and column take the remainder of the division. With width 1000, 3 columns and
    // overlap 10, the tiles start at 0, 323 and 656 and are 333, 343 and 344 wide, ending exactly
    // at 1000.
    const int rowH = i == yNum - 1 ? height - tileH * i : tileH;
    const int f = i > 0 && top >= previousTopOverlap ? overlap : 0;
    int left = 0, previousLeftOverlap = 0;
    for (int k = 0; k < xNum; ++k) {
      const int colW = k == xNum - 1 ? width - tileW * k : tileW;
      const int e = k > 0 && left >= previousLeftOverlap ? overlap : 0;
      CapRectPath& r = *records[size_t(i) * size_t(xNum) + size_t(k)];
      r.x = float(left - e);
      r.y = float(top - f);
      r.width = float(colW + e);
      r.height = float(rowH + f);
      r.orgWidth = float(width);
      r.orgHeight = float(height);
      previousLeftOverlap = e;
      left += colW;
    }
    previousTopOverlap = f;
    top += rowH;
  }
  return CAP_OK;
}

int cap_template_resize_separate(const std::string& source, int width, int height, int xNum, int yNum,
                                 int mode, int overlap, int& outWidth, int& outHeight, CapRectPathList& records,
                                 std::string& error) {
  if (mode < 0 || mode > 4) return CAP_ERR_FIT_MODE;
  // The handle proves that the source can be opened; nothing is read through it.
  std::FILE* in = cap_fopen_utf8(source, "rb");
  if (!in) return cap_make_error_message("fopen error", CAP_ERR_FOPEN, error);
  int sourceW = 0, sourceH = 0;
  getImageSize(source, sourceW, sourceH);
  int targetW = width, targetH = height, fitW = 0, fitH = 0;
  cap_calc_fit_size(sourceW, sourceH, targetW, targetH, mode, fitW, fitH);
  if (cap_calc_sprit(targetW, targetH, xNum, yNum, records, overlap) != CAP_OK) {
    std::fclose(in);
    return cap_make_error_message("cap_calc_sprit error", CAP_ERR_SPRIT, error);
  }
  for (size_t i = 0; i < size_t(xNum) * size_t(yNum); ++i) {
    std::FILE* tile = cap_fopen_utf8(records[i]->filepath, "wb");
    if (!tile) {
      std::fclose(in);
      return cap_make_error_message("fopen error", CAP_ERR_FOPEN, error);
    }
    std::fclose(tile);
  }
  std::fclose(in);
  outWidth = targetW;
  outHeight = targetH;
  return CAP_OK;
}

}  // namespace orvane::workshelf
