// The layer's driver of CUPS queues as the print SDK sees it, for devices
// unlike the test bed's photo printer: what the driver offers follows what
// the device says it can do, item by item.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/DriverItems.h"

namespace {

namespace cups = platform::spooler::cups;
namespace item = platform::spooler::item;
using platform::spooler::DriverModel;

// Sizes are in hundredths of a millimetre: 8.5 inches are 21590. A bordered paper gets margins of
// 300, which is 3 mm, on its sides; a purely borderless one keeps the defaults of DevicePaper.
// Both flags may be set, as for 4x6 below.
cups::DevicePaper paper(const char* name, int32_t width, int32_t height, bool bordered, bool borderless) {
  cups::DevicePaper p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.bordered = bordered;
  p.borderless = borderless;
  if (bordered) std::fill(std::begin(p.margins), std::end(p.margins), 300);
  return p;
}

// An office printer: letter with borders only, one resolution, two-sided, plain paper.
cups::DeviceInfo office() {
  // The default media type is left unset, and "envelope" is there as a type the driver model has
  // no value for.
  cups::DeviceInfo d;
  d.papers = {paper("na_letter_8.5x11in", 21590, 27940, true, false)};
  d.defaultPaper = "na_letter_8.5x11in";
  d.resolutions = {600};
  d.defaultResolution = 600;
  d.duplex = true;
  d.mediaTypes = {"stationery", "envelope"};
  return d;
}

// A photo printer of four resolutions, 4x6 and a size the maker's drivers do not know.
cups::DeviceInfo photo() {
  // Four resolutions are one more than the three qualities a model offers, so the list has to be
  // cut. The default of 1200 is the third from the bottom.
  cups::DeviceInfo d;
  d.papers = {paper("na_index-4x6_4x6in", 10160, 15240, true, true),
              paper("om_small-photo_100x150mm", 10000, 15000, false, true)};
  d.defaultPaper = "na_index-4x6_4x6in";
  d.resolutions = {300, 600, 1200, 2400};
  d.defaultResolution = 1200;
  d.mediaTypes = {"photographic-glossy", "photographic-matte"};
  d.defaultMediaType = "photographic-matte";
  return d;
}

// Puts one question to the model and returns the first `out` values of the answer, or nullopt when
// the status is not kOk.
std::optional<std::vector<int32_t>> ask(const DriverModel& m, int32_t function, int32_t number,
                                        std::vector<int32_t> in, size_t out) {
  // One buffer carries the input in and the answer out, so it must hold the longer of the two.
  // Added values start at 0.
  in.resize(std::max(in.size(), out));
  // The size is passed in bytes, four for each int32_t.
  if (platform::spooler::answerItem(m, "printer", function, number, nullptr, in.data(),
                                    static_cast<int32_t>(in.size() * 4)) != item::kOk)
    return std::nullopt;
  in.resize(out);
  return in;
}

TEST(CupsDriverModel, TheDriverOffersWhatTheDeviceHas) {
  const DriverModel officeModel = cups::modelOf(office()), photoModel = cups::modelOf(photo());
  ASSERT_EQ(photoModel.papers.size(), 2u);
  // The model keeps the device's order, so index 1 is the 100x150 mm paper. Its number is taken
  // from the model, because the last case must convert to the same one.
  const int32_t ownPaper = photoModel.papers[1].number;
  EXPECT_GT(ownPaper, 256) << "a size the maker's drivers do not know is numbered after the user's";
  struct Case {
    const char* what;
    // A reference, so both models have to outlive the table.
    const DriverModel& model;
    int32_t function, number;
    std::vector<int32_t> in;
    size_t out;
    // Qualities count up from the lowest resolution: 300, 600 and 1200 become 1, 2 and 3, so the
    // photo printer's default of 1200 is expected as quality 3. The convert cases pass a paper
    // value in and expect the model's own paper number back.
    std::optional<std::vector<int32_t>> expected;
  } cases[] = {
      {"no borderless paper: no edge-to-edge choice", officeModel, item::kFuncCount, item::kEdgeToEdge, {}, 1, {{0}}},
      {"one resolution: one quality", officeModel, item::kFuncList, item::kPrintQuality, {}, 1, {{1}}},
      {"two-sided printing offered", officeModel, item::kFuncList, item::kDuplex, {}, 2, {{0, 1}}},
      {"media it has no value for are left out", officeModel, item::kFuncList, item::kMediaType, {}, 1, {{0}}},
      {"letter by the maker's paper value", officeModel, item::kFuncConvert, item::kPaperSize, {13}, 1, {{1}}},
      {"at most three qualities, from the lowest resolution", photoModel, item::kFuncList, item::kPrintQuality, {},
       3, {{1, 2, 3}}},
      {"the quality of the device's default resolution", photoModel, item::kFuncGet, item::kPrintQuality, {}, 1,
       {{3}}},
      {"the device's default media", photoModel, item::kFuncGet, item::kMediaType, {}, 1, {{42}}},
      {"no two-sided printing", photoModel, item::kFuncCount, item::kDuplex, {}, 1, {{0}}},
      {"4x6 by the maker's paper value", photoModel, item::kFuncConvert, item::kPaperSize, {52}, 1,
       {{photoModel.papers[0].number}}},
      {"the unknown size by a value of the layer's", photoModel, item::kFuncConvert, item::kPaperSize, {1001}, 1,
       {{ownPaper}}},
  };
  // EXPECT lets the remaining cases run after a failure, and `what` tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(ask(c.model, c.function, c.number, c.in, c.out), c.expected) << c.what;

  // Without settings to read from, the resolution is the device's default.
  EXPECT_EQ(officeModel.resolutionIn(nullptr), 600);
  EXPECT_EQ(photoModel.resolutionIn(nullptr), 1200);
}

}  // namespace
