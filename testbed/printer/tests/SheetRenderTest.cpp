/*
 * Checks the drawing of a printed page onto its sheet of paper, from the paper's name to the
 * finished PNG. The tests first turn paper words into sizes, then render made-up JPEG pages and
 * read the result back pixel by pixel. The pages have colours that differ by side, so a few
 * sampled pixels tell the placement, the border and the turning. Files live in a folder that the
 * fixture makes before each test and removes after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ImagingFixtures.h"
#include "testbed/printer/SheetRender.h"

using namespace testbed::printer;
namespace fs = std::filesystem;

namespace {

using Picture = imagingfixtures::Pixels;
Picture readPng(const std::string& path) { return imagingfixtures::readPixels(path); }

// Allows 12 steps a channel, because JPEG coding and scaling shift colours a little: 220 against
// 208 still matches, 220 against 207 does not.
bool near(imagingfixtures::Rgb a, imagingfixtures::Rgb b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 12) return false;
  return true;
}

class SheetRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("sheet-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A page whose left half is red and right half blue, top rows green.
  std::string page(uint32_t w, uint32_t h) {
    const std::string path = (dir_ / ("page-" + std::to_string(w) + "x" + std::to_string(h) + ".jpg")).string();
    imagingfixtures::JpegOptions sharp;
    // High quality and luma factors of 1 by 1 leave the colour at full resolution, so the edges
    // between the fields do not smear into the sampled pixels.
    sharp.quality = 95, sharp.lumaH = 1, sharp.lumaV = 1;
    imagingfixtures::writeFile(path, imagingfixtures::jpeg(w, h, sharp,
                                                           [=](uint32_t x, uint32_t y) -> imagingfixtures::Rgb {
                                                             // The green band is the top tenth: 180 rows of a
                                                             // page 1800 high, 6 rows of one 60 high.
                                                             if (y < h / 10) return {0, 200, 0};
                                                             return x < w / 2 ? imagingfixtures::Rgb{220, 0, 0}
                                                                              : imagingfixtures::Rgb{0, 0, 220};
                                                           }));
    return path;
  }
  fs::path dir_;
};

}  // namespace

TEST_F(SheetRender, PaperSizeWordsNameTheirSheet) {
  struct Case { const char* word; std::optional<double> width, height; };
  // Inches count 25.4 mm, so 4x6in gives 101.6 by 152.4. The 127x89mm paper is expected upright,
  // as 89 by 127. Cases with empty sizes must be refused: a single length, a missing width or
  // unit, a zero side, an unknown unit and a number with an exponent.
  for (const Case& c : {Case{"na_index-4x6_4x6in", 101.6, 152.4}, {"iso_a4_210x297mm", 210, 297},
                        {"na_executive_7.25x10.5in", 184.15, 266.7}, {"custom_orvane_127x89mm", 89, 127},
                        {"na_c_17x22in", 431.8, 558.8}, {"roll_44in", {}, {}}, {"", {}, {}},
                        {"iso_a4_x297mm", {}, {}}, {"iso_a4_210x297", {}, {}}, {"a_b_0x5mm", {}, {}},
                        {"a_b_5x5cm", {}, {}}, {"a_b_1e9x5mm", {}, {}}}) {
    const std::optional<Sheet> sheet = sheetOfPaperSize(c.word, false);
    // Has to be an ASSERT: the lines below dereference the expected sizes, which are empty for the
    // refused words.
    ASSERT_EQ(sheet.has_value(), c.width.has_value()) << c.word;
    if (!sheet) continue;
    EXPECT_NEAR(sheet->widthMm, *c.width, 1e-9) << c.word;
    EXPECT_NEAR(sheet->heightMm, *c.height, 1e-9) << c.word;
  }
  const std::string command =
      "<oxel:param_set><oxel:papersize>iso_a4_210x297mm</oxel:papersize>"
      "<oxel:borderlessprint>ON</oxel:borderlessprint></oxel:param_set>";
  const std::optional<Sheet> chosen = sheetOfConfiguration(command);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->borderless);
  EXPECT_DOUBLE_EQ(chosen->heightMm, 297);
  EXPECT_FALSE(sheetOfConfiguration("<oxel:papertype>plain</oxel:papertype>"));
}

TEST_F(SheetRender, PagesLandOnTheirPaperBorderlessAndBordered) {
  struct Case { const char* paper; bool borderless; uint32_t pageW, pageH; };
  // The pages are upright, lying and square, some with the paper's proportions and some without;
  // the 60 inch sheet puts the limit on the picture's longer side to the test.
  for (const Case& c : {Case{"na_index-4x6_4x6in", true, 1200, 1800}, {"na_index-4x6_4x6in", false, 1200, 1800},
                        {"na_index-4x6_4x6in", true, 1800, 1200}, {"iso_a4_210x297mm", false, 600, 600},
                        {"iso_a4_210x297mm", true, 600, 600}, {"na_c_17x22in", false, 40, 60},
                        {"custom_orvane_60x60in", true, 300, 200}}) {
    const std::string what = std::string(c.paper) + (c.borderless ? " borderless " : " bordered ") +
                             std::to_string(c.pageW) + "x" + std::to_string(c.pageH);
    const Sheet sheet = *sheetOfPaperSize(c.paper, c.borderless);
    const std::string png = (dir_ / "sheet.png").string();
    std::string error;
    ASSERT_TRUE(renderSheet(page(c.pageW, c.pageH), sheet, png, error)) << what << ": " << error;
    const Picture drawn = readPng(png);
    uint32_t w = 0, h = 0;
    sheetPixels(sheet, w, h);
    ASSERT_EQ(drawn.width, w) << what;
    ASSERT_EQ(drawn.height, h) << what;
    EXPECT_LE(std::max(w, h), kMaxSide) << what;
    const imagingfixtures::Rgb white{255, 255, 255};
    // Two opposite corners touch all four edges between them, so these two pixels are enough to
    // judge the border.
    const imagingfixtures::Rgb corner = drawn.at(0, 0), far = drawn.at(w - 1, h - 1);
    if (c.borderless) {
      // The picture reaches every edge.
      EXPECT_FALSE(near(corner, white)) << what;
      EXPECT_FALSE(near(far, white)) << what;
    } else {
      // The border stays white, and the picture is inside it.
      EXPECT_TRUE(near(corner, white)) << what;
      EXPECT_TRUE(near(far, white)) << what;
      EXPECT_FALSE(near(drawn.at(w / 2, h / 2), white)) << what;
    }
    // A landscape page is turned clockwise: its top (green) lands on the right.
    const bool turned = c.pageW > c.pageH;
    const uint32_t midY = h / 2;
    // Walks in from the right edge over any white border to the picture's outermost pixel; the
    // test for 0 keeps the unsigned x from wrapping. An upright or square page shows its blue half
    // there, a turned one its green band.
    uint32_t x = w - 1;
    while (x > 0 && near(drawn.at(x, midY), white)) --x;
    if (turned) {
      EXPECT_TRUE(near(drawn.at(x, midY), {0, 200, 0})) << what;
    }
    else EXPECT_FALSE(near(drawn.at(x, midY), {0, 200, 0})) << what;
  }
}

TEST_F(SheetRender, APageThatIsNoJpegIsRefusedAndWritesNothing) {
  const std::string bad = (dir_ / "bad.jpg").string();
  // The name ends in .jpg and the paper below is a valid one, so the refusal has to come from the
  // file's content.
  imagingfixtures::writeFile(bad, "not a jpeg");
  std::string error;
  const std::string png = (dir_ / "none.png").string();
  EXPECT_FALSE(renderSheet(bad, *sheetOfPaperSize("iso_a4_210x297mm", false), png, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(png));
}
