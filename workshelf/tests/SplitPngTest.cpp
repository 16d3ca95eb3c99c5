/*
 * Checks how a PNG is copied into a cache folder and divided into a grid of overlapping tiles,
 * from the JSON request to the JSON answer. The tests write only a PNG header, because the tile
 * files are created empty and the answer carries the geometry. The fixture points the home and
 * cache variables at a temporary folder before each test, so the tiles land where splitFolder
 * looks for them. The last two tests call the fitting and grid functions directly, without any
 * files.
 */
#include "workshelf/works/split/SplitPng.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "workshelf/works/split/CapTemplate.h"

using namespace orvane::workshelf;
namespace fs = std::filesystem;

namespace {

// The signature and header chunk are all the splitter reads of a PNG.
void writePngHeader(const fs::path& p, uint32_t w, uint32_t h) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the leading zero bytes, at which a plain C string would end.
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores sizes with the high byte first: 2000 becomes 00 00 07 D0.
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char((v >> shift) & 0xFF));
  // The last four zeros fill the place of the chunk's checksum, so this header suits only a reader
  // that does not verify it.
  bytes += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  spit(p, bytes);
}

class SplitPng : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", root.str().c_str(), 1);
    setenv("XDG_CACHE_HOME", root.str("cache").c_str(), 1);
  }
  // Must match the folder that splitPNG derives from XDG_CACHE_HOME, since the tests look for
  // tiles and the copy here.
  fs::path splitFolder() const { return root.path() / "cache" / "Temp" / "pova" / "decodedImages" / "splitPNG"; }
  std::string params(const std::string& path, int w, int h, int block, int overlap, int mode = 1) const {
    return nlohmann::json{{"width", w}, {"height", h}, {"oneBlockSize", block}, {"overlap", overlap},
                          {"aspectflag", mode}, {"path", path}, {"isPreview", true}}
        .dump();
  }
  TempDir root;
};

}  // namespace

TEST_F(SplitPng, CutsTheFittedImageIntoOverlappingTiles) {
  const fs::path source = root.path() / "in" / "photo.png";
  writePngHeader(source, 2000, 1000);
  const auto answer = nlohmann::json::parse(splitPNG(params(source.string(), 1000, 500, 400, 10)));
  ASSERT_EQ(answer["result"], "true") << answer.dump();
  const auto& list = answer["splitImageDataList"];
  ASSERT_EQ(list.size(), 6u);
  // The grid is 3 x 2, from 1000 / 400 and 500 / 400 rounded up. A tile is 1000 / 3 = 333 wide;
  // each later one starts 10 earlier, so x is 333 - 10 = 323 and 666 - 10 = 656. The last column
  // takes the rounding remainder: 1000 - 656 = 344. Rows work alike: 250 - 10 = 240, and 500 - 240
  // = 260.
  const int xs[] = {0, 323, 656}, widths[] = {333, 343, 344}, ys[] = {0, 240}, heights[] = {250, 260};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      // The list runs row by row, with the column changing fastest.
      const auto& t = list[size_t(row * 3 + col)];
      EXPECT_EQ(t["x"], xs[col]);
      EXPECT_EQ(t["width"], widths[col]);
      EXPECT_EQ(t["y"], ys[row]);
      EXPECT_EQ(t["height"], heights[row]);
      EXPECT_EQ(t["orgWidth"], 1000);
      EXPECT_EQ(t["orgHeight"], 500);
      const fs::path tile = splitFolder() / ("photo_X" + std::to_string(col) + "_Y" + std::to_string(row) + ".png");
      EXPECT_EQ(t["path"], tile.string());
      EXPECT_TRUE(fs::exists(tile));
      EXPECT_EQ(fs::file_size(tile), 0u);
    }
  EXPECT_EQ(slurp(splitFolder() / "photo_org.png"), slurp(source));
}

TEST_F(SplitPng, TilesComeFromTheRequestedSizeAndCutTheFittedOne) {
  const fs::path source = root.path() / "square.png";
  writePngHeader(source, 1000, 1000);
  const auto answer = nlohmann::json::parse(splitPNG(params(source.string(), 1000, 500, 400, 0)));
  const auto& list = answer["splitImageDataList"];
  // The square fits into 1000 x 500 as 500 x 500, but the grid still comes from the requested
  // size: 3 x 2 tiles. Counted from the fitted size it would be 2 x 2.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]["width"], 166);
  EXPECT_EQ(list[1]["width"], 166);
  // 500 / 3 is 166, and the last column takes the 2 pixels left over.
  EXPECT_EQ(list[2]["width"], 168);
  EXPECT_EQ(list[0]["orgWidth"], 500);
  // One column when the block is wider than the image.
  const auto one = nlohmann::json::parse(splitPNG(params(source.string(), 300, 300, 400, 5)));
  EXPECT_EQ(one["splitImageDataList"].size(), 1u);
}

