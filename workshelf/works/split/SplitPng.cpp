/*
 * Turns a JSON request into a tile plan: the picture is copied into the split folder, a record is
 * named for each tile, cap_template_resize_separate fills in the rectangles and creates the files,
 * and the result goes back as JSON. The parameters and the picture's size are checked first, so a
 * request refused there leaves the split folder alone.
 */
#include "workshelf/works/split/SplitPng.h"

#include <nlohmann/json.hpp>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/works/split/CapTemplate.h"

namespace orvane::workshelf {
namespace {

// The name after the last separator ("\" or "/") up to its last ".", and
// from that "." on; no extension when the name holds no ".".
void splitName(const std::string& path, std::string& base, std::string& extension) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  base = dot == std::string::npos ? name : name.substr(0, dot);
  extension = dot == std::string::npos ? "" : name.substr(dot);
}

// Rounds up, so 2500 over blocks of 1000 needs 3 tiles. A negative size gives 0 tiles, a grid that
// cap_calc_sprit refuses.
long long tilesToCover(long long size, long long block) { return size < 1 ? 0 : (size + block - 1) / block; }

}  // namespace

std::string splitPNG(const std::string& params) {
  WS_LOG("Workshelf.cpp", 2, "splitPNG Start");
  JsonNode node(params);
  int width = 0, height = 0, overlap = 0, mode = 1, block = 0;
  std::string path;
  bool isPreview = false;
  node.getInt(width, "width");
  node.getInt(height, "height");
  node.getInt(overlap, "overlap");
  node.getInt(mode, "aspectflag");
  node.getInt(block, "oneBlockSize");
  node.getString(path, "path");
  node.getBool(isPreview, "isPreview");
  // An overlap reaches back at most one tile; beyond that tiles would lie
  // outside the picture.
  if (width == 0 || height == 0 || mode > 4 || mode < 0 || block <= 0 || overlap < 0 || overlap > block)
    return makeErrorText(ErrorCode::kSplitPngParameter, "parameter error");
  // The block size sets just the number of tiles; their sides come from the fitted size. A fitted
  // width of 2500 with blocks of 1000 makes columns of 833, 833 and 834, not 1000, 1000 and 500.
  // The product is taken in long long, where two int-sized counts cannot overflow.
  const long long xNum = tilesToCover(width, block), yNum = tilesToCover(height, block);
  if (xNum * yNum > kMaxSplitTiles) return makeErrorText(ErrorCode::kSplitPngParameter, "parameter error");

  int measuredW = 0, measuredH = 0;
  getImageSize(path, measuredW, measuredH);
  if (measuredW == 0 || measuredH == 0) return makeErrorText(ErrorCode::kSplitPngImageSize, "getSize error(" + path + ")");

  std::string base, extension, error;
  splitName(path, base, extension);
  const std::string folder = getSplitPngDirectory();
  // A missing folder is answered with the same text as a file the planner cannot open, so script
  // sees one form of error for both.
  if (folder.empty()) {
    cap_make_error_message("fopen error", CAP_ERR_FOPEN, error);
    return makeErrorText(ErrorCode::kSplitPngResize, "cap_template_resize_separate error(" + error + ")");
  }
  const std::string copy = FileUtil::joinPath(folder, base + "_org" + extension);
  FileUtil::copyTo(path, copy);  // a failed copy shows as the splitter's fopen error

  CapRectPathList records;
  // Rows outside, columns inside: cap_calc_sprit looks a record up at row * xNum + column, so this
  // order must stay. X in the name is the column and Y the row, both from 0; the third tile in the
  // first row of photo.png is photo_X2_Y0.png.
  for (long long i = 0; i < yNum; ++i)
    for (long long j = 0; j < xNum; ++j) {
      auto r = std::make_unique<CapRectPath>();
      r->filepath = FileUtil::joinPath(
          folder, base + "_X" + std::to_string(j) + "_Y" + std::to_string(i) + extension);
      records.push_back(std::move(r));
    }
  WS_LOG("Workshelf.cpp", 2, "width:%d, height::%d, --> file:%s%s orgWidth:%d, orgHeight:%d, xNum:%d, yNum:%d", width,
         height, base.c_str(), extension.c_str(), measuredW, measuredH, int(xNum), int(yNum));

  int fitW = width, fitH = height, code = 0;
  // An exception becomes a nonzero code and leaves through the same error answer.
  try {
    code = cap_template_resize_separate(copy, width, height, int(xNum), int(yNum), mode, overlap, fitW, fitH,
                                        records, error);
  } catch (...) {
    WS_LOG("Workshelf.cpp", 2, "catch exception !!!");
    code = -1;
  }
  if (code != 0) {
    WS_LOG("Workshelf.cpp", 2, "cap_template_resize_separate error(%s)", error.c_str());
    return makeErrorText(ErrorCode::kSplitPngResize, "cap_template_resize_separate error(" + error + ")");
  }

  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < records.size(); ++i) {
    const CapRectPath& r = *records[i];
    // These two give the fitted size that the tiles cover, not the measured size of the source.
    list.push_back({{"orgWidth", fitW},
                    {"orgHeight", fitH},
                    {"x", int(r.x)},
                    {"y", int(r.y)},
                    {"width", int(r.width)},
                    {"height", int(r.height)},
                    {"path", r.filepath}});
    WS_LOG("Workshelf.cpp", 2, "capRectPathList[%d]->x        :%d", int(i), int(r.x));
    WS_LOG("Workshelf.cpp", 2, "capRectPathList[%d]->y        :%d", int(i), int(r.y));
    WS_LOG("Workshelf.cpp", 2, "capRectPathList[%d]->width    :%d", int(i), int(r.width));
    WS_LOG("Workshelf.cpp", 2, "capRectPathList[%d]->height   :%d", int(i), int(r.height));
    WS_LOG("Workshelf.cpp", 2, "capRectPathList[%d]->filepath :%s", int(i), r.filepath.c_str());
  }
  // The result is the text "true", not a JSON boolean. Bytes in a path that are not valid UTF-8
  // are replaced, where the strict handler would throw.
  const std::string answer =
      nlohmann::json{{"splitImageDataList", list}, {"result", "true"}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
  WS_LOG("Workshelf.cpp", 2, "splitPNG END");
  return answer;
}

}  // namespace orvane::workshelf
