// The face detector beside OpenCV's Haar and LBP frontal cascades, one thread, same images:
// detection time on 640 x 480 and 4000 x 3000 photos, and the quality table on faces and
// photos that the model never saw.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "facefind/detect/FaceFind.h"
#include "facefind/tools/RealFaces.h"

namespace {

struct Box {
  int x, y, w, h;
};

cv::Mat ReadPpm(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  if (!in || magic != "P6" || maxv != 255) throw std::runtime_error("bad picture " + file);
  cv::Mat rgb(h, w, CV_8UC3);
  in.read(reinterpret_cast<char*>(rgb.data), static_cast<std::streamsize>(w) * h * 3);
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// Our detector on a BGR picture; engine = the options the correction engine sets.
std::vector<Box> Ours(const cv::Mat& bgr, bool engine, int minScore = 0) {
  FdImageInfo info{};
  info.pixels = bgr.data;
  info.width = static_cast<uint16_t>(bgr.cols);
  info.height = static_cast<uint16_t>(bgr.rows);
  info.stride = static_cast<int32_t>(bgr.step);
  info.bytesPerPixel = 3, info.redOffset = 2, info.greenOffset = 1, info.blueOffset = 0;
  FdDetectOption o;
  FdInitOption(&o);
  if (engine) {
    const unsigned l = std::max(bgr.cols, bgr.rows), s = std::min(bgr.cols, bgr.rows);
    o.word[kFdWorkShort] = 416;
    o.word[kFdWorkLong] = static_cast<int32_t>((l * 832 / s + 1) / 2);
    o.word[kFdOrientation] = 1;
  }
  FdDetectResult* r = nullptr;
  std::vector<Box> out;
  const int n = FdFaceDetection(&info, &o, &r);
  for (int i = 0; i < n; ++i) {
    const FdFaceRecord& f = r->face[i];
    if (f.score < minScore) continue;
    int x0 = f.face.corner[0].x, x1 = x0, y0 = f.face.corner[0].y, y1 = y0;
    for (const FdPoint& p : f.face.corner) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    out.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
  }
  FdFreeDetectResult(&r);
  return out;
}

// A peer on the picture as our detector sees it: reduced to our work size first (short side
// 416, never enlarged), its boxes scaled back to the picture. step is the peer's pyramid step.
// reduce = false: on the picture as it is.
std::vector<Box> Peer(cv::CascadeClassifier& c, const cv::Mat& bgr, double step = 1.1, bool reduce = true) {
  cv::Mat grey, work;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  const double f = reduce ? std::min(1.0, 416.0 / std::min(bgr.cols, bgr.rows)) : 1.0;
  if (f < 1.0) cv::resize(grey, work, cv::Size(), f, f, cv::INTER_AREA);
  else work = grey;
  std::vector<cv::Rect> found;
  c.detectMultiScale(work, found, step, 3, 0, cv::Size(20, 20));
  std::vector<Box> out;
  for (const cv::Rect& r : found)
    out.push_back({static_cast<int>(std::lround(r.x / f)), static_cast<int>(std::lround(r.y / f)),
                   static_cast<int>(std::lround(r.width / f)), static_cast<int>(std::lround(r.height / f))});
  return out;
}

double MedianMs(const std::function<void()>& f, int reps) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A hit when the detection's centre lies in the true box and the sizes agree within 2x:
// the cascades of the peers frame a face more loosely than our template, so an overlap
// ratio would favour one side.
bool Hits(const Box& d, const Box& t) {
  const double cx = d.x + d.w / 2.0, cy = d.y + d.h / 2.0;
  const double ratio = static_cast<double>(d.w) / t.w;
  return cx >= t.x && cx < t.x + t.w && cy >= t.y && cy < t.y + t.h && ratio >= 0.5 && ratio <= 2.0;
}

struct Tally {
  int found = 0, missed = 0, falseHits = 0;
  double megapixels = 0;
  int falseFree = 0;
};

void Score(const std::vector<Box>& dets, const std::vector<Box>& truth, Tally& t) {
  std::vector<bool> used(dets.size(), false);
  for (const Box& g : truth) {
    bool hit = false;
    for (size_t i = 0; i < dets.size() && !hit; ++i)
      if (!used[i] && Hits(dets[i], g)) used[i] = hit = true;
    hit ? ++t.found : ++t.missed;
  }
  for (bool u : used) t.falseHits += !u;
}

// The outline of a face crop: 1 inside, fading to 0 over its outermost 3 pixels, so that a
// pasted face has no border a photo's face would not have.
cv::Mat SoftMask() {
  cv::Mat m(25, 25, CV_32F);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x)
      m.at<float>(y, x) = static_cast<float>(std::clamp(std::min(std::min(x + 0.5, y + 0.5), std::min(24.5 - x, 24.5 - y)) / 3.0, 0.0, 1.0));
  return m;
}

// Held-out face crops pasted with a soft edge on a face-free background of size at known
// boxes, turned by angle: up to four faces per picture, each of the sizes in turn.
cv::Mat Composite(const cv::Mat& background, cv::Size size, const std::vector<cv::Mat>& crops, std::mt19937& rng,
                  int angle, std::vector<Box>& truth, size_t& next) {
  static const cv::Mat mask = SoftMask();
  cv::Mat img;
  cv::resize(background, img, size, 0, 0, cv::INTER_AREA);
  const int sizes[] = {40, 56, 80, 112, 160, 200};
  std::vector<cv::Rect> taken;
  for (int tries = 0; tries < 40 && truth.size() < 4 && next < crops.size() * 6; ++tries) {
    const int side = sizes[next % 6];
    if (side * 3 / 2 >= std::min(size.width, size.height)) {
      ++next;
      continue;
    }
    const int x = static_cast<int>(rng() % static_cast<unsigned>(size.width - side * 3 / 2)) + side / 4;
    const int y = static_cast<int>(rng() % static_cast<unsigned>(size.height - side * 3 / 2)) + side / 4;
    const cv::Rect r(x - side / 4, y - side / 4, side * 3 / 2, side * 3 / 2);
    bool clear = true;
    for (const cv::Rect& o : taken) clear = clear && (r & o).area() == 0;
    if (!clear) continue;
    taken.push_back(r);
    // The crop's 22-pixel window centred at (12, 13.5) becomes the side x side box; the
    // turned crop (0.81 of side from its centre at most) is drawn within p.
    const cv::Mat& crop = crops[next / 6 % crops.size()];
    const cv::Rect p = cv::Rect(x + side / 2 - side * 9 / 10, y + side / 2 - side * 9 / 10, side * 9 / 5, side * 9 / 5) &
                       cv::Rect(0, 0, size.width, size.height);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(12, 13.5f), -angle, side / 22.0);
    m.at<double>(0, 2) += x + side / 2.0 - 12 - p.x;
    m.at<double>(1, 2) += y + side / 2.0 - 13.5 - p.y;
    cv::Mat face, alpha, alpha3, under;
    crop.convertTo(face, CV_32FC3);
    cv::warpAffine(face, face, m, p.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(mask, alpha, m, p.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::cvtColor(alpha, alpha3, cv::COLOR_GRAY2BGR);
    img(p).convertTo(under, CV_32FC3);
    cv::Mat blended = under.mul(cv::Scalar::all(1.0) - alpha3) + face.mul(alpha3);
    cv::Mat roi = img(p);
    blended.convertTo(roi, CV_8UC3);
    truth.push_back({x, y, side, side});
    ++next;
  }
  return img;
}

// The head around a face box: a detection there is neither a hit nor a false face.
Box HeadOf(const Box& f) {
  return {f.x - f.w * 3 / 5, f.y - f.h * 4 / 5, f.w * 11 / 5, f.h * 5 / 2};
}

bool CentreIn(const Box& d, const Box& b) {
  const double cx = d.x + d.w / 2.0, cy = d.y + d.h / 2.0;
  return cx >= b.x && cx < b.x + b.w && cy >= b.y && cy < b.y + b.h;
}

// Our pyramid's step between levels at the engine's options.
const double kOurStep = std::cbrt(2.0);

}  // namespace

int main(int argc, char** argv) {
  const bool qualityOnly = argc > 1 && std::string(argv[1]) == "--quality";
  if (qualityOnly) ++argv, --argc;
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::cout << "usage: facefind_bench [--quality] DATA [CASCADES]\n"
                 "DATA is a folder written by scripts/face-data; CASCADES holds opencv-data's cascades\n"
                 "(default /usr/share/opencv4). --quality prints the quality tables only.\n";
    return argc < 2 ? 2 : 0;
  }
  const std::string data = argv[1], cascades = argc > 2 ? argv[2] : "/usr/share/opencv4";
  cv::setNumThreads(0);
  cv::CascadeClassifier haar, lbp;
  if (!haar.load(cascades + "/haarcascades/haarcascade_frontalface_alt.xml") ||
      !lbp.load(cascades + "/lbpcascades/lbpcascade_frontalface.xml")) {
    std::cerr << "facefind_bench: the cascades of opencv-data are missing under " << cascades << "\n";
    return 1;
  }
  try {
    // Speed, unless the quality tables alone are asked for.
    const cv::Mat photo = ReadPpm(data + "/messi5.ppm");
    std::vector<cv::Size> sizes;
    if (!qualityOnly) {
      sizes = {cv::Size(640, 480), cv::Size(4000, 3000)};
      std::printf("%-34s %12s %12s %12s %12s\n", "detection, one thread (ms)", "ours dflt", "ours engine", "Haar alt", "LBP");
    }
    for (cv::Size size : sizes) {
      cv::Mat img;
      cv::resize(photo, img, size, 0, 0, cv::INTER_LINEAR);
      const int reps = size.width > 1000 ? 3 : 9;
      Ours(img, false);  // the class tables are built at the first call
      const double a = MedianMs([&] { Ours(img, false); }, reps);
      const double b = MedianMs([&] { Ours(img, true); }, reps);
      const double c = MedianMs([&] { Peer(haar, img, 1.1, false); }, reps);
      const double d = MedianMs([&] { Peer(lbp, img, 1.1, false); }, reps);
      std::printf("%-34s %12.1f %12.1f %12.1f %12.1f   Haar / ours engine %.1fx\n",
                  (std::to_string(size.width) + " x " + std::to_string(size.height)).c_str(), a, b, c, d, c / b);
      // The peers on the image reduced to our work size: the same pixels to look at; then
      // also at our pyramid step (2^(1/3) between levels) instead of their default 1.1.
      const double c2 = MedianMs([&] { Peer(haar, img); }, reps);
      const double d2 = MedianMs([&] { Peer(lbp, img); }, reps);
      std::printf("%-34s %12s %12s %12.1f %12.1f   Haar / ours engine %.1fx\n", "  peers at our work size", "", "", c2,
                  d2, c2 / b);
      const double c3 = MedianMs([&] { Peer(haar, img, kOurStep); }, reps);
      const double d3 = MedianMs([&] { Peer(lbp, img, kOurStep); }, reps);
      std::printf("%-34s %12s %12s %12.1f %12.1f   Haar / ours engine %.1fx\n", "  ... and at our pyramid step", "", "",
                  c3, d3, c3 / b);
    }

    // Quality, on what the training never saw: held-out crops pasted with a soft edge on
    // held-out photos, the held-out real faces, false faces on face-free photos and on what is
    // not a head in photos with people. The peers look at the same pixels (each picture
    // reduced to our work size first).
    std::ifstream in(data + "/faces.u8", std::ios::binary);
    std::vector<uint8_t> raw(200 * 625);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) throw std::runtime_error("no faces.u8");
    std::vector<cv::Mat> held;
    for (int f = 67; f < 100; ++f) {
      cv::Mat g(25, 25, CV_8U, raw.data() + f * 625), bgr;
      cv::cvtColor(g, bgr, cv::COLOR_GRAY2BGR);
      held.push_back(bgr.clone());
    }
    const std::vector<std::string> backgrounds = {"gimp/Plant/leaves", "building", "leuvenB", "aero3", "starry_night", "fruits",
                                                  "home", "squirrel_cls", "mate/GreenMeadow", "mate/Storm",
                                                  "plasma/FallenLeaf", "plasma/Path"};
    std::vector<cv::Mat> bg;
    for (const std::string& b : backgrounds) bg.push_back(ReadPpm(data + "/" + b + ".ppm"));
    const char* names[4] = {"ours (every record)", "ours (engine list)", "Haar alt", "LBP"};
    auto detect = [&](int who, const cv::Mat& img) {
      return who == 0 ? Ours(img, true) : who == 1 ? Ours(img, true, 155) : Peer(who == 2 ? haar : lbp, img);
    };
    std::printf("\nheld-out faces pasted with a soft edge at 40..200 px on held-out photos of 640 x 480 and 1600 x 1200\n"
                "(33 faces x 6 sizes x 2 picture sizes per angle); recall\n");
    std::printf("%-20s %10s %10s %10s\n", "", "upright", "+-18 deg", "+-36 deg");
    // Each composite is made once and shown to all four.
    Tally recall[4][3];
    const int angles[5] = {0, 18, -18, 36, -36};
    for (cv::Size size : {cv::Size(640, 480), cv::Size(1600, 1200)}) {
      std::vector<cv::Mat> sized(bg.size());
      for (size_t i = 0; i < bg.size(); ++i) cv::resize(bg[i], sized[i], size, 0, 0, cv::INTER_AREA);
      for (int a = 0; a < 5; ++a) {
        std::mt19937 rng(static_cast<unsigned>(1234 + angles[a] + size.width));
        size_t next = 0;
        for (int k = 0; next < held.size() * 6; ++k) {
          std::vector<Box> truth;
          const cv::Mat img = Composite(sized[static_cast<size_t>(k) % sized.size()], size, held, rng, angles[a], truth, next);
          for (int who = 0; who < 4; ++who) Score(detect(who, img), truth, recall[who][(a + 1) / 2]);
        }
      }
    }
    for (int who = 0; who < 4; ++who) {
      std::printf("%-20s", names[who]);
      for (const Tally& t : recall[who]) std::printf(" %9.0f%%", 100.0 * t.found / std::max(1, t.found + t.missed));
      std::printf("\n");
    }