TEST_F(SplitPng, NamesTakeTheBaseAfterEitherSeparator) {
  struct Case { std::string name; std::string tile; };
  // Only the last extension is cut off and put back after the tile suffix, so a.b.png keeps its
  // inner dot. In the third name the dot lies before the backslash and belongs to the dropped
  // part, so the tile gets no extension.
  for (const Case& c : {Case{"noext", "noext_X0_Y0"}, {"a.b.png", "a.b_X0_Y0.png"}, {"x.d\\in", "in_X0_Y0"}}) {
    // A name holding a backslash is cut there as well.
    const std::string path = (root.path() / c.name).string();
    writePngHeader(path, 800, 600);
    const auto answer = nlohmann::json::parse(splitPNG(params(path, 800, 600, 1000, 0)));
    ASSERT_EQ(answer["result"], "true") << path;
    EXPECT_EQ(answer["splitImageDataList"][0]["path"], (splitFolder() / c.tile).string()) << path;
  }
}

TEST_F(SplitPng, RefusesBadParametersBeforeCopyingAnything) {
  const fs::path source = root.path() / "p.png";
  writePngHeader(source, 2000, 1000);
  const std::string parameterError = R"({ "errorCode" : "10020701", "errorMessage" : "parameter error" })";
  struct Case { int w, h, block, mode; };
  for (const Case& c : {Case{0, 500, 400, 1}, {1000, 0, 400, 1}, {1000, 500, 0, 1}, {1000, 500, -4, 1},
                        {1000, 500, 400, 5}, {1000, 500, 400, -1},
                        // a billion empty tile files would flood the folder
                        {1000000000, 1000000000, 1, 1}, {1000000, 1000000, 100, 1}}) {
    EXPECT_EQ(splitPNG(params(source.string(), c.w, c.h, c.block, 0, c.mode)), parameterError)
        << c.w << " " << c.block << " " << c.mode;
  }
  // The refused requests above named an existing source, so a missing copy shows that the
  // parameters are checked first.
  EXPECT_FALSE(fs::exists(splitFolder() / "p_org.png"));
  EXPECT_EQ(splitPNG("not json"), parameterError);
  // Valid parameters with an unreadable source get their own code, with the path in the message.
  const std::string missing = (root.path() / "missing.png").string();
  EXPECT_EQ(splitPNG(params(missing, 1000, 500, 400, 0)),
            "{ \"errorCode\" : \"10020702\", \"errorMessage\" : \"getSize error(" + missing + ")\" }");
}

TEST_F(SplitPng, ATileThatCannotBeCreatedFailsTheSplit) {
  const fs::path source = root.path() / "q.png";
  writePngHeader(source, 2000, 1000);
  // A folder under the tile's name makes opening that file for writing fail.
  fs::create_directories(splitFolder() / "q_X1_Y0.png");  // in the way of a tile file
  const std::string answer = splitPNG(params(source.string(), 1000, 500, 400, 0));
  EXPECT_NE(answer.find("\"10020703\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("cap_template_resize_separate error(..\\\\common\\\\WorkshelfCore\\\\CAP_TEMPLATE.cpp86 "
                        "errorCode:2011 message:fopen error)"),
            std::string::npos)
      << answer;
  EXPECT_TRUE(fs::exists(splitFolder() / "q_org.png")) << "the copy stays";
}

TEST_F(SplitPng, OverlapsReachBackAtMostOneTile) {
  const fs::path source = root.path() / "o.png";
  writePngHeader(source, 2000, 1000);
  // 1000 x 500 in blocks of 400: tiles of about 333 x 250.
  const std::string parameterError = R"({ "errorCode" : "10020701", "errorMessage" : "parameter error" })";
  const std::string gridError =
      R"x({ "errorCode" : "10020703", "errorMessage" : "cap_template_resize_separate error(..\\common\\)x"
      R"x(WorkshelfCore\\CAP_TEMPLATE.cpp86 errorCode:1005 message:cap_calc_sprit error)" })x";
  struct Row { int overlap; std::string answer; };
  // Two checks apply in turn. An overlap that is negative or above the block of 400 is a parameter
  // error. One that passes but exceeds a fitted tile's width of 333 or height of 250 fails in the
  // grid step, so 251 is refused although it is less than the width. Exactly 250 is still
  // accepted.
  const Row rows[] = {
      {-1, parameterError},  {INT_MIN, parameterError}, {INT_MAX, parameterError},
      {401, parameterError},                       // more than the block
      {334, gridError},                            // more than a fitted tile's width
      {251, gridError},                            // more than its height
      {250, ""},           {0, ""},
  };
  for (const Row& r : rows) {
    const std::string answer = splitPNG(params(source.string(), 1000, 500, 400, r.overlap));
    if (!r.answer.empty()) {
      EXPECT_EQ(answer, r.answer) << r.overlap;
      continue;
    }
    const auto list = nlohmann::json::parse(answer)["splitImageDataList"];
    ASSERT_EQ(list.size(), 6u) << r.overlap;
    for (const auto& tile : list) {
      EXPECT_GE(tile["x"], 0) << r.overlap;
      EXPECT_GE(tile["y"], 0) << r.overlap;
      EXPECT_LE(tile["x"].get<int>() + tile["width"].get<int>(), 1000) << r.overlap;
      EXPECT_LE(tile["y"].get<int>() + tile["height"].get<int>(), 500) << r.overlap;
    }
    // Entry 4 is row 1, column 1. With an overlap of 250 it starts at x 83 and y 0, so it reaches
    // back to the top edge but not beyond.
    EXPECT_EQ(list[4]["x"], 333 - r.overlap);
    EXPECT_EQ(list[4]["y"], 250 - r.overlap);
  }
}

