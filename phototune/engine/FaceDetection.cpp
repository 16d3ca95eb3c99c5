/*
 * Finds faces on image B, turns the detector's records into the program's own face type and files
 * them in the state. SenseFaces sets up and runs the detection, and StoreFaces splits the result
 * into other kinds, the scored face list and the full list it hands back in all. That full list
 * stays in B coordinates, while the lists in the state are in input coordinates. FinishFaceSensing
 * takes the full list later and can replace the scored one with it, then measure each face's
 * detail on image A.
 */
#include "phototune/engine/FaceDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "phototune/image/QORImageY8.h"

QORFaceAttribute::~QORFaceAttribute() = default;

namespace {

// TQFaceDetect_SetOption looks a row up by its exact name and copies the three numbers into the
// option words.
struct Mode {
  const char* name;
  int orientation, radius, margin;
};
constexpr Mode kModes[] = {{"normalMode", 1, 1, 0}, {"speedMode", 2, 1, 5}, {"fullSpeedMode", 0, 2, 10}};

// Faces of score 30 or more make the face list.
constexpr int kFaceListScore = 30;

// The centre of a quadrangle's bounding box on each axis.
QORPoint PartCentre(const FdQuad& q, int& sumX, int& sumY) {
  int minX = q.corner[0].x, maxX = minX, minY = q.corner[0].y, maxY = minY;
  for (const FdPoint& p : q.corner) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // The sums stay undivided: three parts add two values each, so the caller divides by 6 once and
  // rounds once.
  sumX += maxX + minX;
  sumY += maxY + minY;
  // Halves round up: edges 10 and 13 give 24 >> 1 = 12.
  return QORPoint((maxX + minX + 1) >> 1, (maxY + minY + 1) >> 1);
}

}  // namespace

QORFaceAttribute TQFaceDetect_FromRecord(const FdFaceRecord& r) {
  QORFaceAttribute f;
  const FdQuad& q = r.faceAgain;  // corners TL, BL, BR, TR
  // The record goes round the quadrangle, while p0 to p3 run top left, top right, bottom left,
  // bottom right, hence the order 0, 3, 1, 2.
  f.p0 = QORPoint(q.corner[0].x, q.corner[0].y);
  f.p1 = QORPoint(q.corner[3].x, q.corner[3].y);
  f.p2 = QORPoint(q.corner[1].x, q.corner[1].y);
  f.p3 = QORPoint(q.corner[2].x, q.corner[2].y);
  int sx = 0, sy = 0;
  f.e1 = PartCentre(r.leftEye, sx, sy);
  f.e2 = PartCentre(r.rightEye, sx, sy);
  f.m = PartCentre(r.mouth, sx, sy);
  const double dx = f.e1.x - f.e2.x, dy = f.e1.y - f.e2.y;
  // Holds twice the distance between the eye centres: eyes 30 across and 40 down from each other
  // are 50 apart and give 100.
  f.eyeDistance = static_cast<int>(2 * std::sqrt(dx * dx + dy * dy) + 0.5);
  f.centre = QORPoint((sx + 3) / 6, (sy + 3) / 6);
  f.kind = r.kind;
  f.angle = r.angle;
  // A fixed-point factor of about 3.92 with rounding: 255 becomes 1000 and 128 becomes 502. The
  // unsigned product still fits 32 bits at 255.
  f.score = static_cast<int>((static_cast<uint32_t>(r.score) * 16448250u + 2097152u) >> 22);
  return f;
}

namespace {

// Best score first, then the larger eye distance, then the position from left to right and top to
// bottom. The later keys give equal scores a settled order, which std::sort alone doesn't promise.
bool Before(const QORFaceAttribute& a, const QORFaceAttribute& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.eyeDistance != b.eyeDistance) return a.eyeDistance > b.eyeDistance;
  if (a.centre.x != b.centre.x) return a.centre.x < b.centre.x;
  return a.centre.y < b.centre.y;
}

