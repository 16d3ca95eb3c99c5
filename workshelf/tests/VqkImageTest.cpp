/*
 * Checks that a container made by the fixtures gives back the image wrapped in it, and that a
 * malformed one leaves the VqkImage empty. Loading returns no status to these tests: they judge it
 * by the size, the bytes and the extension, where size 0 and extension "" mean failure. Containers
 * come from memory through loadBytes or from files through load.
 */
#include "workshelf/works/images/VqkImage.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "workshelf/tests/fixtures/ImageFixtures.h"

using namespace orvane::workshelf;

namespace {
VqkImage loadBytes(const std::string& container) {
  VqkImage image;
  image.loadFromBytes(reinterpret_cast<const uint8_t*>(container.data()), container.size());
  return image;
}
std::string bytesOf(const VqkImage& image) { return std::string(image.bytes().begin(), image.bytes().end()); }
}  // namespace

TEST(VqkImage, RestoresWhatTheWriterWrapped) {
  struct Row {
    const char* name;
    std::string image;
    uint16_t type;
    uint32_t offset;
    const char* extension;
  };
  const std::string jpeg = fixtures::makeJpeg(33, 17);
  // The bounds are met exactly: 1008 + 16 = 1024 puts the first 16 image bytes at the very end of
  // the first block, and 100 + 1948 gives the file of 2048 bytes.
  const Row rows[] = {
      {"16-byte image at offset 60", std::string("0123456789abcdef"), 1, 60, "jpg"},
      {"png", fixtures::makePng(9, 5), 2, 60, "png"},
      {"last offset the first block allows", jpeg, 1, 1008, "jpg"},
      {"file of exactly 2048 bytes", std::string(2048 - 100, 'x'), 1, 100, "jpg"},
  };
  for (const Row& r : rows) {
    const VqkImage image = loadBytes(fixtures::makeVqk(r.image, r.type, r.offset));
    EXPECT_EQ(bytesOf(image), r.image) << r.name;
    EXPECT_EQ(image.getExtension(), r.extension) << r.name;
  }
}

TEST(VqkImage, RefusesBrokenAndHostileContainers) {
  // This container has 60 bytes before the image and 64 of image, so cutting it to 75 leaves 15
  // image bytes, one too few. At offset 1009 the first 16 bytes would end at 1025, and 0xFFFFFFF0
  // + 16 would come to 0 in 32 bits.
  const std::string good = fixtures::makeVqk(std::string(64, 'p'), 1, 60);
  std::string badMagic = good;
  badMagic[1] = 'X';
  const std::string rows[] = {
      "",
      good.substr(0, 59),                                   // shorter than the header
      badMagic,
      fixtures::makeVqk(std::string(64, 'p'), 3, 60),       // unknown type
      fixtures::makeVqk(std::string(64, 'p'), 0, 60),
      fixtures::makeVqk(std::string(64, 'p'), 1, 59),       // inside the header
      fixtures::makeVqk(std::string(64, 'p'), 1, 1009),     // 16 bytes past the first block
      fixtures::makeVqk(std::string(64, 'p'), 1, 0xFFFFFFF0u),  // far beyond the file, wraps in 32 bits
      fixtures::makeVqk(std::string(15, 'p'), 1, 60),       // fewer than 16 image bytes
      good.substr(0, 75),
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const VqkImage image = loadBytes(rows[i]);
    EXPECT_EQ(image.size(), 0u) << i;
    EXPECT_EQ(image.getExtension(), "") << i;
  }
}

TEST(VqkImage, LoadsFromFileAndSavesThePlainImage) {
  TempDir dir;
  const std::string png = fixtures::makePng(40, 30);
  fixtures::writeFile(dir.str("a.vqk"), fixtures::makeVqk(png, 2));
  VqkImage image;
  image.load(dir.str("a.vqk"));
  ASSERT_EQ(image.getExtension(), "png");
  image.save(dir.str("a.png"));
  EXPECT_EQ(fixtures::readFile(dir.str("a.png")), png);

  VqkImage missing;
  // A missing file leaves the image empty instead of throwing.
  missing.load(dir.str("none.vqk"));
  EXPECT_EQ(missing.size(), 0u);
  // Loading again after a good load empties the image.
  fixtures::writeFile(dir.str("b.vqk"), "short");
  image.load(dir.str("b.vqk"));
  EXPECT_EQ(image.size(), 0u);
}

TEST(VqkImage, OnlyARegularFileIsReadAsAContainer) {
  TempDir dir;
  const std::string png = fixtures::makePng(8, 8);
  fixtures::writeFile(dir.str("good.vqk"), fixtures::makeVqk(png, 2));
  std::filesystem::create_directories(dir.path() / "folder.vqk");
  // Opening this one plainly would hang the test, so load must find out what kind of file it has
  // without waiting for a writer.
  makeFifo(dir.path() / "fifo.vqk");
  fixtures::writeFile(dir.str("empty.vqk"), "");
  makeHugeSparseFile(dir.path() / "sparse.vqk");
  std::filesystem::create_symlink(dir.path() / "good.vqk", dir.path() / "link.vqk");
  // Links are followed, and the kind of the target decides: the link to a good container loads,
  // the link to the FIFO does not.
  std::filesystem::create_symlink(dir.path() / "fifo.vqk", dir.path() / "link-to-fifo.vqk");
  struct Row { const char* name; bool loads; };
  for (const Row& r : {Row{"good.vqk", true}, {"link.vqk", true}, {"folder.vqk", false}, {"fifo.vqk", false},
                       {"link-to-fifo.vqk", false}, {"empty.vqk", false}, {"sparse.vqk", false}}) {
    VqkImage image;
    image.load(dir.str(r.name));
    EXPECT_EQ(bytesOf(image), r.loads ? png : "") << r.name;
  }
}
