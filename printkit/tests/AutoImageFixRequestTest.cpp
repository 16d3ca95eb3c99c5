// The automatic image fix as the print SDK's requests reach it: set, run, off, and a getter that reads nothing back.
#include <gtest/gtest.h>

#include <random>

#include "SdkTestSupport.h"
#include "printkit/correction/TQDataSet.h"
#include "printkit/correction/TQWrapper.h"

using namespace orvane::sdk::rendering::correction;

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120;

// A dim scene under a bluish light: grey sky, a wall of a skin-like colour, dark ground.
std::string darkBluePhoto() {
  // Three bytes a pixel without row padding, in the order red, green, blue.
  std::string bytes(static_cast<size_t>(kWidth) * kHeight * 3, '\0');
  // A fixed seed, so that repeated runs see the same grain.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> grain(-8, 8);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int n = grain(rng);
      int r = 80 + n, g = 72 + n, b = 60 + n;
      // Three bands of 40 rows each: rows 0 to 39 are flat sky without grain, 40 to 79 the wall,
      // and the rest keeps the ground colour set above.
      if (y < kHeight / 3) r = g = b = 190;
      else if (y < 2 * kHeight / 3) r = 220 + n, g = 130 + n, b = 90 + n;
      char* p = &bytes[(static_cast<size_t>(y) * kWidth + x) * 3];
      // The bluish light: a sky pixel of 190, 190, 190 becomes 83, 95, 119.
      p[0] = static_cast<char>(r * 0.44), p[1] = static_cast<char>(g * 0.5), p[2] = static_cast<char>(std::min(255.0, b * 0.63));
    }
  return bytes;
}

// Mean of the pixel bytes of a 24-bit BMP file (its rows padded to four bytes).
double bmpMean(const std::string& bmp) {
  // At 160 pixels a row is 480 bytes, already a multiple of four, so no padding arises at this
  // size.
  const size_t row = (kWidth * 3 + 3) / 4 * 4;
  double sum = 0;
  // Pixels start after the 14-byte file header and the 40-byte info header. The order of the rows
  // does not matter for a mean. The cast is needed because char may be signed, which would count
  // bright bytes as negative.
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t i = 0; i < kWidth * 3; ++i) sum += static_cast<uint8_t>(bmp[54 + y * row + i]);
  return sum / (kWidth * kHeight * 3.0);
}

double rawMean(const std::string& raw) {
  double sum = 0;
  for (char c : raw) sum += static_cast<uint8_t>(c);
  return sum / raw.size();
}

// Builds a request with the keys in a fixed order: id, process type, flags, scene. The flags are
// pasted in as raw JSON text, so a caller can leave one out or give it another type.
std::string fixRequest(int type, const char* flags = R"("autoRedEyeFlag":false,"expWBFlag":true,"crFlag":true)",
                       int scene = -1) {
  return std::string(R"({"print-image-id":"p","processType":)") + std::to_string(type) + "," + flags +
         R"(,"sceneManualSetting":)" + std::to_string(scene) + "}";
}

// One photo registered under the id "p". Data sets outlive the wrapper that made them, so they are
// released both before the registration and at the end; otherwise one test's photo could reach the
// next.
struct Photo : sdktest::TempBase {
  TQWrapper wrapper;
  std::string raw = darkBluePhoto();
  Photo() {
    tqhReleaseAllDataSets();
    // Written before the registration, which is given this path.
    sdktest::writeFile(*this / "p.raw", raw);
    EXPECT_EQ(wrapper.setImageToTQ(kWidth, kHeight, 0, nullptr, 0, 90, "p", *this / "p.raw", *this / "p.bmp",
                                   *this / "p.jpg"),
              0);
  }
  ~Photo() { tqhReleaseAllDataSets(); }
  double finalMean() {
    // The final run writes p.bmp, so the mean has to be read after it.
    EXPECT_EQ(wrapper.execFinal("p"), R"({"ret":"OK"})");
    return bmpMean(sdktest::readFile(*this / "p.bmp"));
  }
};

}  // namespace

// Follows one photo through both states. With the fix on, the final picture must be brighter than
// the raw one by more than 10 levels. After 1002 the mean must return to the raw one within 0.01,
// which shows that the final run starts from the original picture and not from the fixed result.
TEST(AutoImageFixRequest, OnRunOffRunAgain) {
  Photo photo;
  const double plain = rawMean(photo.raw);
  ASSERT_EQ(photo.wrapper.setAutoImageFixParam(fixRequest(1001)), R"({"ret":"OK"})");
  ASSERT_EQ(photo.wrapper.execNormal(R"({"print-image-id":"p"})").find(R"("result":"true")") != std::string::npos,
            true);
  // The getter reads nothing back, also for a photo whose fix is on, as the other getters.
  ::testing::internal::CaptureStdout();
  // Has to run between the start and the end of the capture, because the getter's text goes to
  // standard output and not into its answer.
  EXPECT_EQ(photo.wrapper.getAutoImageFixParam(R"({"print-image-id":"p"})"),
            R"({"code":2003,"message":"Getting values error","result":"false"})");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not supported.");
  EXPECT_GT(photo.finalMean(), plain + 10);

  ASSERT_EQ(photo.wrapper.setAutoImageFixParam(fixRequest(1002)), R"({"ret":"OK"})");
  EXPECT_NEAR(photo.finalMean(), plain, 0.01);
}

TEST(AutoImageFixRequest, KeysAreReadInOrderAndBadRequestsRefused) {
  Photo photo;
  const std::string argumentError = R"({"code":2002,"message":"Argument error","result":"false"})";
  // Each refused request departs from an accepted one in a single way, such as an unknown process
  // type, a missing key, a number in place of a boolean, or the id "q", which was never
  // registered.
  struct Case {
    std::string request, answer;
  } cases[] = {
      {fixRequest(1005), R"({"ret":"OK"})"},
      {fixRequest(1006), argumentError},
      {R"({"processType":1001})", argumentError},
      {R"({"print-image-id":"p","processType":"on"})", argumentError},
      {fixRequest(1001, R"("autoRedEyeFlag":false,"expWBFlag":true)"), argumentError},
      {fixRequest(1001, R"("autoRedEyeFlag":1,"expWBFlag":true,"crFlag":true)"), argumentError},
      {R"({"print-image-id":"p","processType":1001,"autoRedEyeFlag":false,"expWBFlag":true,"crFlag":true})",
       argumentError},
      {R"({"print-image-id":"q","processType":1001,"autoRedEyeFlag":false,"expWBFlag":true,"crFlag":true,)"
       R"("sceneManualSetting":2})",
       argumentError},
      // Booleans as the texts "true" and "false" are read as booleans.
      {fixRequest(1001, R"("autoRedEyeFlag":"false","expWBFlag":"true","crFlag":"true")", 3), R"({"ret":"OK"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(photo.wrapper.setAutoImageFixParam(c.request), c.answer) << c.request;
  // A request without an id is an argument error (2002), whereas an id that is merely unknown
  // gives the getter's usual 2003.
  EXPECT_EQ(photo.wrapper.getAutoImageFixParam("{}"), argumentError);
  EXPECT_EQ(photo.wrapper.getAutoImageFixParam(R"({"print-image-id":"q"})"),
            R"({"code":2003,"message":"Getting values error","result":"false"})");
}