// Faces from a fromW x fromH frame into a toW x toH one; 3 while a size is not known.
void Rescale(std::vector<QORFacePosition>& faces, int fromW, int fromH, int toW, int toH) {
  if (fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0) throw QORException(QORException::QOREX_PARAMETER);
  for (QORFacePosition& f : faces)
    TQFacePosition_MultiplyXY(&f, static_cast<double>(toW) / fromW, static_cast<double>(toH) / fromH);
}

void BToInput(const CoordinateMapper& m, std::vector<QORFacePosition>& faces) {
  Rescale(faces, m.bWidth, m.bHeight, m.inputWidth, m.inputHeight);
}

// The face list from faces found on B: coordinates limited to B, then in input coordinates.
void ReplaceFaceList(QORParamState& state, const std::vector<QORFaceAttribute>& faces) {
  const int bw = state.mapper.bWidth, bh = state.mapper.bHeight;
  std::vector<QORFacePosition> list;
  list.reserve(faces.size());
  for (const QORFaceAttribute& f : faces) {
    QORFacePosition p(static_cast<const QORFacePosition&>(f));
    for (QORPoint* pt : {&p.p0, &p.p1, &p.p2, &p.p3, &p.e1, &p.e2, &p.m}) {
      // The limit is the width itself, not the last column, because a face's right edge may lie at
      // the picture's border. With bw = 640, -5 becomes 0 and 650 becomes 640.
      pt->x = std::clamp(pt->x, 0, bw);
      pt->y = std::clamp(pt->y, 0, bh);
    }
    list.push_back(p);
  }
  // The conversion may throw, so it runs on the local list and leaves the state's old faces in
  // place if it fails.
  BToInput(state.mapper, list);
  state.faces = std::move(list);
  state.faceImageWidth = bw;
  state.faceImageHeight = bh;
}

// Measures how much fine detail a face holds: the box round its corners is cut out, brought to a
// short side of 192 and turned grey, and the strongest local differences are averaged. Equal sizes
// make the values of small and large faces comparable.
int LayoutValue(QORImagesRAW8_0& a, const QORFacePosition& f) {
  const int minX = std::min({f.p0.x, f.p1.x, f.p2.x, f.p3.x}), maxX = std::max({f.p0.x, f.p1.x, f.p2.x, f.p3.x});
  const int minY = std::min({f.p0.y, f.p1.y, f.p2.y, f.p3.y}), maxY = std::max({f.p0.y, f.p1.y, f.p2.y, f.p3.y});
  // A box that is empty or reaches outside the image counts as 0; right and bottom edges equal to
  // the image's size are still inside.
  if (minX < 0 || minY < 0 || maxX > a.GetWidth() || maxY > a.GetHeight() || maxX <= minX || maxY <= minY) return 0;
  const int w = maxX - minX, h = maxY - minY;
  QORImagesRAW8_0 box;
  if (!box.CreateImageBuffer(w, h)) throw QORException(QORException::QOREX_MEMORY);
  for (int y = 0; y < h; ++y) std::memcpy(box.RowPtr(y), a.RowPtr(minY + y) + minX * 3, static_cast<size_t>(w) * 3);
  QORImagesRAW8_0 sized;
  int sw = 0, sh = 0;
  ShortSideSize(w, h, 192, sw, sh);
  if (std::min(w, h) <= 192)
    TQResizeNN_sRAW8_0(&box, &sized, sw, sh);
  else
    TQResizeAve_sRAW8_0(&box, &sized, sw, sh);
  QORImageY8 grey;
  TQConv_sRAW8_0ToY8(&sized, &grey);
  const int gw = grey.GetWidth(), gh = grey.GetHeight();
  int64_t histogram[256] = {};
  for (int y = 1; y + 1 < gh; ++y) {
    const uint8_t *up = grey.RowPtr(y - 1), *row = grey.RowPtr(y), *down = grey.RowPtr(y + 1);
    for (int x = 1; x + 1 < gw; ++x) {
      const int sum = up[x - 1] + up[x] + up[x + 1] + row[x - 1] + row[x + 1] + down[x - 1] + down[x] + down[x + 1];
      // The eight neighbours less eight times the centre come to at most 2040 in size, so a ninth
      // is at most 226 and fits the histogram.
      ++histogram[std::abs((sum - 8 * row[x]) / 9)];
    }
  }
  // About the top 3 percent of the pixels count: at 192 x 192 the limit is 1105.92, and the walk
  // from the strongest bin down stops once more than that are gathered.
  const double limit = 0.03 * gw * gh;
  int64_t count = 0, weighted = 0;
  for (int bin = 255; bin >= 0; --bin) {
    count += histogram[bin];
    weighted += histogram[bin] * bin;
    if (count > limit) break;
  }
  // Ten times the mean: 600 pixels in bin 20 and 600 in bin 10 give 10 * 18000 / 1200 = 150.
  // Multiplying first keeps one decimal digit through the integer division.
  return count ? static_cast<int>(10 * weighted / count) : 0;
}

}  // namespace

