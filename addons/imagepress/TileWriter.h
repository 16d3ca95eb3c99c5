#pragma once
// Writes a print image to a baseline JPEG file tile by tile: each tile of BGRA
// pixels is copied as RGB into a band one row of tiles high, with margins added
// (the edge row or column repeated) or cut at the image's edges, and each
// finished band goes to the compressor. Memory stays at one band. The file
// appears at its path only once the last tile is written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace imagepress {

// Every number in 64 bits, so that no sum or difference of the script's
// 32-bit values can wrap.
struct Tile {
  std::string path;
  int64_t width = 0, height = 0;    // the image without margins
  int64_t columns = 0, rows = 0;    // tiles across and down
  int64_t column = 0, row = 0;      // this tile
  int64_t tileX = 0;                // image column of the tile's first used column
  int64_t tileWidth = 0, tileHeight = 0;
  int64_t overlapX = 0;             // unused columns at the right end of each row
  int64_t overlapY = 0;             // unused rows at the top
  const uint8_t* pixels = nullptr;  // tileHeight rows of tileWidth B, G, R, A pixels
  size_t pixelBytes = 0;
  int64_t marginTop = 0, marginLeft = 0, marginBottom = 0, marginRight = 0;
  int64_t samplingType = 0;
  int64_t quality = 0;
};

class TileWriter {
 public:
  TileWriter();
  ~TileWriter();
  TileWriter(const TileWriter&) = delete;
  TileWriter& operator=(const TileWriter&) = delete;

  // Prepares for a new image; an image still in progress is dropped first.
  void init();
  // Drops an image in progress; its file never appears.
  void term();
  // Nothing on success, else the failure's message. A failure abandons the
  // image; the next one needs init() again.
  std::optional<std::string> write(const Tile& tile);

 private:
  struct Image;
  // One tile's margins and sizes in its band.
  struct Placement;
  // Where the tile's rows and columns go in the band, and the copy.
  class BandCopy;
  // The steps of one tile, in the order they happen.
  std::optional<std::string> writeTile(const Tile& tile);
  bool argumentsHold(const Tile& t, const Placement& at) const;
  std::optional<std::string> startImage(const Tile& t, const Placement& at);
  void openBand(const Placement& at);
  std::optional<std::string> placeTile(const Tile& t, const BandCopy& copy, const Placement& at);
  std::optional<std::string> writeBand(const Tile& t, const Placement& at, const BandCopy& copy);
  std::optional<std::string> endBand(const Tile& t, const Placement& at);

  bool prepared_ = false;
  std::unique_ptr<Image> image_;
};

}  // namespace imagepress
