// The split of a picture too large for the machine's memory into overlapping
// parts, each written as a BMP file of its own.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/MachineMemory.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/SystemImage.h"

namespace orvane::sdk::rendering::images {

namespace {

constexpr const char* kLogSource = "images/PrintImageSplit.cpp";
// Rows of a part held at once while it is copied into its file.
constexpr uint64_t kBandBytes = 4u << 20;
constexpr bool kRowsInBgr = true;

}  // namespace

int32_t PrintImage::CalculateSplitRects(uint32_t overlap, bool split, float x, float y, float width, float height,
                                        float maxArea, float minSize, float imageWidth, float imageHeight,
                                        std::vector<SplitRect>& rects) {
  const float area = std::ceil(maxArea);
  const float side = std::ceil(minSize);
  // A budget below one pixel would make every strip empty.
  if (!(area >= 1.0f) || !(side >= 1.0f) || !std::isfinite(area)) return util::ARGUMENT_ERROR;
  const float strip = std::floor(area / side);
  const float margin = static_cast<float>(overlap);
  float position[2] = {x, y};
  float size[2] = {width, height};
  const float image[2] = {imageWidth, imageHeight};
  try {
    // Strip after strip until the region is used up (a loop, not a recursion,
    // so that a small budget cannot exhaust the stack).
    while (size[0] > 0 && size[1] > 0) {
      if (area >= size[0] * size[1]) {
        rects.push_back({position[0], position[1], size[0], size[1], size[0], size[1]});
        return 0;
      }
      // A column from the left (across = x) or, for a wide region, a row from
      // the top (across = y); the strip is cut into parts along the other axis.
      const int across = !split || size[0] <= size[1] ? 0 : 1;
      const int along = 1 - across;
      float thickness = std::min(size[across], strip);
      const float length = std::min(size[along], std::ceil(area / thickness));
      const uint32_t count =
          size[along] <= margin ? 1 : static_cast<uint32_t>(std::ceil((size[along] - margin) / length));
      float cropThickness = margin + thickness;
      if (image[across] - position[across] <= cropThickness)
        thickness = cropThickness = image[across] - position[across];
      for (uint32_t i = 0; i < count; ++i) {
        const float at = static_cast<float>(i) * length + position[along];
        float crop = margin + length, core = length;
        if (image[along] - at <= crop) core = crop = image[along] - at;
        if (i + 1 == count) {
          const float rest = size[along] - static_cast<float>(i) * length;
          if (rest + margin <= crop) core = rest, crop = rest + margin;
        }
        float p[2], c[2], k[2];
        p[across] = position[across], p[along] = at;
        c[across] = cropThickness, c[along] = crop;
        k[across] = thickness, k[along] = core;
        rects.push_back({p[0], p[1], c[0], c[1], k[0], k[1]});
      }
      position[across] += thickness;
      size[across] -= thickness;
    }
  } catch (const std::bad_alloc&) {
    return util::MEMORY_ERROR;
  }
  return 0;
}

int32_t PrintImage::GetSplitImageList(const std::string& path, const std::string& partBase, uint64_t memoryThreshold,
                                      uint32_t thresholdBelow, uint32_t thresholdAbove, uint32_t overlap,
                                      std::vector<SplitPart>& parts) {
  uint32_t width = 0, height = 0;
  uint64_t fileSize = 0;
  int32_t code = GetImageSize(path, width, height, fileSize);
  if (code != 0) return code;
  const uint64_t memory = machineMemoryBytes();
  const uint32_t maxArea = memory >= memoryThreshold ? thresholdAbove : thresholdBelow;
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (pixels < maxArea) return 0;
  const float minSize = std::floor(std::sqrt(static_cast<float>(maxArea)));
  std::vector<SplitRect> rects;
  code = CalculateSplitRects(overlap, true, 0, 0, static_cast<float>(width), static_cast<float>(height),
                             static_cast<float>(maxArea), minSize, static_cast<float>(width),
                             static_cast<float>(height), rects);
  if (code != 0) return code;
  KREL_LOG(kDebug, "in_imagePath:%s", path.c_str());
  KREL_LOG(kDebug, "in_image Width :%10d, Height:%10d, --> %10lld Pixel", static_cast<int>(width),
           static_cast<int>(height), static_cast<long long>(pixels));
  KREL_LOG(kDebug, "maxArea    :%10.f", static_cast<double>(maxArea));
  KREL_LOG(kDebug, "minSize    :%10.f", static_cast<double>(minSize));
  KREL_LOG(kDebug, "overlapSize:%10d", static_cast<int>(overlap));
  KREL_LOG(kDebug, "needsVerticalSplit:%s", "true");
  for (size_t i = 0; i < rects.size(); ++i) {
    const SplitRect& r = rects[i];
    KREL_LOG(kDebug, "Split index %3d   x:%5.f, y:%5.f, w:%5.f, h:%5.f, aw:%5.f, ah:%5.f, aw*ah:%10.f Pixel",
             static_cast<int>(i), double(r.x), double(r.y), double(r.cropWidth), double(r.cropHeight),
             double(r.coreWidth), double(r.coreHeight), double(r.coreWidth) * double(r.coreHeight));
  }
  std::vector<std::string> paths;
  code = SplitImage(path, partBase, rects, paths);
  if (code != 0) return code;
  for (size_t i = 0; i < rects.size(); ++i) {
    const SplitRect& r = rects[i];
    parts.push_back({paths[i], static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y),
                     static_cast<uint32_t>(r.cropWidth), static_cast<uint32_t>(r.cropHeight)});
  }
  return 0;
}

