#pragma once
// Splits a large PNG into overlapping tiles for script to process one by one:
// measures it, copies it into the split folder, plans the tiles and creates
// their (empty) files.
#include <string>

namespace orvane::workshelf {

// More tiles than this would flood the split folder with empty files.
inline constexpr long long kMaxSplitTiles = 10000;

// Parameters "width", "height", "overlap" (0 up to a tile's side),
// "aspectflag" (the fit mode, default 1), "oneBlockSize", "path", "isPreview"
// (without effect). Answers
// {"result":"true","splitImageDataList":[...]} or an error text 1002070x.
std::string splitPNG(const std::string& params);

}  // namespace orvane::workshelf
