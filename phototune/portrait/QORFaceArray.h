#pragma once
#include <vector>

#include "phototune/image/QORGeometry.h"

// The faces a portrait correction works on, in the coordinates of the image it is given.
using QORFaceArray = std::vector<QORFacePosition>;