int32_t PrintImage::SplitImage(const std::string& path, const std::string& partBase,
                               const std::vector<SplitRect>& rects, std::vector<std::string>& paths) {
  SystemImage image(path);
  if (!image.isOpen()) {
    KREL_LOG(kError, "SplitImage : GetImageSize error(%s)", path.c_str());
    return util::OPEN_FILE_ERROR;
  }
  // Every part is open at once and the photo is decoded once, in bands of whole rows, each
  // band's rows going to the parts they cross: a part's rows arrive in order, as its file
  // takes them.
  struct Part {
    uint32_t x, y, width, height;
    std::unique_ptr<OutputFile> out;
  };
  std::vector<Part> open;
  uint32_t first = UINT32_MAX, end = 0;
  try {
    for (size_t i = 0; i < rects.size(); ++i) {
      const std::string part = partBase + "_part_" + std::to_string(i) + bmpExtension;
      paths.push_back(part);
      const SplitRect& r = rects[i];
      Part p{static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), static_cast<uint32_t>(r.cropWidth),
             static_cast<uint32_t>(r.cropHeight), std::make_unique<OutputFile>(part)};
      // A part reaching past the photo's columns cannot be cut from its rows.
      if (static_cast<uint64_t>(p.x) + p.width > image.width()) {
        KREL_LOG(kError, "GetImageLine : CopyPixels error");
        return util::SYSTEM_ERROR;
      }
      if (!p.out->open()) {
        KREL_LOG(kError, "SplitImage : splitImagePath error(%s)", part.c_str());
        return util::ARGUMENT_ERROR;
      }
      if (p.height == 0) {
        const uint8_t* none = nullptr;
        const int32_t code = CreateBitmap(&none, *p.out, p.width, 0, 0, 0);
        if (code != 0) return code;
      } else {
        first = std::min(first, p.y);
        end = std::max(end, p.y + p.height);
      }
      open.push_back(std::move(p));
    }
    if (first < end) {
      const uint32_t width = image.width();
      const uint64_t rowBytes = static_cast<uint64_t>(width) * 3;
      const uint32_t band =
          static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(end - first, kBandBytes / std::max<uint64_t>(rowBytes, 1))));
      std::vector<uint8_t> pixels;
      try {
        pixels.assign(rowBytes * band, 0);
      } catch (const std::bad_alloc&) {
        KREL_LOG(kError, "SplitImage : in_imagePath(%s) error(%s)", path.c_str(), "pixel buffer error");
        return util::MEMORY_ERROR;
      }
      std::vector<uint8_t*> rows(band);
      for (uint32_t k = 0; k < band; ++k) rows[k] = pixels.data() + k * rowBytes;
      std::vector<const uint8_t*> slice(band);
      for (uint32_t top = first; top < end; top += band) {
        const uint32_t lines = std::min(band, end - top);
        // B, G, R rows as the codecs hand them out and as the parts' files store them.
        int32_t code = image.GetImageLine(rows.data(), 0, top, width, lines, SystemImage::Order::Bgr);
        if (code != 0) return code;
        for (Part& p : open) {
          const uint32_t from = std::max(top, p.y), to = std::min(top + lines, p.y + p.height);
          if (from >= to) continue;
          for (uint32_t y = from; y < to; ++y) slice[y - from] = rows[y - top] + static_cast<uint64_t>(p.x) * 3;
          code = CreateBitmap(slice.data(), *p.out, p.width, p.height, from - p.y, to - from, kRowsInBgr);
          if (code != 0) {
            KREL_LOG(kError, "SplitImage : CreateBitmap error");
            return code;
          }
        }
      }
    }
    for (Part& p : open) {
      const int32_t code = p.out->commit();
      if (code != 0) {
        KREL_LOG(kError, "SplitImage : splitImagePath(%s) error(write error)", p.out->path().c_str());
        return code;
      }
    }
  } catch (const std::exception& e) {
    KREL_LOG(kError, "SplitImage : in_imagePath(%s) error(%s)", path.c_str(), e.what());
    return util::SYSTEM_ERROR;
  }
  return 0;
}

}  // namespace orvane::sdk::rendering::images
