/*
 * Runs the position transform and the snapshot save and load on a param's state, each as a lambda
 * handed to Boundary.
 */
#include "phototune/engine/QORBoundary.h"
#include "phototune/engine/QORFunctions.h"

using namespace phototune::engine;

bool QOR_TransPosition(QORParam* param, const QORTransInfo& info) {
  // Another failure still waiting for the caller blocks this one; a refused transform does not.
  if (!param || (param->lastError != TQR_SUCCESS && param->lastError != TQR_TRANSFORM)) return false;
  return Boundary(param, false, [&](QORParamState& s) {
    s.TransPosition(info);
    // Reached only when the transform did not throw, so this clears the TQR_TRANSFORM an earlier
    // refused call left.
    param->lastError = TQR_SUCCESS;
    return true;
  });
}

void QOR_GetCorrectionParam(QORParam* param, QORCorrectionParam400* snapshot, bool lock) {
  Boundary(param, [&](QORParamState& s) {
    Require(snapshot != nullptr);
    s.SaveSnapshot(*snapshot, lock);
  });
}

void QOR_SetCorrectionParam(QORParam* param, QORCorrectionParam400* snapshot) {
  Boundary(param, [&](QORParamState& s) {
    // Checked first because the next line dereferences the pointer.
    Require(snapshot != nullptr);
    s.LoadSnapshot(*snapshot);
  });
}
