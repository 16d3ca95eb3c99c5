#pragma once
// Merging the candidates of all levels into faces, and their boxes in the caller's image.
#include "facefind/detect/Scan.h"

namespace facefind {

bool FdCandidatesMatch(const FdCandidate& a, const FdCandidate& b);
// Replaces the list by the kept groups {x, y, w, h, kind, angle, best score}.
void FdGroupCandidates(FdCandidateList& list);
void FdMapToImage(FdCandidateList& list, int workWidth, int workHeight, int imageWidth, int imageHeight);

}  // namespace facefind
