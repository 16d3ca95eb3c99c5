// Secrets on disk: the installation key's file and the texts sealed with it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/crypto/Hash.h"
#include "platform/crypto/SealedText.h"

namespace fs = std::filesystem;
using namespace platform::crypto;

namespace {

// Each test gets a new folder of its own, so a key made by one is not found by another.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char name[] = "/tmp/sealed-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempFolder() { fs::remove_all(path); }
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file-type bits, so a private file compares equal to plain 0600.
  return st.st_mode & 0777;
}

TEST(SealedText, KeyIsMadeOnceInAPrivateFileAndKeptAfterwards) {
  TempFolder t;
  const std::string path = (t.path / "a" / "keys" / "k.key").string();
  // This must come first: looking for a key makes none, while the next call creates both missing
  // folders and the file.
  EXPECT_FALSE(existingKey(path).has_value());
  std::string error;
  const auto made = installationKey(path, &error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(t.path / "a" / "keys"), 0700u);
  // A second call has to read the stored key back; a new one would leave earlier sealed texts
  // unopenable.
  EXPECT_EQ(installationKey(path), made);
  EXPECT_EQ(existingKey(path), made);
  // Nothing but the key file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path / "a" / "keys"), fs::directory_iterator()), 1);

  ::chmod(path.c_str(), 0644);
  // The contents are still a valid key here, so the mode alone causes the refusal.
  EXPECT_FALSE(installationKey(path, &error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
  // The mode goes back to 0600 below, which leaves the bad contents as the only reason to refuse.
  std::ofstream(path, std::ios::trunc) << "not a key\n";
  ::chmod(path.c_str(), 0600);
  EXPECT_FALSE(installationKey(path, &error));
}

TEST(SealedText, RoundTripsFreshEachTimeAndRefusesForeignOrChangedValues) {
  TempFolder t;
  const auto key = installationKey((t.path / "k").string());
  const auto other = installationKey((t.path / "other").string());
  ASSERT_TRUE(key && other);
  for (const std::string& text : {std::string(), std::string("s"), std::string(16, 'x'), std::string("\xe2\x98\x83 snow")}) {
    const auto a = sealText(*key, text);
    const auto b = sealText(*key, text);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b) << "equal texts must not give equal ciphertexts";
    // Two characters for each byte, with 28 bytes added to the text: "s" gives 2 * (12 + 1 + 16) =
    // 58, and the empty text 56.
    EXPECT_EQ(a->size(), 2 * (12 + text.size() + 16));
    EXPECT_EQ(openSealedText(*key, *a), text);
    EXPECT_FALSE(openSealedText(*other, *a));
    std::string changed = *a;
    // Swaps in a different digit whatever stood there, so the value always changes but keeps its
    // length.
    changed[changed.size() / 2] = changed[changed.size() / 2] == '0' ? '1' : '0';
    EXPECT_FALSE(openSealedText(*key, changed));
  }
  // The first value is not hexadecimal; the second is a single byte, less than the 28 that even an
  // empty text takes.
  EXPECT_FALSE(openSealedText(*key, "zz"));
  EXPECT_FALSE(openSealedText(*key, "00"));
}

TEST(SealedText, HashHexOfTheThreeDigests) {
  EXPECT_EQ(hashHex(HashKind::Md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hashHex(HashKind::Sha256, "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Only the first 32 of the 128 digits are compared.
  EXPECT_EQ(hashHex(HashKind::Sha512, "abc").substr(0, 32), "ddaf35a193617abacc417349ae204131");
}

}  // namespace
