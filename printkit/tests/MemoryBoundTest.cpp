// The heap that the streamed roads use on a tall photo, counted through the
// sanitizer's allocation hooks (dev build only): a window of rows, never the
// whole decoded picture.
#include <gtest/gtest.h>

#include <atomic>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/SystemImage.h"

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_HOOKS 1
// The sanitizer runtime's allocation hooks (its header ships with one compiler only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering::images;

namespace {

#ifdef MEMORY_HOOKS
std::atomic<bool> counting{false};
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void onMalloc(const volatile void*, size_t size) {
  if (!counting.load(std::memory_order_relaxed)) return;
  const int64_t now = live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void onFree(const volatile void* pointer) {
  if (!counting.load(std::memory_order_relaxed) || pointer == nullptr) return;
  live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)));
}

void installHooks() {
  static const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  (void)installed;
}

// The most heap held at once while `work` runs, above what was held before.
template <typename Work>
int64_t peakHeap(Work&& work) {
  installHooks();
  live = 0;
  peak = 0;
  counting = true;
  work();
  counting = false;
  return peak.load();
}
#endif

}  // namespace

TEST(MemoryBound, StreamedRoadsHoldAWindowNotThePicture) {
#ifndef MEMORY_HOOKS
  GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#else
  sdktest::TempDir dir;
  const uint32_t w = 500, h = 5000;
  const int64_t picture = int64_t(w) * h * 3;    // 7.5 MB decoded
  const int64_t window = int64_t(w) * 3 * 1000;  // 1.5 MB
  fx::writeFile(dir / "tall.jpg", fx::jpeg(w, h));

  const int64_t rectangle = peakHeap([&] {
    SystemImage image(dir / "tall.jpg");
    std::vector<uint8_t> pixels(size_t(w) * 3 * 20);
    std::vector<uint8_t*> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(pixels.data() + size_t(i) * w * 3);
    EXPECT_EQ(image.GetImageLine(rows.data(), 0, 4000, w, 20), 0);
  });
  EXPECT_LT(rectangle, picture / 20) << "rectangle read";

  for (const bool systemRoad : {false, true}) {
    const int64_t used = peakHeap([&] {
      PrintImage image;
      const std::string raw = dir / "out.raw";
      EXPECT_EQ(systemRoad ? image.ShrinkImageSystemToRaw(dir / "tall.jpg", raw, 300, 3000)
                           : image.ShrinkImageLibjpegToRaw(dir / "tall.jpg", raw, 300, 3000, false),
                0);
    });
    EXPECT_LT(used, window + picture / 10) << (systemRoad ? "system road" : "libjpeg road");
  }
#endif
}

// A photo's embedded profile is assembled once and shared by the frame's
// colour contexts: opening the photo and reading it through its colours holds
// the decoder's saved segments and the one joined profile, no further copy.
TEST(MemoryBound, AnEmbeddedProfileIsHeldOnce) {
#ifndef MEMORY_HOOKS
  GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#else
  sdktest::TempDir dir;
  fx::JpegOptions options;
  options.icc = fx::srgbProfileV2();
  const size_t wanted = 4u << 20;  // a 4 MB profile: the sRGB one padded out
  options.icc.resize(wanted, 0);
  fx::writeFile(dir / "icc.jpg", fx::jpeg(64, 48, options));
  const int64_t profile = static_cast<int64_t>(wanted);
  const int64_t used = peakHeap([&] {
    SystemImage image(dir / "icc.jpg");
    ASSERT_TRUE(image.isOpen());
    std::vector<uint8_t> pixels(64 * 3);
    uint8_t* row = pixels.data();
    EXPECT_EQ(image.GetImageLine(&row, 0, 10, 64, 1), 0);
  });
  EXPECT_LT(used, profile * 5 / 2) << "the saved segments and one profile";
#endif
}