    // Photos with people: the listed faces to find; any detection whose centre is outside
    // every head (the faces' and those turned away) is a false face.
    struct PeoplePhoto {
      std::string file;
      std::vector<Box> faces, otherHeads;
      bool countFalse;  // false where a crowd's faces are not listed
    };
    const std::vector<PeoplePhoto> people = {
        {"astronaut.ppm", {{176, 74, 92, 92}}, {}, true},
        {"camera.ppm", {{175, 90, 80, 95}}, {}, true},
        {"messi5.ppm", {{212, 70, 46, 48}}, {}, false},
        {"basketball1.ppm", {{64, 92, 38, 40}}, {{505, 15, 120, 140}}, true},
        {"basketball2.ppm", {{62, 88, 40, 42}}, {{515, 15, 120, 140}}, true},
    };
    std::printf("\nphotos with people (astronaut, camera man, football player, two of basketball: 5 faces; false faces\n"
                "outside the heads, the football crowd not counted) and the held-out face-free photos\n");
    std::printf("%-20s %8s %8s %10s %12s %10s %12s\n", "", "found", "missed", "false", "per MP", "free", "per MP");
    for (int who = 0; who < 4; ++who) {
      Tally t;
      int falsePeople = 0;
      double peopleMp = 0;
      for (const PeoplePhoto& ph : people) {
        const cv::Mat img = ReadPpm(data + "/" + ph.file);
        const std::vector<Box> dets = detect(who, img);
        Tally one;
        Score(dets, ph.faces, one);
        t.found += one.found, t.missed += one.missed;
        if (!ph.countFalse) continue;
        peopleMp += img.cols * img.rows / 1e6;
        for (const Box& d : dets) {
          bool head = false;
          for (const Box& f : ph.faces) head = head || CentreIn(d, HeadOf(f));
          for (const Box& h : ph.otherHeads) head = head || CentreIn(d, h);
          falsePeople += !head;
        }
      }
      Tally free;
      for (const cv::Mat& b : bg) {
        free.falseFree += static_cast<int>(detect(who, b).size());
        free.megapixels += b.cols * b.rows / 1e6;
      }
      std::printf("%-20s %8d %8d %10d %12.2f %10d %12.2f\n", names[who], t.found, t.missed, falsePeople,
                  falsePeople / peopleMp, free.falseFree, free.falseFree / free.megapixels);
    }

