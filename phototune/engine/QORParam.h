#pragma once
#include "phototune/image/QORException.h"

// The caller's handle of one correction context. The caller stores what QOR_ParamInit
// returns in state and clears lastError after a failure; the engine refuses to run
// while lastError is not 0.
struct QORParam {
  void* state = nullptr;
  tagTQRESULT lastError = TQR_SUCCESS;
};

// What a feature's status function reports beside its values.
struct stFuncCurrentInfo {
  bool isEnabled = false;
  bool canJobBack = false;
  bool canJobForward = false;
};

// One EXIF rational, numerator then denominator.
struct stQorRational {
  int numerator;
  int denominator;
};
