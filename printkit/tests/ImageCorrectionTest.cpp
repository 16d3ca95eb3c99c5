/*
 * Exercises the correction layer at two levels: the tqh functions, which work on named data sets,
 * and TQWrapper, which takes JSON bodies and answers with JSON texts. The usual path is to
 * register a name over a raw RGB file, switch filters or toning on it, then make the JPEG preview
 * or the full BMP and compare files and answers with known values. Registered data sets are state
 * shared by the whole process, so a fixture releases them before and after each test that
 * registers any. The EXIF table needs no data set, because it calls a static conversion alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SdkTestSupport.h"
#include "printkit/correction/TQDataSet.h"
#include "printkit/correction/TQWrapper.h"

using namespace orvane::sdk::rendering::correction;
using Json = nlohmann::json;

namespace {

// A raw picture of varied colours, width x height x 3 bytes.
std::string rawPicture(uint32_t width, uint32_t height) {
  // The widening comes before the multiplication, so the byte count is worked out in size_t and
  // not in 32 bits.
  std::string bytes(static_cast<size_t>(width) * height * 3, '\0');
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      char* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
      // Red grows with x and green with y: at width 33 the last column gets 32 * 255 / 33 = 247.
      // Blue is cut to its low byte by the cast, so it repeats every 64 steps of x + y.
      p[0] = static_cast<char>(x * 255 / width), p[1] = static_cast<char>(y * 255 / height);
      p[2] = static_cast<char>((x + y) * 4);
    }
  return bytes;
}

// Releases the data sets on both sides of a test: the constructor drops what an earlier test left
// behind, and the destructor body runs before the base class is destroyed, so no data set outlives
// the folder its paths point into.
struct DataSetDir : sdktest::TempBase {
  DataSetDir() { tqhReleaseAllDataSets(); }
  ~DataSetDir() { tqhReleaseAllDataSets(); }
  // Registers `name` over a raw file of the given bytes.
  bool add(const std::string& name, uint32_t width, uint32_t height, int32_t limit, const std::string& raw) {
    // Registration itself does not need this file, as the preview size test shows with a path that
    // names nothing. The preview and final runs read it, so it has to be there by then.
    sdktest::writeFile(*this / (name + ".raw"), raw);
    return tqhSetup(name, static_cast<int32_t>(width), static_cast<int32_t>(height), *this / (name + ".raw"),
                    *this / (name + ".bmp"), *this / (name + ".jpg"), limit, {}, 0, 90);
  }
};

// Json::parse throws on malformed text, so a table row must be valid JSON even when it stands for
// EXIF data that yields no tags.
std::vector<TQExifTag> tagsOf(const char* exif) { return TQWrapper::setupExifDataStruct(Json::parse(exif)); }

}  // namespace

// A short side above the limit is brought down to it and the other side follows in proportion,
// rounded to the nearest whole: 4000 x 3000 at 800 gives 4000 * 800 / 3000 = 1066.7, so 1067. A
// picture whose short side is already within the limit keeps its size, and so does any picture at
// limit 0.
TEST(ImageCorrection, PreviewDestinationFollowsTheShortSideLimit) {
  struct Case {
    uint32_t width, height;
    int32_t limit;
    float previewWidth, previewHeight;
    // The expected value is not simply the short side of the result. It is the limit when the
    // picture was scaled, the longer side when it already fitted (900 for 600 x 900 at 800), and 0
    // when there is no limit.
    int32_t shortSide;
  } cases[] = {
      {4000, 3000, 800, 1067, 800, 800},
      {3000, 4000, 800, 800, 1067, 800},
      {600, 900, 800, 600, 900, 900},
      {900, 600, 800, 900, 600, 900},
      {500, 400, 0, 500, 400, 0},
      {640, 640, 100, 100, 100, 100},
  };
  DataSetDir dir;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    // The three paths name no real files: the preview size comes from the numbers alone, and no
    // run follows that would open them.
    ASSERT_TRUE(tqhSetup(name, c.width, c.height, "raw", "bmp", "jpg", c.limit, {}, 0, 90));
    const TQDataSet* ds = searchDataSet(name);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->normalImage.width, c.previewWidth) << name;
    EXPECT_EQ(ds->normalImage.height, c.previewHeight) << name;
    // Preview rows are packed at three bytes a pixel, without the padding that BMP rows carry.
    EXPECT_EQ(ds->normalImage.rowSize, c.previewWidth * 3) << name;
    EXPECT_EQ(ds->shortSide, c.shortSide) << name;
  }
}

TEST(ImageCorrection, PreviewAndFinalRunsWriteTheirFiles) {
  DataSetDir dir;
  // A width of 33 makes rows of 99 bytes, which is no multiple of four, so the BMP checks below
  // meet a padded row.
  ASSERT_TRUE(dir.add("a", 33, 40, 0, rawPicture(33, 40)));
  std::string jpg;
  ASSERT_TRUE(tqhExecNormal("a", jpg));
  EXPECT_EQ(jpg, dir / "a.jpg");
  // FF D8 FF is how a JPEG stream begins: the start marker and the first byte of the next marker.
  EXPECT_EQ(sdktest::readFile(jpg).substr(0, 3), "\xFF\xD8\xFF");
  // A preview leaves its data set loaded, while the final run below unloads it. Both states are
  // checked because the loaded name is shared by all data sets.
  EXPECT_EQ(loadedDataSetName(), "a");
  ASSERT_TRUE(tqhExecFinal("a"));
  EXPECT_EQ(loadedDataSetName(), "");
  // Bottom row first, 99 pixel bytes padded with one 0xFF byte to 100.
  const std::string bmp = sdktest::readFile(dir / "a.bmp");
  // The 54 bytes are the 14-byte file header and the 40-byte info header, which makes 4054 bytes
  // in all.
  ASSERT_EQ(bmp.size(), 54u + 100 * 40);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Byte 22 is the low byte of the height field. A positive height means that the rows are stored
  // from the bottom up, which the next checks rely on.
  EXPECT_EQ(static_cast<uint8_t>(bmp[22]), 40);  // positive height
  const std::string raw = rawPicture(33, 40);
  const size_t lastRow = static_cast<size_t>(39) * 99;
  // BMP stores blue, green, red and the raw file red, green, blue, so the first pixel byte matches
  // offset 2 of the raw pixel. The comparison is exact because no correction has been switched on.
  EXPECT_EQ(static_cast<uint8_t>(bmp[54]), static_cast<uint8_t>(raw[lastRow + 2]));  // B of the last row
  EXPECT_EQ(static_cast<uint8_t>(bmp[56]), static_cast<uint8_t>(raw[lastRow]));      // R
  EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 99]), 0xFF);
  // Nothing but the two outputs and the source is left in the folder.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : sdktest::fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u);
}

// The file is one byte short of 40 * 40 * 3 = 4800. Registering it still succeeds; the shortage
// shows only when a run reads the source, and then tqhSourceShort tells this failure from others.
// A refused run must leave no output and no loaded data set.
TEST(ImageCorrection, AShortRawFileIsRefusedNotCorrected) {
  DataSetDir dir;
  std::string raw = rawPicture(40, 40);
  raw.resize(raw.size() - 1);
  ASSERT_TRUE(dir.add("short", 40, 40, 0, raw));
  std::string jpg;
  EXPECT_FALSE(tqhExecNormal("short", jpg));
  EXPECT_TRUE(tqhSourceShort("short"));
  EXPECT_FALSE(tqhExecFinal("short"));
  EXPECT_FALSE(sdktest::exists(dir / "short.jpg"));
  EXPECT_FALSE(sdktest::exists(dir / "short.bmp"));
  EXPECT_EQ(loadedDataSetName(), "");
}

TEST(ImageCorrection, ANameRegisteredAgainReplacesItsDataSet) {
  DataSetDir dir;
  ASSERT_TRUE(dir.add("same", 40, 40, 0, rawPicture(40, 40)));
  std::string jpg;
  // Running the preview first makes the old data set the loaded one, so the second registration
  // has to replace a data set that is in use.
  ASSERT_TRUE(tqhExecNormal("same", jpg));
  sdktest::writeFile(dir / "other.raw", rawPicture(50, 40));
  ASSERT_TRUE(tqhSetup("same", 50, 40, dir / "other.raw", dir / "other.bmp", dir / "other.jpg", 0, {}, 0, 90));
  EXPECT_EQ(loadedDataSetName(), "");  // the replaced one was loaded and is gone
  ASSERT_NE(searchDataSet("same"), nullptr);
  EXPECT_EQ(searchDataSet("same")->srcPath, dir / "other.raw");
  ASSERT_TRUE(tqhExecNormal("same", jpg));
  EXPECT_EQ(jpg, dir / "other.jpg");
  // Names and paths are whole texts: two that share their first 300 bytes stay apart.
  const std::string longName(300, 'n');
  ASSERT_TRUE(tqhSetup(longName + "1", 40, 40, dir / "a", dir / (longName + "1.bmp"), "j", 0, {}, 0, 90));
  ASSERT_TRUE(tqhSetup(longName + "2", 40, 40, dir / "b", dir / (longName + "2.bmp"), "j", 0, {}, 0, 90));
  ASSERT_NE(searchDataSet(longName + "1"), nullptr);
  EXPECT_EQ(searchDataSet(longName + "1")->bmpPath, dir / (longName + "1.bmp"));
  EXPECT_EQ(searchDataSet(longName + "2")->srcPath, dir / "b");
}

TEST(ImageCorrection, OneRefusedCallDoesNotFailTheDataSetForGood) {
  DataSetDir dir;
  ASSERT_TRUE(dir.add("a", 40, 40, 0, rawPicture(40, 40)));
  // The engine's job queue is bounded: sooner or later a switch is refused.
  bool refused = false;
  // Alternating between filters 1 and 2 asks for a different filter on every call, so none of them
  // repeats the last. The loop ends at the first refusal, and the bound of 80 keeps it finite if
  // none comes.
  for (int i = 0; i < 80 && !refused; ++i) refused = !tqhSetArtFilter("a", kProcessOn, 1 + i % 2);
  EXPECT_TRUE(refused);
  std::string jpg;
  // The refusal costs only the call that met it: both runs still succeed on the same data set.
  EXPECT_TRUE(tqhExecNormal("a", jpg));
  EXPECT_TRUE(tqhExecFinal("a"));
}

TEST(ImageCorrection, ArtFilterStateSaysWhatIsApplied) {
  DataSetDir dir;
  ASSERT_TRUE(dir.add("a", 40, 40, 0, rawPicture(40, 40)));
  // The rows run in order on one data set, so each expected filter depends on the rows before it.
  // A refused call must leave the applied number as it was, and Keep, Back and Forward leave it at
  // 3 as well.
  struct Step {
    int32_t type, filter;
    bool answer;
    int32_t applied;
  } steps[] = {
      {kProcessOn, 12, false, 0},  // no such filter: nothing switched
      {kProcessOn, 3, true, 3},
      {kProcessOn, 12, false, 3},  // refused before filter 3 is switched off
      {kProcessOn, -1, false, 3},
      {999, 3, false, 3},
      {kProcessKeep, 3, true, 3},
      {kProcessBack, 3, true, 3},
      {kProcessForward, 3, true, 3},
      {kProcessOn, 10, true, 10},  // filter 3 goes first
      {kProcessOn, 0, true, 0},    // switched off
      {kProcessOn, 8, true, 8},
      {kProcessOff, 8, true, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(tqhSetArtFilter("a", s.type, s.filter), s.answer) << s.type << " " << s.filter;
    EXPECT_EQ(searchDataSet("a")->artFilterNo, s.applied) << s.type << " " << s.filter;
  }
  EXPECT_FALSE(tqhSetArtFilter("missing", kProcessOn, 3));
  EXPECT_TRUE(tqhSetSepiaTrans("a", kProcessOn, 0));
  EXPECT_FALSE(tqhSetSepiaTrans("a", kProcessOn, 1));
  EXPECT_FALSE(tqhSetSepiaTrans("a", 1006, 0));
  // With Keep the data is not checked: 7 passes here, while On refuses even 1.
  EXPECT_TRUE(tqhSetSepiaTrans("a", kProcessKeep, 7));
}

TEST(ImageCorrection, ExifFormsBecomeTags) {
  // Lists only the rationals that matter. The loop below expects {0, 0} in the rest of the six
  // slots, so a stray value in an unused slot fails too.
  struct Expected {
    int32_t tag, value;
    std::vector<std::array<int32_t, 2>> rationals;
  };
  // Fractions become a numerator over 1000000, so 0.5 is 500000 / 1000000. Byte lists are packed
  // with the first byte lowest: 48, 50, 50, 49 gives 0x31323230. A date and time become two
  // decimal numbers: 2019:05:01 is 2019 * 10000 + 5 * 100 + 1 = 20190501 and 13:45:09 is 134509,
  // with 0 for parts that are absent. A value that does not fit its tag yields no tag, as with ISO
  // 4000000000, and the other tags of the same body survive.
  struct Case {
    const char* exif;
    std::vector<Expected> tags;
  } cases[] = {
      {R"({"image":{"Orientation":6,"WhitePoint":[0.5,0.25]}})",
       {{0x0112, 6, {}}, {0x013E, 0, {{500000, 1000000}, {250000, 1000000}}}}},
      {R"({"image":{"WhitePoint":[0.5]}})", {{0x013E, 0, {{500000, 1000000}, {0, 0}}}}},
      {R"({"image":{"WhitePoint":[0.1,0.2,0.3]}})", {{0x013E, 0, {{100000, 1000000}, {200000, 1000000}, {0, 0}}}}},
      {R"({"image":{"YCbCrCoefficients":[0.299,0.587,0.114]}})",
       {{0x0211, 0, {{299000, 1000000}, {587000, 1000000}, {114000, 1000000}}}}},
      {R"({"image":{"PrimaryChromaticities":[0.64,3000]}})", {}},  // 3000 x 10^6 does not fit
      {R"({"image":{"WhitePoint":[]}})", {}},
      {R"({"image":{"WhitePoint":"0.5"}})", {}},
      // Numeric texts become unsigned integers first, fractions cut off.
      {R"({"image":{"WhitePoint":["1","0.5"]}})", {{0x013E, 0, {{1000000, 1000000}, {0, 1000000}}}}},
      {R"({"image":{"YCbCrCoefficients":[2,"1",3]}})",
       {{0x0211, 0, {{2000000, 1000000}, {1000000, 1000000}, {3000000, 1000000}}}}},
      {R"({"image":{"WhitePoint":[0.5,"1"]}})", {}},
      {R"({"exif":{"Gamma":2.5,"ExposureTime":0.5}})",
       {{0x829A, 0, {{500000, 1000000}}}, {0xA500, 0, {{2500000, 1000000}}}}},
      {R"({"exif":{"Gamma":1e30}})", {}},
      {R"({"exif":{"ExifVersion":{"data":[48,50,50,49]}}})", {{0x9000, 0x31323230, {}}}},
      {R"({"exif":{"ExifVersion":{"data":[48,50,50,49,48]}}})", {}},  // more bytes than the tag holds
      {R"({"exif":{"ExifVersion":{"data":[48,300]}}})", {}},
      {R"({"exif":{"FileSource":{"data":[3]}}})", {{0xA300, 3, {}}}},
      {R"({"exif":{"FileSource":{"data":[3,3,3,3,3,3]}}})", {}},
      {R"({"exif":{"DateTimeOriginal":"2019:05:01 13:45:09"}})", {{0x9003, 0, {{20190501, 134509}}}}},
      {R"({"exif":{"DateTimeOriginal":"2019:05:01"}})", {{0x9003, 0, {{20190501, 0}}}}},
      {R"({"exif":{"DateTimeOriginal":"2019:05 13"}})", {{0x9003, 0, {{20190500, 130000}}}}},
      {R"({"exif":{"DateTimeOriginal":"1:2:3:4 5"}})", {}},
      {R"({"exif":{"DateTimeOriginal":"2019:05:01 99999:00:00"}})", {}},
      {R"({"exif":{"Flash":1,"ISO":4000000000,"ColorSpace":65535}})",
       {{0x9209, 1, {}}, {0xA001, 65535, {}}}},
      {R"({"exif":[1,2]})", {}},
      {R"([])", {}},
  };
  for (const Case& c : cases) {
    const std::vector<TQExifTag> tags = tagsOf(c.exif);
    // This one is an ASSERT because the loop indexes both lists by the same i. Tags are compared
    // by position, so their order counts as well.
    ASSERT_EQ(tags.size(), c.tags.size()) << c.exif;
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].tag, c.tags[i].tag) << c.exif;
      EXPECT_EQ(tags[i].value, c.tags[i].value) << c.exif;
      for (size_t r = 0; r < 6; ++r) {
        const std::array<int32_t, 2> want = r < c.tags[i].rationals.size() ? c.tags[i].rationals[r] : std::array<int32_t, 2>{0, 0};
        EXPECT_EQ(tags[i].rational[r][0], want[0]) << c.exif << " rational " << r;
        EXPECT_EQ(tags[i].rational[r][1], want[1]) << c.exif << " rational " << r;
      }
    }
  }
}

TEST(ImageCorrection, WrapperAnswersItsBodies) {
  DataSetDir dir;
  TQWrapper wrapper;
  sdktest::writeFile(dir / "a.raw", rawPicture(40, 40));
  ASSERT_EQ(wrapper.setImageToTQ(40, 40, 0, nullptr, 0, 90, "a", dir / "a.raw", dir / "a.bmp", dir / "a.jpg"), 0);
  // Keeps 20 of the 40 rows, 2400 of 4800 bytes. The registration still answers 0, and the runs in
  // the table report the shortage.
  sdktest::writeFile(dir / "cut.raw", rawPicture(40, 40).substr(0, 40 * 3 * 20));
  ASSERT_EQ(wrapper.setImageToTQ(40, 40, 0, nullptr, 0, 90, "cut", dir / "cut.raw", dir / "cut.bmp", dir / "cut.jpg"),
            0);
  // The calls are made while the array is being filled, from top to bottom, and compared only
  // afterwards. Row order therefore matters: filter 3 is on when the final run of "a" comes. The
  // -4294967293 row would turn into the valid filter 3 if it were cut to 32 bits.
  struct Case {
    std::string answer, expected;
  } cases[] = {
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":1001,"data":3})"), R"({"ret":"OK"})"},
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":1001,"data":12})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":1001})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      // Numbers past 32 bits are refused, not cut to the 1001 and 0 of their low bits.
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":4294968297,"data":3})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":1001,"data":1099511627776})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.setArtFilterParam(R"({"print-image-id":"a","processType":1001,"data":-4294967293})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.setSepiaTransParam(R"({"print-image-id":"b","processType":1001,"data":0})"),
       R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.getArtFilterParam(R"({"print-image-id":"a"})"),
       R"({"code":2003,"message":"Getting values error","result":"false"})"},
      {wrapper.getArtFilterParam(R"({})"), R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.execNormal(R"({"print-image-id":"b"})"), R"({"code":2012,"message":"Memory error","result":"false"})"},
      {wrapper.execNormal(R"({"id":"a"})"), R"({"code":2002,"message":"Argument error","result":"false"})"},
      {wrapper.execFinal("b"), R"({"code":2021,"message":"System error","result":"false"})"},
      {wrapper.execFinal("a"), R"({"ret":"OK"})"},
      // A print image whose raw file was cut short cannot be read: neither memory nor the system failed.
      {wrapper.execNormal(R"({"print-image-id":"cut"})"), R"({"code":2011,"message":"Open file error","result":"false"})"},
      {wrapper.execFinal("cut"), R"({"code":2011,"message":"Open file error","result":"false"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
  // The preview comes after the final run of the same id, so this also shows that a final run does
  // not use up the data set.
  const Json preview = Json::parse(wrapper.execNormal(R"({"print-image-id":"a"})"));
  EXPECT_EQ(preview["result"], "true");
  // "/9j/" is base64 for the bytes FF D8 FF, so the payload is seen to start as a JPEG without
  // being decoded.
  EXPECT_EQ(preview["path"].get<std::string>().rfind("data:image/jpeg;base64,/9j/", 0), 0u);
}

TEST(ImageCorrection, RedEyeRequestsQueueTheRemovalAndThePreviewRunsIt) {
  DataSetDir dir;
  TQWrapper wrapper;
  sdktest::writeFile(dir / "a.raw", rawPicture(40, 40));
  ASSERT_EQ(wrapper.setImageToTQ(40, 40, 0, nullptr, 0, 90, "a", dir / "a.raw", dir / "a.bmp", dir / "a.jpg"), 0);
  const std::string argument = R"({"code":2002,"message":"Argument error","result":"false"})";
  // As in the table above, the answers are made in row order while the array is filled. Only the
  // first row leaves a removal to run; 1005 is accepted with a data value of 9, which shows that
  // its data is not checked.
  struct Case {
    std::string answer, expected;
  } cases[] = {
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1001,"data":2})"), R"({"ret":"OK"})"},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1001,"data":4})"), argument},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1001,"data":0})"), argument},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1005,"data":9})"), R"({"ret":"OK"})"},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1006,"data":2})"), argument},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"x","processType":1001,"data":2})"), argument},
      {wrapper.setAutoRedeyeRemovalParam(R"({"print-image-id":"a","processType":1001})"), argument},
      {wrapper.getAutoRedeyeRemovalParam(R"({"print-image-id":"a"})"),
       R"({"code":2003,"message":"Getting values error","result":"false"})"},
      {wrapper.getAutoRedeyeRemovalParam(R"({})"), argument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
  // Searches for the result alone, because the full answer also carries the picture as base64
  // text.
  EXPECT_NE(wrapper.execNormal(R"({"print-image-id":"a"})").find(R"("result":"true")"), std::string::npos);
  EXPECT_TRUE(tqhSetAutoRedeyeRemoval("a", kProcessBack, 0));
  EXPECT_EQ(wrapper.execFinal("a"), R"({"ret":"OK"})");
}
