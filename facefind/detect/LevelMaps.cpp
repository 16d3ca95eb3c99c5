/*
 * Prepares the lookup tables that let a window be judged with a few reads per feature.
 * FdBuildLevelMaps fills two maps of neighbour comparisons and two integral images from one grey
 * level. All four share the pitch width + 1 and the same number of cells, so a single offset
 * addresses the same position in each. The vectors are refilled for every level and keep their
 * storage.
 */
#include "facefind/detect/LevelMaps.h"

#include <cstring>

namespace facefind {

namespace {

// Integral of one byte per pixel, the bytes of each row from fill(y, row).
template <class Fill>
void Integrate(int w, int h, std::vector<int32_t>& integral, Fill fill) {
  const int pitch = w + 1;
  // The zero row and column let a box sum be taken at the image edge without a special case.
  // assign also clears what an earlier level left.
  integral.assign(static_cast<size_t>(pitch) * (h + 1), 0);
  std::vector<uint8_t> bytes(w);
  for (int y = 0; y < h; ++y) {
    fill(y, bytes.data());
    int32_t run = 0;
    const int32_t* above = integral.data() + static_cast<size_t>(y) * pitch;
    int32_t* row = integral.data() + static_cast<size_t>(y + 1) * pitch;
    for (int x = 0; x < w; ++x) {
      run += bytes[x];
      // The sum of everything above and left of cell (x + 1, y + 1), so four reads give any box.
      row[x + 1] = above[x + 1] + run;
    }
  }
}

}  // namespace

void FdPatternMap(const FdGreyImage& level, std::vector<uint8_t>& map, int r) {
  const int w = level.width, h = level.height, pitch = w + 1;
  map.assign(static_cast<size_t>(pitch) * (h + 1), 0);
  // Codes sit at the top-left of their neighbourhood, so the last 2r columns and rows have none
  // and stay 0, as does the whole map of a level that is too small.
  for (int y = 0; y + 2 * r < h; ++y) {
    const uint8_t* top = level.Row(y);
    const uint8_t* mid = level.Row(y + r);
    const uint8_t* bot = level.Row(y + 2 * r);
    uint8_t* out = map.data() + static_cast<size_t>(y) * pitch;
    // One pass per row with plain compares, which the vectoriser turns into byte lanes.
    for (int x = 0; x + 2 * r < w; ++x) {
      const uint8_t c = mid[x + r];
      out[x] = static_cast<uint8_t>((mid[x] > c) << 7 | (bot[x] > c) << 6 | (bot[x + r] > c) << 5 |
                                    (bot[x + 2 * r] > c) << 4 | (mid[x + 2 * r] > c) << 3 | (top[x + 2 * r] > c) << 2 |
                                    (top[x + r] > c) << 1 | (top[x] > c));
    }
  }
}

void FdIntegralImage(const FdGreyImage& level, std::vector<int32_t>& integral) {
  Integrate(level.width, level.height, integral,
            [&](int y, uint8_t* row) { std::memcpy(row, level.Row(y), level.width); });
}

void FdEdgeIntegral(const FdGreyImage& level, std::vector<int32_t>& integral) {
  const int w = level.width, h = level.height;
  Integrate(w, h, integral, [&](int y, uint8_t* edge) {
    // The buffer is reused from row to row. Border pixels lack a neighbour and count as no edge.
    std::memset(edge, 0, w);
    if (y < 1 || y > h - 2) return;
    const uint8_t *above = level.Row(y - 1), *row = level.Row(y), *below = level.Row(y + 1);
    for (int x = 1; x < w - 1; ++x) {
      const int dx = row[x + 1] - row[x - 1];
      const int dy = below[x] - above[x];
      // Stored as 0 or 1, so the integral counts edge pixels: differences of 20 and 10 give
      // exactly 500 and count, 20 and 9 do not.
      edge[x] = dx * dx + dy * dy >= 500;
    }
  });
}

void FdBuildLevelMaps(const FdGreyImage& level, FdLevelMaps& maps) {
  maps.width = level.width;
  maps.height = level.height;
  maps.pitch = level.width + 1;
  FdPatternMap(level, maps.pattern1, 1);
  FdPatternMap(level, maps.pattern2, 2);
  FdIntegralImage(level, maps.grey);
  FdEdgeIntegral(level, maps.edge);
}

}  // namespace facefind
