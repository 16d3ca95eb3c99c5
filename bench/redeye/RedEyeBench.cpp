// The quality of red-eye removal on the pictures of scripts/redeye-pictures, and its speed on
// an 8 MP photo.
//   redeye_bench DIR [--each]   DIR holds pictures.txt, held-out.txt, held-out-flash.txt and their
//                               PPMs; --each prints every picture with its false corrections and
//                               why each eye missed was missed
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/redeye/RedEyeCorrect.h"
#include "phototune/redeye/RedEyeDetect.h"

namespace {

// The centre and radius of one painted pupil, in whole pixels. Listings give them at the picture's
// own scale; Run makes a second, scaled-down copy when it asks WhyMissed about the analysis image,
// so the two scales must not be mixed.
struct Eye {
  int x, y, r;
};
// An empty eyes list has a meaning: the picture counts as one without red eyes, and whatever is
// found on it is a false correction.
struct Picture {
  std::string name;
  std::vector<Eye> eyes;
};

// Accepts binary P6 with a top value of 255 only. A comment line in the header makes the number
// extraction fail, so such a file is refused.
bool ReadPpm(const std::string& file, QORImagesRAW8_0& img) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, top = 0;
  if (!(in >> magic >> w >> h >> top) || magic != "P6" || top != 255) return false;
  // Exactly one whitespace byte parts the header from the pixels. Left unread, it would shift
  // every sample by one byte and so mix up the channels.
  in.get();
  img.Create(w, h);
  for (int y = 0; y < h; ++y) in.read(reinterpret_cast<char*>(img.RowPtr(y)), static_cast<std::streamsize>(w) * 3);
  // A short read puts the stream in a failed state and later reads then do nothing, so this single
  // test covers all rows. On failure img has already been created and may be partly filled.
  return static_cast<bool>(in);
}

// Each "picture NAME" line opens an entry and each "eye x y r" line adds to the latest one; other
// lines, and eyes before the first picture, are passed over. A file that cannot be opened gives an
// empty list, which main treats as an error for pictures.txt and as a group to skip for the
// others.
std::vector<Picture> ReadListing(const std::string& file) {
  std::vector<Picture> list;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "picture") {
      list.push_back({});
      s >> list.back().name;
    } else if (key == "eye" && !list.empty()) {
      // Zeroed first, so a number missing from the line stays 0: "eye 40 50" gives a radius of 0.
      Eye e{};
      s >> e.x >> e.y >> e.r;
      list.back().eyes.push_back(e);
    }
  }
  return list;
}

// Left and top belong to the rectangle, right and bottom do not: one from 10 to 20 holds x = 19
// but not x = 20. Only the pupil's centre is tested, so a rectangle that merely overlaps its edge
// is no hit.
bool Holds(const QORRect& r, const Eye& e) { return e.x >= r.left && e.x < r.right && e.y >= r.top && e.y < r.bottom; }

// Mean red excess R - G (8-bit units) over the painted pupil.
double PupilRedness(QORImageInstRGB48& img, const Eye& e) {
  double sum = 0;
  int n = 0;
  for (int y = e.y - e.r; y <= e.y + e.r; ++y)
    for (int x = e.x - e.r; x <= e.x + e.r; ++x) {
      // Only the inner 80 % of the radius is measured, which keeps the rim and the skin beside it
      // out of the mean. A radius of 10 uses pixels up to 8 away from the centre.
      if (std::hypot(x - e.x, y - e.y) > e.r * 0.8) continue;
      const uint16_t* p = img.RowPtr(y) + 3 * x;
      // Pixels with more green than red count as 0 and cannot cancel red ones. The division brings
      // 16-bit samples to the 8-bit scale: R 51200 and G 12800 give 150.
      sum += std::max(0.0, (p[0] - static_cast<double>(p[1])) / 256);
      ++n;
    }
  return n ? sum / n : 0;
}

