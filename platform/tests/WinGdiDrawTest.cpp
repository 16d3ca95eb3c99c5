// Drawing on printer device contexts: a document as a spooler job with its
// page files and draw log, clipping, stretching and transparency, handles that
// are misused, and the technology escape.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ImagingFixtures.h"
#include "platform/imaging/Decoder.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinGdiPlus.h"
#include "testbed/driver/SpoolerFixture.h"

using namespace platform::win32;
using platform::text::utf8ToUtf16;
using Json = nlohmann::json;

namespace {

// Drives a whole print job through a printer device context and then reads back what the job left
// on disk. The fixture's job folder holds a JSON log per document, named by the id StartDocW
// returned, and that log names the page image files. The calls nest: context, document, page,
// drawing, then the ends in reverse. The log is read once EndDoc or DeleteDC has closed the job.
// The constructor body can add its printer because the fixture member is already built by then.
class GdiDrawing : public ::testing::Test {
 protected:
  GdiDrawing() {
    fixture.editPrinters([](Json& doc) {
      doc["printers"].push_back({{"name", "Orvane PX-910"}, {"portName", "USB910"}, {"driverName", "Orvane PX-910 Series"}});
    });
  }
  HDC open(const char* printer, const DEVMODEW* dm = nullptr) {
    return CreateDCW(u"WINSPOOL", utf8ToUtf16(printer).c_str(), nullptr, dm);
  }
  std::string file(const std::string& name) const { return (std::filesystem::path(fixture.jobFolder()) / name).string(); }

  testbed::SpoolerFixture fixture{testbed::SpoolerFixture::Mode::Copy};
};

}  // namespace

