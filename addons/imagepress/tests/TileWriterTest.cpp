/*
 * Checks TileWriter by cutting a computed picture into tiles, writing them and comparing the
 * resulting JPEG with the same picture worked out pixel by pixel. A Grid describes one image;
 * tilesOf turns it into the writer's input and expected gives each output pixel, so both sides
 * derive from the same numbers. The good path is checked twice, by decoding within a tolerance and
 * by comparing bytes with a whole-image encode. The refusal tests spoil one tile and look at the
 * message and the folder. A test reuses one writer for several images, so each image starts with
 * init().
 */
#include "addons/imagepress/TileWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/JpegCodec.h"

namespace imagepress {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

// Smooth, so that the JPEG's error stays small, and never black, the colour
// of the columns and rows a tile carries for its neighbours.
Rgb source(int64_t x, int64_t y) { return {64 + int(x * 2), 64 + int(y * 3), 120}; }

// The cases fill this by position, so the order of the fields matters. A positive margin adds rows
// or columns and a negative one cuts them: width 60 with left -22 and right -5 gives an output 33
// wide.
struct Grid {
  int64_t width, height, columns, rows, overlapX, overlapY;
  int64_t top = 0, left = 0, bottom = 0, right = 0;
  int64_t sampling = 0;
  int64_t gap = 0;  // columns left uncovered at the right of each tile but the last
};

// Rounded up, so the last column takes what is left: 50 pixels in 3 columns give 17, 17 and 16.
int64_t columnWidth(const Grid& g) { return (g.width + g.columns - 1) / g.columns; }

// The image's pixel at (x, y) with its margins: an added margin repeats the
// edge, a cut one drops it, and what no tile covers is white.
Rgb expected(const Grid& g, int64_t x, int64_t y) {
  // Clamping covers both kinds of margin. With left 10, output columns 0 to 10 all map to image
  // column 0; with left -22, output column 0 maps to image column 22.
  const int64_t ix = std::clamp<int64_t>(x - g.left, 0, g.width - 1), iy = std::clamp<int64_t>(y - g.top, 0, g.height - 1);
  const int64_t colW = columnWidth(g);
  // With width 45, 3 columns and gap 4, a tile column is 15 wide, so columns 11 to 14 and 26 to 29
  // are white. The last tile has no gap.
  if (ix / colW < g.columns - 1 && ix % colW >= colW - g.gap) return {255, 255, 255};
  return source(ix, iy);
}

// The tiles of the grid's image, each with black overlap the writer must not use.
struct TileSet {
  // Each tile's pixels point into the buffer of the same index, so the set must outlive the
  // writes. Moving a set keeps the pointers good; a copy's tiles would still point at the first
  // set's buffers.
  std::vector<Tile> tiles;
  std::vector<std::vector<uint8_t>> buffers;
};

// Returns the tiles left to right, then down, which is the order the tests write them in.
TileSet tilesOf(const Grid& g, const std::string& path) {
  TileSet set;
  const int64_t colW = columnWidth(g), rowH = (g.height + g.rows - 1) / g.rows;
  for (int64_t r = 0; r < g.rows; ++r) {
    for (int64_t c = 0; c < g.columns; ++c) {
      Tile t;
      t.path = path;
      t.width = g.width, t.height = g.height, t.columns = g.columns, t.rows = g.rows, t.column = c, t.row = r;
      t.tileX = c * colW;
      const int64_t firstRow = r * rowH;
      // Overlap exists only where there is a neighbour: at the right of all but the last column,
      // and on top of all but the first row.
      t.overlapX = c + 1 < g.columns ? g.overlapX : 0;
      t.overlapY = r > 0 ? g.overlapY : 0;
      // For width 50, 3 columns, overlap 4 and no gap, the tiles are 21, 21 and 16 wide. The gap
      // shortens the used part, while tileX stays on the full column grid.
      t.tileWidth = std::min(colW, g.width - t.tileX) - (c + 1 < g.columns ? g.gap : 0) + t.overlapX;
      t.tileHeight = std::min(rowH, g.height - firstRow) + t.overlapY;
      t.marginTop = g.top, t.marginLeft = g.left, t.marginBottom = g.bottom, t.marginRight = g.right;
      t.samplingType = g.sampling;
      t.quality = 95;
      // The zeros that the loop below leaves in the overlap are the black that would show up in
      // the comparison if the writer used it.
      std::vector<uint8_t> pixels(t.tileWidth * t.tileHeight * 4, 0);
      for (int64_t y = t.overlapY; y < t.tileHeight; ++y)
        for (int64_t x = 0; x < t.tileWidth - t.overlapX; ++x) {
          const Rgb p = source(t.tileX + x, firstRow + y - t.overlapY);
          uint8_t* o = &pixels[(y * t.tileWidth + x) * 4];
          // Stored as B, G, R, A. The alpha is about half, so a writer that blended with it would
          // miss the expected colours.
          o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 0x7F;
        }
      set.buffers.push_back(std::move(pixels));
      set.tiles.push_back(t);
    }
  }
  // Pointers are taken after both lists are complete, so no later growth can affect them. The byte
  // count is exact, which lets a test make a buffer short by taking off one byte.
  for (size_t i = 0; i < set.tiles.size(); ++i) {
    set.tiles[i].pixels = set.buffers[i].data();
    set.tiles[i].pixelBytes = set.buffers[i].size();
  }
  return set;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The grid's whole image encoded row by row in one go, with the writer's settings.
std::string plainEncode(const Grid& g, std::pair<int, int> sampling, int quality) {
  const int64_t W = g.width + g.left + g.right, H = g.height + g.top + g.bottom;
  // Declared before the encoder so that it outlives it, since the encoder's sink holds a reference
  // to it. A failed encode returns the empty text, which cannot equal a file that has just been
  // decoded.
  std::string bytes;
  platform::imaging::JpegWriter jpeg;
  const bool started = jpeg.start(
      [&bytes](const uint8_t* data, size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      uint32_t(W), uint32_t(H), sampling.first, sampling.second, quality);
  if (!started) return {};
  std::vector<uint8_t> row(W * 3);
  for (int64_t y = 0; y < H; ++y) {
    for (int64_t x = 0; x < W; ++x) {
      const Rgb p = expected(g, x, y);
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = uint8_t(p[k]);
    }
    if (!jpeg.writeRow(row.data())) return {};
  }
  return jpeg.finish() ? bytes : std::string();
}

// Luminance sampling (h, v) from the baseline frame header.
std::pair<int, int> lumaSampling(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // FF C0 marks the baseline frame header. The first component's factors sit 11 bytes on: marker
  // 2, length 2, precision 1, height 2, width 2, component count 1 and component id 1. A byte of
  // 0x21 gives {2, 1}; a missing header gives {0, 0}, which no case expects.
  const size_t sof = bytes.find("\xFF\xC0");
  if (sof == std::string::npos) return {0, 0};
  const auto factors = static_cast<uint8_t>(bytes[sof + 11]);
  return {factors >> 4, factors & 15};
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own and a writer on which init() has not been called.
class TileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X characters, so it needs a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "tilewriter-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    target = (folder / "print.jpg").string();
  }
  void TearDown() override { fs::remove_all(folder); }
  // The folder holds nothing: no final file and no temporary one.
  bool folderEmpty() const { return fs::is_empty(folder); }

  fs::path folder;
  std::string target;
  TileWriter writer;
};

TEST_F(TileWriterTest, TilesBecomeTheImageWithItsMarginsAddedOrCut) {
  struct Case {
    const char* name;
    Grid grid;
    std::pair<int, int> sampling;
    int tolerance = 12;  // more beside the sharp edges of white gaps
  };
  const Case cases[] = {
      {"one tile", {40, 30, 1, 1, 0, 0}, {1, 1}},
      {"grid with added margins", {50, 37, 3, 2, 4, 3, 5, 10, 2, 3, 3}, {2, 2}},
      {"crops reaching past the first row and column", {60, 45, 3, 3, 5, 4, -18, -22, -4, -5, 2}, {2, 1}},
      {"crops inside the edge tiles", {33, 29, 2, 2, 1, 2, -3, -2, -6, -7, 4}, {4, 1}},
      {"unknown sampling", {20, 20, 2, 1, 3, 0, 0, 0, 0, 0, 5}, {1, 1}},
      {"tiles leaving columns uncovered", {45, 26, 3, 2, 2, 3, 3, 0, 4, 5, 3, 4}, {2, 2}, 24},
      {"one column of tiles with margins", {37, 60, 1, 3, 0, 2, 6, 3, 5, 4, 3}, {2, 2}},
      // One tile wide, libjpeg reads the tiles' own rows: odd widths, one row, crops.
      {"one row of odd width", {41, 1, 1, 1, 0, 0}, {1, 1}},
      {"one column cropped on every side", {39, 21, 1, 2, 0, 3, -2, -5, -1, -4, 3}, {2, 2}},
      {"one pixel wide", {1, 17, 1, 3, 0, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid& g = c.grid;
    TileSet set = tilesOf(g, target);
    writer.init();
    for (const Tile& t : set.tiles) {
      const auto failure = writer.write(t);
      ASSERT_FALSE(failure) << *failure << " at tile " << t.column << "," << t.row;
    }
    const int64_t W = g.width + g.left + g.right, H = g.height + g.top + g.bottom;
    platform::imaging::JpegReader reader;
    ASSERT_TRUE(reader.open(target));
    ASSERT_EQ(reader.readHeader(), platform::imaging::JpegReader::Header::Ok);
    ASSERT_EQ(reader.width(), W);
    ASSERT_EQ(reader.height(), H);
    ASSERT_TRUE(reader.start(platform::imaging::JpegReader::Output::Rgb));
    std::vector<uint8_t> row(W * 3);
    int worst = 0;
    for (int64_t y = 0; y < H; ++y) {
      ASSERT_TRUE(reader.readRow(row.data()));
      for (int64_t x = 0; x < W; ++x) {
        const Rgb want = expected(g, x, y);
        // One worst difference is kept for the whole image, so a bad case reports a single number
        // and not a failure for each pixel.
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(row[x * 3 + k] - want[k]));
      }
    }
    EXPECT_LE(worst, c.tolerance);
    reader.close();
    EXPECT_EQ(lumaSampling(target), c.sampling);
    // Byte for byte the file of a plain encode of the whole image.
    EXPECT_TRUE(contents(target) == plainEncode(g, c.sampling, 95));
    // With the final file gone, an empty folder shows that no temporary file was left beside it.
    fs::remove(target);
    EXPECT_TRUE(folderEmpty());
  }
}

TEST_F(TileWriterTest, RefusedTilesAbandonTheImageAndLeaveNoFile) {
  struct Case {
    const char* name;
    size_t failingTile;  // the tiles before it are written
    void (*spoil)(Tile&);
    std::string message;
  };
  const std::string invalid = "Invalid argument.";
  const std::string shortBuffer = "Error: the pixel buffer is shorter than tileWidth x tileHeight x 4 bytes.";
  const Case cases[] = {
      {"buffer one byte short", 2, [](Tile& t) { --t.pixelBytes; }, shortBuffer},
      {"sizes whose product wraps", 0,
       [](Tile& t) {
         // The true size is about 2^66 bytes. Wrapped to a signed 64-bit number it would be
         // negative, and a tiny buffer would seem long enough. The overlaps leave 10 by 10 used
         // pixels, so the shortage of the buffer is what gets reported.
         t.tileWidth = t.tileHeight = 4294967295;
         t.overlapX = t.tileWidth - 10, t.overlapY = t.tileHeight - 10;
       },
       shortBuffer},
      {"overlap larger than the tile", 1, [](Tile& t) { t.overlapX = t.tileWidth + 1; }, invalid},
      {"image wider than a JPEG can be", 0, [](Tile& t) { t.marginRight = 65501 - t.width; }, invalid},
      {"column outside the grid", 1, [](Tile& t) { t.column = t.columns; }, invalid},
      {"band height differing from the open band", 3, [](Tile& t) { --t.tileHeight; }, invalid},
      {"tile after the first row's start out of order", 0, [](Tile& t) { t.column = 1; }, invalid},
      {"32-bit wrap of a row index", 0, [](Tile& t) { t.tileX = 4294967295; }, invalid},
      {"quality above libjpeg's scale", 0, [](Tile& t) { t.quality = 1000; }, invalid},
      {"quality 0", 0, [](Tile& t) { t.quality = 0; }, invalid},
      {"quality changed on a later tile", 2, [](Tile& t) { t.quality = 101; }, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The four tiles are numbered 0 and 1 in the upper row, 2 and 3 in the lower. Tile 3 therefore
    // meets a band that tile 2 has opened, and tile 2 starts a new band.
    TileSet set = tilesOf({30, 20, 2, 2, 2, 2}, target);
    writer.init();
    for (size_t i = 0; i < c.failingTile; ++i) ASSERT_FALSE(writer.write(set.tiles[i]));
    // A copy is spoilt, so the last tile sent below is still sound. When tile 3 is the failing
    // one, that is the very tile the image was waiting for, and its refusal shows that the image
    // was abandoned.
    Tile bad = set.tiles[c.failingTile];
    c.spoil(bad);
    EXPECT_EQ(writer.write(bad), c.message);
    EXPECT_TRUE(folderEmpty());
    // Abandoned: the rest of the image is refused until the next init.
    EXPECT_TRUE(writer.write(set.tiles.back()));
    EXPECT_TRUE(folderEmpty());
  }
}

TEST_F(TileWriterTest, TheWriterMustBePreparedAndTheFolderWritable) {
  TileSet set = tilesOf({8, 8, 1, 1, 0, 0}, target);
  EXPECT_EQ(writer.write(set.tiles[0]), "Error: imagepressInit has not been called for this image.");
  // The tile is sound apart from its path, whose parent folder does not exist. The empty folder
  // afterwards shows that the writer did not create that parent either.
  set.tiles[0].path = (folder / "missing" / "print.jpg").string();
  writer.init();
  EXPECT_EQ(writer.write(set.tiles[0]), "Invalid file " + set.tiles[0].path + ".");
  EXPECT_TRUE(folderEmpty());
}

TEST_F(TileWriterTest, APreparedImageDroppedMidwayLeavesNothing) {
  TileSet set = tilesOf({30, 20, 2, 2, 2, 2}, target);
  writer.init();
  ASSERT_FALSE(writer.write(set.tiles[0]));
  EXPECT_FALSE(folderEmpty());  // the temporary file
  writer.init();                // a new image drops the old one
  EXPECT_TRUE(folderEmpty());
  // The same tiles start again from the first one at the same path, so nothing of the dropped
  // image may count towards the new one.
  for (const Tile& t : set.tiles) ASSERT_FALSE(writer.write(t));
  EXPECT_TRUE(fs::exists(target));
  // The largest width a JPEG holds is accepted.
  TileSet wide = tilesOf({65500, 1, 1, 1, 0, 0}, target);
  writer.init();
  EXPECT_FALSE(writer.write(wide.tiles[0]));
}

}  // namespace
}  // namespace imagepress
