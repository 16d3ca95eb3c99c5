// Fuzzes the tile writer with the script's numbers: a grid of small tiles whose
// sizes, positions, overlaps and margins come from the input, each tile's
// buffer exactly as long as it claims (the sanitizer catches a read past it).
// An image either appears whole at its path or leaves nothing there.
// Seeds: addons/imagepress/fuzz/corpus/imagepress_tile_fuzz (scripts/fuzz-seeds).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "addons/imagepress/TileWriter.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  int64_t next(int64_t low, int64_t high) {  // a number in [low, high]
    const int64_t byte = at < size ? data[at++] : 0;
    return low + byte % (high - low + 1);
  }
};

const std::string& folder() {
  static const std::string made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tilewriter-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const std::string path = folder() + "/print.jpg";
  imagepress::Tile base;
  base.path = path;
  base.width = in.next(1, 48), base.height = in.next(1, 48);
  base.columns = in.next(1, 4), base.rows = in.next(1, 4);
  base.marginTop = in.next(-50, 20), base.marginLeft = in.next(-50, 20);
  base.marginBottom = in.next(-50, 20), base.marginRight = in.next(-50, 20);
  base.samplingType = in.next(0, 5);
  base.quality = in.next(1, 100);
  imagepress::TileWriter writer;
  writer.init();
  bool failed = false;
  // A grid as a renderer cuts it, each tile possibly put out of it by a little.
  const int64_t colW = (base.width + base.columns - 1) / base.columns;
  const int64_t rowH = (base.height + base.rows - 1) / base.rows;
  for (int64_t r = 0; r < base.rows && !failed; ++r)
    for (int64_t c = 0; c < base.columns && !failed; ++c) {
      imagepress::Tile t = base;
      t.row = r, t.column = c;
      t.tileX = c * colW;
      t.overlapX = in.next(0, 3), t.overlapY = in.next(0, 3);
      int64_t usedWidth = std::min(colW, base.width - t.tileX), usedHeight = std::min(rowH, base.height - r * rowH);
      size_t shortBy = 0;
      switch (in.next(0, 9)) {
        case 6: t.tileX += in.next(-3, 3); break;
        case 7: usedWidth += in.next(-3, 3); break;
        case 8: usedHeight += in.next(-3, 3); break;
        case 9: shortBy = 1; break;
        default: break;
      }
      t.tileWidth = std::max<int64_t>(usedWidth, 0) + t.overlapX;
      t.tileHeight = std::max<int64_t>(usedHeight, 0) + t.overlapY;
      std::vector<uint8_t> pixels(static_cast<size_t>(t.tileWidth * t.tileHeight * 4), static_cast<uint8_t>(in.next(0, 255)));
      t.pixels = pixels.data(), t.pixelBytes = pixels.size() - std::min(shortBy, pixels.size());
      failed = writer.write(t).has_value();
    }
  const bool exists = std::filesystem::exists(path);
  // Written to its end exactly when no tile failed; never a part of an image.
  if (exists == failed) __builtin_trap();
  std::filesystem::remove(path);
  return 0;
}
