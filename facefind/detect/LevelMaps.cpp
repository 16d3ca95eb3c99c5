#include "facefind/detect/LevelMaps.h"

#include <array>

namespace facefind {

namespace {

// 1 where neighbour - centre > 0, indexed by the difference + 255.
constexpr std::array<uint8_t, 511> kBrighter = [] {
  std::array<uint8_t, 511> t{};
  for (int d = -255; d <= 255; ++d) t[d + 255] = d > 0;
  return t;
}();

template <class T, class Pixel>
void Integrate(int w, int h, std::vector<int32_t>& integral, Pixel pixel) {
  const int pitch = w + 1;
  integral.assign(static_cast<size_t>(pitch) * (h + 1), 0);
  for (int y = 0; y < h; ++y) {
    int32_t run = 0;
    const int32_t* above = integral.data() + static_cast<size_t>(y) * pitch;
    int32_t* row = integral.data() + static_cast<size_t>(y + 1) * pitch;
    for (int x = 0; x < w; ++x) {
      run += static_cast<T>(pixel(x, y));
      row[x + 1] = above[x + 1] + run;
    }
  }
}

}  // namespace

void FdPatternMap(const FdGreyImage& level, std::vector<uint8_t>& map, int r) {
  const int w = level.width, h = level.height, pitch = w + 1;
  map.assign(static_cast<size_t>(pitch) * (h + 1), 0);
  for (int y = 0; y + 2 * r < h; ++y) {
    const uint8_t* top = level.Row(y);
    const uint8_t* mid = level.Row(y + r);
    const uint8_t* bot = level.Row(y + 2 * r);
    uint8_t* out = map.data() + static_cast<size_t>(y) * pitch;
    for (int x = 0; x + 2 * r < w; ++x) {
      const int c = mid[x + r] - 255;
      out[x] = static_cast<uint8_t>(kBrighter[mid[x] - c] << 7 | kBrighter[bot[x] - c] << 6 |
                                    kBrighter[bot[x + r] - c] << 5 | kBrighter[bot[x + 2 * r] - c] << 4 |
                                    kBrighter[mid[x + 2 * r] - c] << 3 | kBrighter[top[x + 2 * r] - c] << 2 |
                                    kBrighter[top[x + r] - c] << 1 | kBrighter[top[x] - c]);
    }
  }
}

void FdIntegralImage(const FdGreyImage& level, std::vector<int32_t>& integral) {
  Integrate<int32_t>(level.width, level.height, integral, [&](int x, int y) { return level.Row(y)[x]; });
}

void FdEdgeIntegral(const FdGreyImage& level, std::vector<int32_t>& integral) {
  const int w = level.width, h = level.height;
  Integrate<int32_t>(w, h, integral, [&](int x, int y) {
    if (x < 1 || y < 1 || x > w - 2 || y > h - 2) return 0;
    const int dx = level.Row(y)[x + 1] - level.Row(y)[x - 1];
    const int dy = level.Row(y + 1)[x] - level.Row(y - 1)[x];
    return dx * dx + dy * dy >= 500 ? 1 : 0;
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