// Why an eye was not found: too little of it in the red mask, a blob that fails the tracer's
// shape tests, the first rule its candidate fails, a larger candidate beside it, or (in the
// automatic fix) no partner eye.
std::string WhyMissed(QORImagesRAW8_0& img, const Eye& e, const QORRedEyeParam& param) {
  QORImageY8 mask;
  TQRedEye_MakeMask(img, mask);
  // The disc is clipped to the mask, so an eye at the border is judged by the pixels that exist.
  int red = 0, all = 0;
  for (int y = e.y - e.r; y <= e.y + e.r; ++y)
    for (int x = e.x - e.r; x <= e.x + e.r; ++x)
      if (x >= 0 && y >= 0 && x < mask.GetWidth() && y < mask.GetHeight() && std::hypot(x - e.x, y - e.y) <= e.r)
        ++all, red += mask.RowPtr(y)[x] != 0;
  std::vector<QORRect> c;
  TQRedEye_TraceCandidates(mask, param, c);
  // The first candidate holding the eye's centre decides the answer, since every path through the
  // body below returns.
  for (const QORRect& r : c)
    if (Holds(r, e)) {
      const int rule = TQRedEye_FailedRule(img, param, r);
      // Tested before the general case so that this rule is reported in words instead of by its
      // number.
      if (rule == kRedEyeCoreHueRule) return "the core's hue";
      if (rule >= 0) return "rule " + std::to_string(rule);
      if (rule == -2) return "at the side";
      // Both calls work on c, the vector this loop is walking. That is possible only because the
      // function returns right after them, without using r or the loop's iterators again.
      TQRedEye_CheckCandidates(img, param, c);
      TQRedEye_DropNested(c);
      const bool kept = std::any_of(c.begin(), c.end(), [&](const QORRect& k) { return Holds(k, e); });
      return kept ? "no partner eye" : "dropped beside a larger one";
    }
  // Reached when no candidate holds the centre. The red share then tells the two causes apart:
  // with a minFill of 0.4, a disc of 100 pixels with 39 red ones is too little red, and with 40
  // the tracer's shape tests are blamed.
  return red < all * param.minFill ? "too little red in the mask" : "red blob failing the shape tests";
}

// Sums one Run, that is one group of pictures in one mode; main starts a new one for each mode.
struct Tally {
  // The counts overlap: mended eyes are also found ones, and redThingFalse is the part of
  // falseCorrections that fell on pictures without painted pupils.
  int eyes = 0, found = 0, mended = 0, falseCorrections = 0, redThingPictures = 0, redThingFalse = 0;
  int pairs = 0, pairsFound = 0;  // pictures with two painted pupils, and those with both found
  int pairsOffered = 0;           // of the pairs, those whose both pupils pass the rules
  std::map<std::string, int> missedBy;  // the rule, or the tracer, that lost each missed pupil
  std::map<std::string, std::pair<int, int>> byKind;  // pupils found and painted, by a word of the name
};

// A found rectangle of the analysis image in the picture's pixels.
QORRect ToPicture(const QORRect& r, double fx, double fy) {
  // The left and top are cut down and the right and bottom rounded up, so the rectangle never
  // loses part of a pixel it covered. At a factor of 2.5, 3 to 5 becomes 7 to 13.
  return QORRect(static_cast<int>(r.left * fx), static_cast<int>(r.top * fy), static_cast<int>(std::ceil(r.right * fx)),
                 static_cast<int>(std::ceil(r.bottom * fy)));
}

