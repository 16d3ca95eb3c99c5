// Fuzzes the tile writer with what the add-on lets through from a script: the
// path aside, every number anywhere in the range the add-on accepts (sizes,
// positions and overlaps 0 to 2^32 - 1, margins, sampling and quality any
// 32-bit value), tile after tile of one image, each tile's buffer exactly as
// long as the input says. The writer must refuse or write, never crash, run
// out of memory or leave part of an image at its path. The band of a row of
// tiles is held whole by design (the image's width by the tile's height with
// its margins, 3 bytes a pixel), so a tile whose band could pass kBandBytes
// ends the input: a run would otherwise stop at libFuzzer's allocation limit
// on a band a script may ask for by design.
// An input is a list of tiles: 11 unsigned and 6 signed 32-bit little-endian
// numbers in the add-on's argument order, a 16-bit pixel byte count and a
// pixel byte value. Seeds: addons/imagepress/fuzz/corpus/TileArgumentsFuzz.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "addons/imagepress/TileWriter.h"
#include "platform/fuzz/FuzzFiles.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool has(size_t n) const { return size - at >= n; }
  uint64_t take(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t{data[at++]} << (8 * i);
    return v;
  }
};

constexpr size_t kTileBytes = 17 * 4 + 2 + 1;
constexpr int64_t kBandBytes = int64_t{256} << 20;

int64_t positive(int64_t v) { return v > 0 ? v : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (fuzzfiles::runFolder("tile-arguments-fuzz") / "print.jpg").string();
  Input in{data, size};
  imagepress::TileWriter writer;
  writer.init();
  bool failed = false;
  while (!failed && in.has(kTileBytes)) {
    imagepress::Tile t;
    t.path = path;
    int64_t* unsignedFields[] = {&t.width, &t.height, &t.columns,   &t.rows,       &t.column,  &t.row,
                                 &t.tileX, &t.tileWidth, &t.tileHeight, &t.overlapX, &t.overlapY};
    for (int64_t* field : unsignedFields) *field = static_cast<int64_t>(in.take(4));
    int64_t* signedFields[] = {&t.marginTop, &t.marginLeft, &t.marginBottom, &t.marginRight, &t.samplingType,
                               &t.quality};
    for (int64_t* field : signedFields) *field = static_cast<int32_t>(static_cast<uint32_t>(in.take(4)));
    const int64_t bandWidth = t.width + positive(t.marginLeft) + positive(t.marginRight);
    const int64_t bandHeight = t.tileHeight + positive(t.marginTop) + positive(t.marginBottom);
    if (bandHeight > 0 && bandWidth > kBandBytes / 3 / bandHeight) break;
    std::vector<uint8_t> pixels(in.take(2), static_cast<uint8_t>(in.take(1)));
    t.pixels = pixels.data();
    t.pixelBytes = pixels.size();
    failed = writer.write(t).has_value();
    std::error_code ec;
    // A failed tile leaves nothing at the path; a finished image is taken away.
    if (std::filesystem::exists(path, ec)) {
      if (failed) __builtin_trap();
      std::filesystem::remove(path, ec);
    }
  }
  return 0;
}