bool TQFaceDetect_SetOption(FdDetectOption& option, const QORImagesDIB8_0& image, const char* mode) {
  return TQFaceDetect_SetOption(option, image.GetWidth(), std::abs(image.GetHeight()), mode);
}

bool TQFaceDetect_SetOption(FdDetectOption& option, int width, int height, const char* mode) {
  const Mode* found = nullptr;
  for (const Mode& m : kModes)
    if (mode && std::strcmp(m.name, mode) == 0) found = &m;
  // An unknown or null mode leaves the option words untouched.
  if (!found) {
    std::fputs("faceMode_error\n", stdout);
    return false;
  }
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  // The short side is raised to at least 1 because it divides below.
  const unsigned longSide = std::max(w, h), shortSide = std::max(1u, std::min(w, h));
  option.word[kFdWorkShort] = 416;
  option.word[kFdCheckedA] = 0;
  option.word[kFdKindMask] = 31;
  // The long side that goes with a short side of 416, rounded: 640 x 480 gives 640 * 832 / 480 =
  // 1109, then 1110 / 2 = 555.
  option.word[kFdWorkLong] = static_cast<int32_t>((longSide * 832 / shortSide + 1) / 2);
  option.word[kFdOrientation] = found->orientation;
  option.word[kFdRadius] = found->radius;
  option.word[kFdMargin] = found->margin;
  return true;
}

void TQFaceDetect_Run(const FdDetectOption& option, const QORImagesDIB8_0& image, std::vector<QORFaceAttribute>& out) {
  FdImageInfo info{};
  info.pixels = static_cast<const uint8_t*>(image.GetImagePtr());
  // The detector's sizes have 16 bits, so longer sides are capped at 65535 instead of wrapping
  // round.
  info.width = static_cast<uint16_t>(std::min(image.GetWidth(), 65535));
  info.height = static_cast<uint16_t>(std::min(std::abs(image.GetHeight()), 65535));
  info.stride = image.GetStride();
  // A DIB of positive height stores its bottom row first; a negative height means top down, which
  // is why the size above takes the absolute value.
  info.bottomUp = image.GetHeight() > 0 ? 1 : 0;
  info.bytesPerPixel = 3;
  info.redOffset = 2, info.greenOffset = 1, info.blueOffset = 0;
  FdDetectResult* result = nullptr;
  // A failed detection leaves the photo without faces; the run goes on.
  if (FdFaceDetection(&info, &option, &result) < 0 || !result) return;
  std::vector<QORFaceAttribute> faces;
  // Growing the vector can throw, and the detector's result has to be released on that path too.
  try {
    for (int i = 0; i < result->count; ++i) faces.push_back(TQFaceDetect_FromRecord(result->face[i]));
  } catch (...) {
    FdFreeDetectResult(&result);
    throw;
  }
  FdFreeDetectResult(&result);
  // Only this run's faces are sorted; they are then appended behind whatever out already held.
  TQFaceDetect_Order(faces);
  out.insert(out.end(), faces.begin(), faces.end());
}

