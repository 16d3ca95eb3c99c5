#pragma once
// One detection from the caller's image to the kept faces, against any model; the exports
// run it with the built-in one.
#include "facefind/detect/FaceFind.h"
#include "facefind/detect/Scan.h"

namespace facefind {

// kFdOk when the option words are valid; the order of the checks decides the code.
int32_t FdCheckOption(const FdDetectOption& option);
int32_t FdCheckImageInfo(const FdImageInfo& image);

// The faces {x, y, w, h, kind, angle, score} in the caller's image, or a negative code.
int32_t FdDetect(const FdImageInfo& image, const FdDetectOption& option, const FdModel& model,
                 std::vector<FdCandidate>& faces);
int32_t FdFaceDetectionWith(const FdModel& model, const FdImageInfo* image, const FdDetectOption* option,
                            FdDetectResult** out);

void FdSineCosine(int angle, int32_t& sine, int32_t& cosine);
void FdFillFaceRecord(const FdCandidate& face, FdFaceRecord& record);

}  // namespace facefind