    // The astronaut at several sizes of the photo: a face should not come and go with them.
    std::printf("\nthe astronaut's face at 0.8, 1, 1.25 and 2 times the photo's size (1 = found)\n");
    const cv::Mat astronaut = ReadPpm(data + "/astronaut.ppm");
    for (int who = 0; who < 4; ++who) {
      std::printf("%-20s", names[who]);
      for (double f : {0.8, 1.0, 1.25, 2.0}) {
        cv::Mat img;
        cv::resize(astronaut, img, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        const Box face{static_cast<int>(176 * f), static_cast<int>(74 * f), static_cast<int>(92 * f), static_cast<int>(92 * f)};
        Tally t;
        Score(detect(who, img), {face}, t);
        std::printf(" %5d", t.found);
      }
      std::printf("\n");
    }

    // Face-free pictures one by one: the three textures a new user tries first, and the
    // patterns and wallpapers of other packages that the training kept out.
    const std::vector<std::string> pictures = {"brick", "grass", "gravel", "gimp/Plant/leaves", "gimp/Stone/marble1",
                                               "gimp/Stone/slate", "gimp/Wood/walnut", "mate/GreenMeadow", "mate/Storm",
                                               "plasma/FallenLeaf", "plasma/Path"};
    std::printf("\nfalse faces on face-free pictures (brick, grass and gravel are trained on, the rest held out)\n%-20s", "");
    for (int who = 0; who < 4; ++who) std::printf(" %19s", names[who]);
    std::printf("\n");
    int sums[4] = {0, 0, 0, 0};
    for (const std::string& p : pictures) {
      const cv::Mat img = ReadPpm(data + "/" + p + ".ppm");
      std::printf("%-20s", p.substr(p.rfind('/') + 1).c_str());
      for (int who = 0; who < 4; ++who) {
        const int n = static_cast<int>(detect(who, img).size());
        sums[who] += n;
        std::printf(" %19d", n);
      }
      std::printf("\n");
    }
    std::printf("%-20s", "all");
    for (int who = 0; who < 4; ++who) std::printf(" %19d", sums[who]);
    std::printf("\n");

    // The real faces that the training kept out, by photo, in the photos of the data packages.
    std::map<std::string, std::vector<Box>> heldReal;
    for (const facefind::RealFace& r : facefind::ReadRealFaces(data + "/real_faces.txt"))
      if (r.held) heldReal[facefind::PhotoFileName(r.path)].push_back({r.x, r.y, r.w, r.h});
    size_t heldCount = 0;
    for (const auto& [file, boxes] : heldReal) heldCount += boxes.size();
    std::printf("\nreal faces held out of training (%zu faces in %zu photos; other faces there are not listed)\n", heldCount,
                heldReal.size());
    std::printf("%-20s %8s %8s\n", "", "found", "missed");
    for (int who = 0; who < 4; ++who) {
      Tally t;
      for (const auto& [file, truth] : heldReal) Score(detect(who, ReadPpm(data + "/" + file)), truth, t);
      std::printf("%-20s %8d %8d\n", names[who], t.found, t.missed);
    }
  } catch (const std::exception& e) {
    std::cerr << "facefind_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