void TQFaceDetect_Order(std::vector<QORFaceAttribute>& faces) {
  // Sorting uses the fine scores, before the next line squeezes 1000 down to 49 and makes near
  // scores equal. A fine score of 598 is the lowest that becomes 30.
  std::sort(faces.begin(), faces.end(), Before);
  for (QORFaceAttribute& f : faces) f.score = static_cast<int>(std::round(f.score * 0.04935483870967742));
}

void TQLayoutSensing_AnalyzeFaces(QORImagesRAW8_0& imageA, const std::vector<QORFacePosition>& faces,
                                  QORParamState& state) {
  // Every face gets its entry in advance, so the values keep matching the faces by index. After a
  // recoverable exception the faces not yet measured stay at 0.
  state.layoutValues.assign(faces.size(), 0);
  try {
    for (size_t i = 0; i < faces.size(); ++i) state.layoutValues[i] = LayoutValue(imageA, faces[i]);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
  }
}

namespace phototune::engine {

void SenseFaces(QORAnalysisBuffer& analysis, QORParamState& state, int mask, std::vector<QORFaceAttribute>& all) {
  QORImagesDIB8_0 dib;
  TQConv_sRAW8_0ToDIB8_0(&analysis.imageB, &dib);
  FdDetectOption option;
  FdInitOption(&option);
  TQFaceDetect_SetOption(option, dib, "normalMode");
  std::vector<QORFaceAttribute> faces;
  TQFaceDetect_Run(option, dib, faces);
  StoreFaces(state, mask, faces, all);
}

void StoreFaces(QORParamState& state, int mask, const std::vector<QORFaceAttribute>& faces,
                std::vector<QORFaceAttribute>& all) {
  std::vector<QORFacePosition> others;
  std::vector<QORFaceAttribute> kept;
  for (const QORFaceAttribute& f : faces) {
    // These kinds are kept apart from the face list. Their kinds and positions are appended in the
    // same order, so the two lists match by index, and both add to earlier entries.
    if (f.kind == 8 || f.kind == 16) {
      others.push_back(static_cast<const QORFacePosition&>(f));
      state.otherFaceKinds.push_back(f.kind);
    } else {
      kept.push_back(f);
    }
  }
  BToInput(state.mapper, others);
  state.otherFaces.insert(state.otherFaces.end(), others.begin(), others.end());
  if (mask & 0x200)
    for (const QORFaceAttribute& f : kept)
      for (int w = 0; w < 3; ++w) state.layoutWords[w].push_back(f.layout[w]);
  // Taken before the low scores are removed, so the caller also gets the faces that miss the face
  // list.
  all = kept;
  std::erase_if(kept, [](const QORFaceAttribute& f) { return f.score < kFaceListScore; });
  ReplaceFaceList(state, kept);
}

void FinishFaceSensing(QORAnalysisBuffer& analysis, QORParamState& state, int mask,
                       const std::vector<QORFaceAttribute>& all) {
  if (!(mask & 0x100)) return;
  // Puts back the faces that StoreFaces left out for their score. faceKinds is rebuilt from the
  // same list, so it matches state.faces by index.
  ReplaceFaceList(state, all);
  state.faceKinds.clear();
  for (const QORFaceAttribute& f : all) state.faceKinds.push_back(f.kind);
  if (mask & 0x80) {
    // A copy is scaled to image A, since state.faces must stay in input coordinates.
    std::vector<QORFacePosition> inA = state.faces;
    Rescale(inA, state.mapper.inputWidth, state.mapper.inputHeight, state.mapper.aWidth, state.mapper.aHeight);
    TQLayoutSensing_AnalyzeFaces(analysis.imageA, inA, state);
  }
}

}  // namespace phototune::engine
