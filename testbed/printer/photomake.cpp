// Writes a generated photo (a colour gradient) as a JPEG file, for the demo
// and for a person trying the print road from a shell.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImagingFixtures.h"
#include "platform/cli/Help.h"
#include "platform/fs/AtomicFile.h"

namespace {
const char* kUsage = "usage: photomake OUT.jpg WIDTH HEIGHT\n  Writes a gradient photo of that size as a JPEG file.\n";
}

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const long width = std::strtol(argv[2], nullptr, 10), height = std::strtol(argv[3], nullptr, 10);
  if (width < 1 || height < 1 || width > 20000 || height > 20000) {
    std::fprintf(stderr, "photomake: a size of 1 to 20000 pixels, not %s x %s\n", argv[2], argv[3]);
    return 2;
  }
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  std::string error;
  if (!platform::fs::writeFileAtomic(argv[1], imagingfixtures::jpeg(w, h, {}, imagingfixtures::gradientOf(w, h)), &error)) {
    std::fprintf(stderr, "photomake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
