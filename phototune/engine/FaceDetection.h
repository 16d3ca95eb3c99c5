#pragma once
// The engine's face step: the detection image and options for the face detector, its
// records turned into faces sorted by score, and the face lists of the state.
#include <vector>

#include "facefind/detect/FaceFind.h"
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"

// One detected face: the position the engine keeps, with what the detector said of it.
class QORFaceAttribute : public QORFacePosition {
public:
  QORFaceAttribute() = default;
  ~QORFaceAttribute() override;

  int kind = -1;
  int layout[3] = {-1, -1, -1};
  int eyeDistance = -1;
  QORPoint centre;
  int angle = -1;
};

// Detection modes by name; the engine asks for "normalMode".
bool TQFaceDetect_SetOption(FdDetectOption& option, const QORImagesDIB8_0& image, const char* mode);
bool TQFaceDetect_SetOption(FdDetectOption& option, int width, int height, const char* mode);
// A detector record as a face: corners, part centres, eye distance, score out of 1000.
QORFaceAttribute TQFaceDetect_FromRecord(const FdFaceRecord& record);
// Best first (score, then eye distance, then the centre's x and y), scores to the engine's scale.
void TQFaceDetect_Order(std::vector<QORFaceAttribute>& faces);
// Appends the faces of the image, best first; a detector failure appends none.
void TQFaceDetect_Run(const FdDetectOption& option, const QORImagesDIB8_0& image, std::vector<QORFaceAttribute>& faces);
// One sharpness value per face: the mean of the strongest 3 % of the Laplacian of its box.
void TQLayoutSensing_AnalyzeFaces(QORImagesRAW8_0& imageA, const std::vector<QORFacePosition>& faces,
                                  QORParamState& state);

namespace phototune::engine {

// Sensing bit 0x1 with its layout bits 0x200; the faces of all scores stay for the end.
void SenseFaces(QORAnalysisBuffer& analysis, QORParamState& state, int mask, std::vector<QORFaceAttribute>& all);
// The faces of one detection on B into the state's lists.
void StoreFaces(QORParamState& state, int mask, const std::vector<QORFaceAttribute>& faces,
                std::vector<QORFaceAttribute>& all);
// The end of the sensing driver: bits 0x100 and 0x80 on the faces of SenseFaces.
void FinishFaceSensing(QORAnalysisBuffer& analysis, QORParamState& state, int mask,
                       const std::vector<QORFaceAttribute>& all);

}  // namespace phototune::engine
