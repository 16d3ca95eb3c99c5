#pragma once
// The real faces of the data packages' photos, listed in facefind/model/real_faces.txt: read
// by the trainer and by the bench.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace facefind {

struct RealFace {
  std::string path;  // of the photo, from the root its package installs into
  int x, y, w, h;    // the face box, as a frontal cascade frames a face
  bool held;
};

// Lines of PACKAGE PATH X Y W H train|held; '#' starts a comment.
inline std::vector<RealFace> ReadRealFaces(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<RealFace> out;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string package, split;
    RealFace r{};
    if (!(words >> package >> r.path >> r.x >> r.y >> r.w >> r.h >> split) || (split != "train" && split != "held") ||
        r.x < 0 || r.y < 0 || r.w < 20 || r.h < 20)
      throw std::runtime_error(file + ":" + std::to_string(lineNo) + ": not PACKAGE PATH X Y W H train|held");
    r.held = split == "held";
    out.push_back(r);
  }
  return out;
}

// The name scripts/face-data gives a listed photo in the data folder.
inline std::string PhotoFileName(std::string path) {
  std::replace(path.begin(), path.end(), '/', '_');
  return "real_" + path + ".ppm";
}

}  // namespace facefind