TEST_F(SplitPng, AFolderInPlaceOfTheCopyIsTheSplittersOpenError) {
  const fs::path source = root.path() / "f.png";
  writePngHeader(source, 800, 600);
  fs::create_directories(splitFolder() / "f_org.png");
  const std::string answer = splitPNG(params(source.string(), 800, 600, 400, 0));
  EXPECT_NE(answer.find("errorCode:2011 message:fopen error"), std::string::npos) << answer;
}

TEST(CapTemplate, FitModes) {
  struct Case { int mode, w, h, W, H, outW, outH, fitW, fitH; };
  // Modes 1 and 2 get the same input and differ in the box: mode 1 shrinks the image to fit
  // inside, 1000 x 500, and reduces the box to that; mode 2 covers the box, which needs the full
  // 2000 x 1000, and leaves the box at 1000 x 1000. Modes 0 and 7 take the box size as it is,
  // without keeping the proportions.
  for (const Case& c : {Case{1, 2000, 1000, 1000, 1000, 1000, 500, 1000, 500},
                        {2, 2000, 1000, 1000, 1000, 2000, 1000, 1000, 1000},
                        {3, 2000, 1000, 1000, 500, 1000, 500, 1000, 500},
                        {4, 2000, 1000, 500, 1000, 500, 250, 500, 250},
                        {0, 2000, 1000, 300, 200, 300, 200, 300, 200},
                        {7, 2000, 1000, 300, 200, 300, 200, 300, 200}}) {
    // W and H go in as the requested box and come back as the fitted one, so each case needs fresh
    // copies.
    int W = c.W, H = c.H, outW = 0, outH = 0;
    cap_calc_fit_size(c.w, c.h, W, H, c.mode, outW, outH);
    EXPECT_EQ(outW, c.outW) << "mode " << c.mode;
    EXPECT_EQ(outH, c.outH) << "mode " << c.mode;
    EXPECT_EQ(W, c.fitW) << "mode " << c.mode;
    EXPECT_EQ(H, c.fitH) << "mode " << c.mode;
  }
}

TEST(CapTemplate, AGridLargerThanTheImageIsRefused) {
  CapRectPathList records;
  // A 2 x 2 grid needs four records, and they are created before the call.
  for (int i = 0; i < 4; ++i) records.push_back(std::make_unique<CapRectPath>());
  // One pixel cannot be shared between two columns, and the next call shows that a count of zero
  // is refused as well.
  EXPECT_EQ(cap_calc_sprit(1, 10, 2, 2, records, 0), CAP_ERR_GRID);
  EXPECT_EQ(cap_calc_sprit(10, 10, 0, 2, records, 0), CAP_ERR_GRID);
  EXPECT_EQ(cap_calc_sprit(10, 10, 2, 2, records, 3), CAP_OK);
  // Half of 10 is 5; less the overlap of 3, the last tile starts at 2 and is 8 wide, up to the
  // edge.
  EXPECT_EQ(records[3]->x, 2.0f);
  EXPECT_EQ(records[3]->width, 8.0f);
  std::string error = "kept";
  int w = 0, h = 0;
  EXPECT_EQ(cap_template_resize_separate("x", 1, 1, 1, 1, 5, 0, w, h, records, error), CAP_ERR_FIT_MODE);
  // The mode is refused with a return code alone; the caller's error text is not touched.
  EXPECT_EQ(error, "kept");
}