// Follows one bitmap from a PNG with alpha, through flattening and clipping, to the pixels of the
// printed page. Misuse is tried between the valid steps, so the final checks also show that the
// refused calls did not disturb the job.
TEST_F(GdiDrawing, StretchesInsideTheClipAndShowsTheBackgroundThroughTransparency) {
  // Left half red, right half black; the fixture's alpha is (x * 37 + y) & 255.
  const std::string image = (fixture.root() / "half.png").string();
  imagingfixtures::PngOptions options;
  options.alpha = true;
  imagingfixtures::writeFile(image, imagingfixtures::png(4, 2, options, [](uint32_t x, uint32_t) {
                               return x < 2 ? imagingfixtures::Rgb{255, 0, 0} : imagingfixtures::Rgb{0, 0, 0};
                             }));
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  // Only members flagged in dmFields count, so the paper size needs its flag here.
  dm.dmFields = DM_PAPERSIZE;
  dm.dmPaperSize = 260;  // 4 x 6 in
  HDC dc = open("Orvane PX-910", &dm);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info{sizeof(DOCINFOW), u"Clip", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &info);
  ASSERT_GT(job, 0);
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR) << "one document at a time";
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(ResetDCW(dc, &dm), nullptr) << "a page keeps its device mode";

  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromFile(utf8ToUtf16(image).c_str(), &bitmap), Ok);
  HBITMAP hbitmap = nullptr;
  // The bitmap handle has no use for the alpha, so it is blended here over the given ARGB
  // background, opaque green. The handle outlives the image it came from, which is disposed next.
  ASSERT_EQ(GdipCreateHBITMAPFromBitmap(bitmap, &hbitmap, 0xFF00FF00), Ok);
  ASSERT_EQ(GdipDisposeImage(asImage(bitmap)), Ok);
  UINT width = 0;
  EXPECT_EQ(GdipGetImageWidth(asImage(bitmap), &width), InvalidParameter) << "a disposed image is gone";

  HDC memory = CreateCompatibleDC(dc);
  ASSERT_NE(memory, nullptr);
  // The bitmap selected before is kept because it must go back in before hbitmap can be deleted.
  HGDIOBJ previous = SelectObject(memory, hbitmap);
  ASSERT_NE(previous, nullptr);
  EXPECT_FALSE(DeleteObject(hbitmap)) << "a selected bitmap stays";
  HRGN clip = CreateRectRgn(10, 10, 30, 30);
  EXPECT_EQ(SelectClipRgn(dc, clip), SIMPLEREGION);
  ASSERT_TRUE(DeleteObject(clip)) << "the context keeps its own copy of the clip";
  // Five columns are asked of a bitmap four wide. The call fails as a whole; the source is not
  // trimmed to fit.
  EXPECT_FALSE(StretchBlt(dc, 0, 0, 40, 20, memory, 0, 0, 5, 2, SRCCOPY)) << "the source lies outside the bitmap";
  // The roles are swapped here: a printer context cannot serve as the source of a copy.
  EXPECT_FALSE(StretchBlt(memory, 0, 0, 40, 20, dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(StretchBlt(dc, 0, 0, 40, 20, memory, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(SelectObject(memory, previous), hbitmap);
  EXPECT_TRUE(DeleteObject(hbitmap));
  EXPECT_TRUE(DeleteDC(memory));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  std::ifstream in(file("doc-" + std::to_string(job) + ".json"));
  const Json doc = Json::parse(in);
  EXPECT_EQ(doc["status"], "completed");
  EXPECT_EQ(doc["document"], "Clip");
  // The log keeps the full destination although the clip cuts it. Both are written as x, y, width,
  // height, so the region with edges 10, 10, 30, 30 reads 10, 10, 20, 20.
  const Json& draw = doc["pages"][0]["draws"][0];
  EXPECT_EQ(draw["dest"], Json::array({0, 0, 40, 20}));
  EXPECT_EQ(draw["clip"], Json::array({10, 10, 20, 20}));

  std::unique_ptr<platform::imaging::Decoder> decoder;
  ASSERT_FALSE(platform::imaging::failed(
      platform::imaging::Decoder::createFromFilename(file(doc["pages"][0]["file"]), decoder)));
  std::shared_ptr<platform::imaging::Frame> frame;
  decoder->getFrame(0, frame);
  uint32_t w = 0, h = 0;
  frame->getSize(w, h);
  EXPECT_EQ(w, doc["pages"][0]["width"].get<uint32_t>());
  // Only the top left 40 by 30 pixels are read, at three bytes each and 120 bytes a row. That
  // covers the destination, the clip and a margin of blank paper.
  std::vector<uint8_t> bgr(size_t(40) * 30 * 3);
  const platform::imaging::Rect area{0, 0, 40, 30};
  ASSERT_FALSE(platform::imaging::failed(frame->copyPixels(&area, 40 * 3, bgr.size(), bgr.data())));
  // The page's bytes lie in the order blue, green, red, so they are turned round to compare with
  // Rgb.
  const auto at = [&](int x, int y) {
    const uint8_t* p = &bgr[(size_t(y) * 40 + x) * 3];
    return imagingfixtures::Rgb{p[2], p[1], p[0]};
  };
  const imagingfixtures::Rgb white{255, 255, 255};
  // Ink can only appear where destination and clip overlap: x from 10 to 29 and y from 10 to 19.
  // This point is in the destination but not in the clip.
  EXPECT_EQ(at(5, 5), white) << "outside the clip";
  // Ten times the source: (15, 15) shows source pixel (1, 1), red at alpha 38
  // over the green background; (25, 15) black at alpha 75.
  EXPECT_EQ(at(15, 15), (imagingfixtures::Rgb{38, 217, 0}));
  // Source pixel (2, 1) has alpha 2 * 37 + 1 = 75, which leaves 255 - 75 = 180 of the green.
  EXPECT_EQ(at(25, 15), (imagingfixtures::Rgb{0, 180, 0}));
  // The clip's right edge is exclusive: column 29 is the last one drawn, though the destination
  // runs on to 39.
  EXPECT_EQ(at(30, 15), white) << "right of the clip";
  EXPECT_EQ(at(15, 25), white) << "below the destination";
}

// DeleteDC has to finish the job itself here, since neither EndPage nor EndDoc is called. The log
// is therefore complete as soon as it returns.
TEST_F(GdiDrawing, DeletingAContextWithItsDocumentOpenAbortsTheJob) {
  HDC dc = open("Orvane PX-910");
  DOCINFOW info{sizeof(DOCINFOW), u"Left open", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &info);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  std::ifstream in(file("doc-" + std::to_string(job) + ".json"));
  const Json doc = Json::parse(in);
  EXPECT_EQ(doc["status"], "aborted");
  EXPECT_TRUE(doc["pages"].empty()) << "a page never ended is not printed";
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(GdiDrawing, TechnologyEscapeTellsXpsDrivers) {
  struct Case {
    const char* printer;
    std::string technology;
  };
  for (const Case& c : {Case{"Orvane PX-505", kXpsTechnology}, Case{"Orvane PX-101", "Orvane PX-101 Series"}}) {
    SCOPED_TRACE(c.printer);
    HDC dc = open(c.printer);
    ASSERT_NE(dc, nullptr);
    // The query passes the escape's number by address, as the input data of QUERYESCSUPPORT.
    const int query = GETTECHNOLOGY;
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), 0, nullptr), 1);
    char text[1024] = {};
    EXPECT_GT(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, sizeof text, text), 0);
    // A driver that is not XPS answers with its own driver name.
    EXPECT_EQ(std::string(text), c.technology);
    EXPECT_EQ(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, 4, text), -1) << "a buffer too small";
    DeleteDC(dc);
  }
}