// Adds to t and never resets it. A picture that cannot be read is skipped before any count
// changes, so it lowers no rate.
void Run(const std::string& dir, const std::vector<Picture>& list, bool each, RedEyeMode mode, Tally& t) {
  for (const Picture& p : list) {
    QORImagesRAW8_0 img;
    if (!ReadPpm(dir + "/" + p.name, img)) {
      std::cerr << "redeye_bench: cannot read " << p.name << "\n";
      continue;
    }
    // Detection runs on what the engine would give it: the picture cut to a short side of 1200.
    QORImagesRAW8_0 analysis;
    if (std::min(img.GetWidth(), img.GetHeight()) > 1200)
      img.ResizeNNShortFix(&analysis, 1200);
    else
      img.CopyTo(&analysis);
    // Taken from the real sizes, one factor for each axis, because rounding in the resize can make
    // them differ slightly. A 3000 x 2400 picture cut to 1500 x 1200 gives 2 for both.
    const double fx = static_cast<double>(img.GetWidth()) / analysis.GetWidth();
    const double fy = static_cast<double>(img.GetHeight()) / analysis.GetHeight();
    std::vector<QORRect> found;
    int count = 0;
    // Left empty, so the figures show detection without any face positions to help it.
    const std::vector<QORFacePosition> faces;
    QORRedEyeParam param;
    TQRedEye_Detect(&analysis, &found, &count, &faces, &param, mode);
    // From here on the rectangles are in picture pixels, as the correction and the comparisons
    // with p.eyes need.
    for (QORRect& r : found) r = ToPicture(r, fx, fy);
    // One copy is corrected in place and the other stays as it was, so PupilRedness can compare
    // the same pupil at the same sample depth.
    QORImagesRAW8_8 work, before;
    img.CopyTo(&work);
    img.CopyTo(&before);
    TQRedEye_CorrectAuto(&work, &work, &found, count, &param, 2);
    int hits = 0, mended = 0, falses = 0;
    std::string missed;
    for (const Eye& e : p.eyes) {
      // Several rectangles on one pupil still make a single hit, and one rectangle over two pupils
      // makes two.
      const bool hit = std::any_of(found.begin(), found.end(), [&](const QORRect& r) { return Holds(r, e); });
      hits += hit;
      // Mended: the pupil keeps at most half its red excess.
      mended += hit && PupilRedness(work, e) <= 0.5 * PupilRedness(before, e);
      if (hit) continue;
      const Eye inAnalysis{static_cast<int>(e.x / fx), static_cast<int>(e.y / fy), static_cast<int>(e.r / fx)};
      const std::string why = WhyMissed(analysis, inAnalysis, param);
      // The key leaves out the coordinates so that equal causes add up; the place goes only into
      // the text printed by --each.
      ++t.missedBy[why];
      missed += " (" + std::to_string(e.x) + "," + std::to_string(e.y) + "): " + why + ";";
    }
    std::string wrong;
    // With no painted pupils the none_of test holds for every rectangle, so all of them count as
    // false.
    for (const QORRect& r : found)
      if (std::none_of(p.eyes.begin(), p.eyes.end(), [&](const Eye& e) { return Holds(r, e); })) {
        ++falses;
        wrong += " (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
                 std::to_string(r.bottom) + ")";
      }
    if (p.eyes.size() == 2) {
      ++t.pairs, t.pairsFound += hits == 2;
      // What the pair rule was given: the candidates that pass the rules and stand alone.
      QORImageY8 mask;
      TQRedEye_MakeMask(analysis, mask);
      std::vector<QORRect> passed;
      TQRedEye_TraceCandidates(mask, param, passed);
      TQRedEye_CheckCandidates(analysis, param, passed);
      TQRedEye_DropNested(passed);
      // The candidates are still at the analysis scale, hence ToPicture before the test against
      // the painted pupils.
      t.pairsOffered += std::all_of(p.eyes.begin(), p.eyes.end(), [&](const Eye& e) {
        return std::any_of(passed.begin(), passed.end(), [&](const QORRect& r) { return Holds(ToPicture(r, fx, fy), e); });
      });
    }
    // Kinds are matched anywhere in the name, so a name with both "small" and "strong" counts
    // under both, and the kinds need not add up to the total.
    for (const char* kind : {"strong", "medium", "weak", "small", "large", "glasses"})
      if (!p.eyes.empty() && p.name.find(kind) != std::string::npos) {
        t.byKind[kind].first += hits;
        t.byKind[kind].second += static_cast<int>(p.eyes.size());
      }
    t.eyes += static_cast<int>(p.eyes.size());
    t.found += hits;
    t.mended += mended;
    t.falseCorrections += falses;
    if (p.eyes.empty()) ++t.redThingPictures, t.redThingFalse += falses;
    if (each)
      std::printf("  %-34s eyes %d found %d mended %d false %d%s%s\n", p.name.c_str(), static_cast<int>(p.eyes.size()),
                  hits, mended, falses, wrong.empty() ? "" : (" at" + wrong).c_str(),
                  missed.empty() ? "" : ("  missed" + missed).c_str());
  }
}

