#pragma once
// Collage auto-layout: grows a gap-free block of pictures outward from a seed
// picture, band by band on alternating sides, fits it into the print and
// scores it; repeats over a fixed sequence of picture orders and keeps the
// best. No randomness: the same calls give the same layouts.
//
// Sizes are integers in print pixels. Products are taken in 64 bits so that
// large prints cannot wrap; every division truncates.
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::workshelf {

class CollageLayout {
 public:
  static constexpr uint32_t kMaxPictures = 20;
  static constexpr uint32_t kMaxPrints = 125;
  static constexpr uint32_t kPasses = 25;
  static constexpr uint32_t kRepeats = 35;
  // A print side below this leaves no sound inner area after the margins.
  static constexpr uint32_t kMinPrintSide = 300;
  // The capacities a layout takes, and the sides and shape of a picture it places.
  static constexpr int kSmallCapacity = 8;
  static constexpr uint32_t kMinPictureSide = 64, kMaxPictureSide = 10000, kMaxAspect = 3;
  // The threshold drops by 5 a retry from 80 and may not fall below 10.
  static constexpr int kMaxRetry = 14;

  struct Placement {
    int32_t x = 0, y = 0, width = 0, height = 0, rotation = 0;
  };

  // 8 or 20; any other value changes nothing and is refused (false).
  bool setCapacity(int pictures);
  uint32_t capacity() const { return capacity_; }

  // 0 on success, 1 on refusal, as every operation below. Pictures are taken
  // and laid out only after a print was initialised: the layout divides by
  // its inner size.
  int initializePrint(bool landscape, uint32_t width, uint32_t height);
  // Pictures per print, in print order; empty for a count outside 1..999 or
  // without a capacity.
  std::vector<int> getImageNumOnOnePrint(int count) const;
  int addImage(uint32_t id, uint32_t width, uint32_t height, int exifOrientation);
  int calculate(int retry);
  std::optional<Placement> getLayout(uint32_t id) const;

 private:
  struct Picture {
    uint32_t id = 0, width = 0, height = 0;
    int orientation = 0;
  };
  struct Record {
    uint32_t id = 0;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int orientation = 0;
    int rotation = 0;
  };
  // A block of placed records and its bounding box.
  struct Block {
    std::vector<Record> records;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
  };
  enum Side { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };
  enum class Shape { Portrait, Landscape };

  void resetPasses();
  void permute();
  void layoutPass();
  void evaluate(bool& accepted);

  // Picking and placing.
  // The first free picture of the preferred shape, else the first free one;
  // marked placed.
  int pick(Shape preferred, bool preferShape = true);
  int countFree(Shape preferred) const;
  Record recordOf(int slot) const;
  static Shape preferredFor(bool leftRight) { return leftRight ? Shape::Portrait : Shape::Landscape; }
  int nextSide(bool leftRight);
  void placeGroup(Block& block, uint32_t size, bool leftRight, int side);
  void placeThree(Block& block, bool leftRight, int side);
  void placeRow(Block& block, const std::vector<int>& picks, bool leftRight, int side);
  // Width × 100 / height, and height × 100 / width.
  int64_t aspectOf(int slot) const;
  int64_t inverseOf(int slot) const;
  void placeSmallBlock(Block& block, uint32_t size, bool leftRight, int side);
  // Records laid out in a band of L × thickness (top/bottom) or thickness × L
  // (left/right) with its origin at 0, moved onto the block's side.
  static void attachBand(Block& block, std::vector<Record> band, int64_t thickness, int side);
  static void normalise(Block& block);
  static void snap(Block& block);
  void finish(Block& block);

  uint32_t capacity_ = 0;
  bool printReady_ = false;
  int64_t canvasW_ = 0, canvasH_ = 0;
  int64_t innerW_ = 0, innerH_ = 0;
  bool turn_ = false;

  std::vector<Picture> pictures_;  // reordered by the passes
  std::vector<Picture> added_;     // in the order of adding
  std::vector<int> slotState_;     // 1 free, 2 placed in this pass

  std::vector<Record> records_, best_;
  int64_t extentW_ = 0, extentH_ = 0;
  bool calculated_ = false;
  int64_t bestScore_ = INT32_MIN;
  int64_t threshold_ = 80;

  bool firstSideFlag_ = false;
  uint32_t leftRightIndex_ = 0, topBottomIndex_ = 0, variantIndex_ = 0;
  uint32_t singleBesidePairIndex_ = 0, singleOverPairIndex_ = 0;
  uint32_t permOffset_ = 0;
  bool permDirection_ = false;
  uint32_t repeatCounter_ = 0;
  int64_t lastResetInnerW_ = 0;
};

}  // namespace orvane::workshelf
