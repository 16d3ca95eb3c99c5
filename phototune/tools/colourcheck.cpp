// Proves the fast sRGB <-> Adobe RGB transfer equal to the per-pixel transform on every
// 8-bit colour (2^24 per direction and target scale). Too slow for the sanitizer build's
// unit tests, which sample it; run the release build of this after changing the colour code.
//   colourcheck [THREADS]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "phototune/image/ChannelTransfer.h"
#include "platform/cli/Help.h"
#include "platform/cli/Options.h"

using namespace phototune::kernel;

namespace {

// Counts the 8-bit colours for which FastTransfer and the reference differ in at least one
// channel. K is the scale of the target samples: 1, 64 or 256. Both objects are const and shared
// by all threads.
template <int K>
long CountMismatches(int source, int target, int threads) {
  const Transfer<SrcKind::U8, K> ref(source, target);
  const FastTransfer<SrcKind::U8, K> fast(source, target);
  std::atomic<long> bad{0};
  std::atomic<int> nextRed{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The post-increment hands each red value to exactly one thread, so a slow thread holds up
      // no fixed share. One unit of work is 256 * 256 = 65536 colours, and a value of 256 or more
      // ends the thread.
      for (int r; (r = nextRed++) < 256;)
        for (int g = 0; g < 256; ++g)
          for (int b = 0; b < 256; ++b) {
            int a[3], f[3];
            ref.Ref(r, g, b, a[0], a[1], a[2]);
            fast(r, g, b, f[0], f[1], f[2]);
            if (a[0] != f[0] || a[1] != f[1] || a[2] != f[2]) {
              // The old value of the shared counter decides, so at most ten lines appear for one
              // case however many threads find differences; the counting goes on.
              if (bad++ < 10)
                std::printf("  %d,%d,%d: reference %d,%d,%d fast %d,%d,%d\n", r, g, b, a[0], a[1], a[2], f[0],
                            f[1], f[2]);
            }
          }
    });
  // The threads use this function's locals by reference, so all must have ended before the count
  // is read and the locals go.
  for (auto& t : pool) t.join();
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::cli::Field kThreads{"THREADS", 1, 256};
  const std::string usage =
      "usage: colourcheck [THREADS]\n"
      "  Proves the fast sRGB <-> Adobe RGB transfer equal to the per-pixel transform\n"
      "  on every 8-bit colour, with THREADS threads (" + platform::cli::rangeText(kThreads) + ", default 4).\n";
  if (platform::cli::askedForHelp(argc, argv)) return std::fputs(usage.c_str(), stdout), 0;
  if (argc > 2) return platform::cli::usageError("colourcheck", "one argument at most", usage.c_str());
  long long threads = 4;
  // Without an argument the 4 stays. A number outside 1..256 is refused here, so the later cast to
  // int loses nothing.
  if (argc > 1)
    if (auto bad = platform::cli::readNumber(kThreads, argv[1], threads))
      return platform::cli::usageError("colourcheck", *bad, usage.c_str());
  const int srgb = QORImageBase::sRGB, adobe = QORImageBase::AdobeRGB;
  struct Case {
    const char* name;
    long (*run)(int, int, int);
    int source, target;
  } cases[] = {
      {"sRGB -> Adobe RGB, 8-bit", CountMismatches<1>, srgb, adobe},
      {"sRGB -> Adobe RGB, 64 scale", CountMismatches<64>, srgb, adobe},
      {"sRGB -> Adobe RGB, 8.8", CountMismatches<256>, srgb, adobe},
      {"Adobe RGB -> sRGB, 8-bit", CountMismatches<1>, adobe, srgb},
      {"Adobe RGB -> sRGB, 64 scale", CountMismatches<64>, adobe, srgb},
      {"Adobe RGB -> sRGB, 8.8", CountMismatches<256>, adobe, srgb},
  };
  long total = 0;
  // The cases run one after another and each uses all threads, so the printed examples stand above
  // the result line of their own case.
  for (const Case& c : cases) {
    const long bad = c.run(c.source, c.target, int(threads));
    std::printf("%-30s %s (%ld of 16777216 differ)\n", c.name, bad ? "DIFFERS" : "equal", bad);
    total += bad;
  }
  // The count itself would be a poor exit code: a shell sees its low eight bits, and 256
  // differences would look like success.
  return total ? 1 : 0;
}
