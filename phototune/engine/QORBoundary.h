#pragma once
#include <new>

#include "phototune/engine/QORParam.h"
#include "phototune/engine/QORParamState.h"

namespace phototune::engine {

// The frame of every QOR_ function: a null state is 3; whatever the body throws becomes the
// handle's lastError (the library's codes as reported to callers, no memory as 2, anything
// else 11) and the function answers neutral. A null handle has nowhere to report to.
template <class R, class F>
R Boundary(QORParam* param, R neutral, F&& body) {
  if (!param) return neutral;
  try {
    if (!param->state) throw QORException(QORException::QOREX_PARAMETER);
    return body(*static_cast<QORParamState*>(param->state));
  } catch (const QORException& e) {
    param->lastError = e.getTQResult();
  } catch (const std::bad_alloc&) {
    param->lastError = TQR_MEMORY;
  } catch (...) {
    param->lastError = TQR_UNEXPECTED;
  }
  return neutral;
}

template <class F>
void Boundary(QORParam* param, F&& body) {
  Boundary(param, 0, [&](QORParamState& s) {
    body(s);
    return 0;
  });
}

inline void Require(bool ok) {
  if (!ok) throw QORException(QORException::QOREX_PARAMETER);
}

}  // namespace phototune::engine