template <class F>
double Milliseconds(F f) {
  // The shortest of three runs is kept, as it is the one least disturbed by other work. f
  // therefore runs three times and leaves the state of its last run behind.
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << "usage: redeye_bench DIR [--each]\n";
    return 0;
  }
  if (argc < 2) {
    std::cerr << "redeye_bench: DIR is needed\n";
    return 2;
  }
  const std::string dir = argv[1];
  const bool each = argc > 2 && std::strcmp(argv[2], "--each") == 0;
  const std::vector<Picture> list = ReadListing(dir + "/pictures.txt");
  if (list.empty()) {
    std::cerr << "redeye_bench: no pictures in " << dir << "\n";
    return 1;
  }
  const std::vector<Picture> heldOut = ReadListing(dir + "/held-out.txt");
  const std::vector<Picture> flash = ReadListing(dir + "/held-out-flash.txt");
  // The pairs hold pointers because an initializer list copies its elements, and the picture lists
  // need no copying.
  for (const auto& [group, pictures] :
       {std::pair{"the tuning's pictures", &list}, std::pair{"the held-out set", &heldOut},
        std::pair{"the held-out portraits with pupils as a flash paints them", &flash}}) {
    if (pictures->empty()) continue;
    std::printf("red-eye removal on %s: %d pictures (painted pupils; portraits as taken, red things)\n", group,
                static_cast<int>(pictures->size()));
    std::printf("%-22s %6s %6s %7s %7s %11s %17s\n", "mode", "eyes", "found", "mended", "missed", "pairs found",
                "false corrections");
    for (const auto& [mode, name] :
         {std::pair{kRedEyeAutoRemoval, "automatic removal"}, std::pair{kRedEyeAutoFix, "automatic fix (pairs)"}}) {
      Tally t;
      Run(dir, *pictures, each, mode, t);
      std::printf("%-22s %6d %6d %7d %7d %5d of %-3d %6d (%d on %d pictures without red eyes)\n", name, t.eyes, t.found,
                  t.mended, t.eyes - t.found, t.pairsFound, t.pairs, t.falseCorrections, t.redThingFalse,
                  t.redThingPictures);
      std::string why;
      for (const auto& [reason, n] : t.missedBy) why += (why.empty() ? "" : ", ") + reason + " " + std::to_string(n);
      if (!why.empty()) std::printf("%-22s missed by: %s\n", "", why.c_str());
      std::string kinds;
      for (const auto& [kind, n] : t.byKind)
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n.first) + " of " + std::to_string(n.second);
      if (!kinds.empty()) std::printf("%-22s found by kind: %s\n", "", kinds.c_str());
      if (mode == kRedEyeAutoFix)
        std::printf("%-22s the pair rule kept %d of the %d pairs whose both pupils pass the rules\n", "", t.pairsFound,
                    t.pairsOffered);
    }
  }
  // The picture the engine must mend first: the astronaut at 2048 x 2048 with painted pupils.
  for (const Picture& p : list)
    if (p.name == "astronaut-x4-strong-r11-glint.ppm")
      for (RedEyeMode mode : {kRedEyeAutoRemoval, kRedEyeAutoFix}) {
        // This tally is never printed; passing true for each makes Run print the picture's own
        // line, which is the result here.
        Tally t;
        std::printf("the astronaut at 2048 x 2048, %s:\n", mode == kRedEyeAutoFix ? "automatic fix" : "automatic removal");
        Run(dir, {p}, true, mode, t);
      }
  // The goals are only printed for the reader. No figure is tested against them, and the exit code
  // does not depend on them.
  std::printf("goals on the held-out set: no false correction on the pictures without red eyes, at least 70 %% of the\n"
              "painted pupils found (automatic removal), at least half of the pairs found by the automatic fix\n");

  // The painted portrait with the ball, enlarged to 8 MP.
  QORImagesRAW8_0 portrait, big;
  if (!ReadPpm(dir + "/portrait-and-ball.ppm", portrait)) {
    std::cerr << "redeye_bench: cannot read portrait-and-ball.ppm\n";
    return 1;
  }
  // 2828 x 2828 is 7,997,584 pixels, close to 8 MP.
  portrait.ResizeNN(&big, 2828, 2828);
  QORImagesRAW8_0 a;
  big.ResizeNNShortFix(&a, 1200);
  std::vector<QORRect> found;
  int count = 0;
  const std::vector<QORFacePosition> faces;
  QORRedEyeParam param;
  const double detect = Milliseconds([&] {
    // Detection is timed three times into the same vector, so each run starts from an empty one.
    found.clear();
    TQRedEye_Detect(&a, &found, &count, &faces, &param, kRedEyeAutoRemoval);
  });
  QORImagesRAW8_8 work;
  big.CopyTo(&work);
  const double fx = static_cast<double>(big.GetWidth()) / a.GetWidth(), fy = static_cast<double>(big.GetHeight()) / a.GetHeight();
  // Scaling the rectangles, like the copy into work above, stays outside the timed call, so the
  // figure covers the correction alone.
  for (QORRect& r : found)
    r = QORRect(static_cast<int>(r.left * fx), static_cast<int>(r.top * fy), static_cast<int>(r.right * fx),
                static_cast<int>(r.bottom * fy));
  const double correct = Milliseconds([&] { TQRedEye_CorrectAuto(&work, &work, &found, count, &param, 2); });
  std::printf("speed at 8 MP (%d x %d): detection on the %d x %d analysis image %.1f ms (%d eyes), correction %.2f ms\n",
              big.GetWidth(), big.GetHeight(), a.GetWidth(), a.GetHeight(), detect, count, correct);
  return 0;
}
