#pragma once
#include <new>

#include "phototune/image/QORImagesRGB16.h"

namespace phototune::correction {

// The frame of every correction, effect and tone handler: both images must be there and of
// one size (else 3); a recoverable failure leaves output a copy of input, so that the feature
// is skipped and the run goes on; any other failure that is not the library's becomes 11.
template <class F>
void RunHandler(QORImageInstRGB48& input, QORImageInstRGB48& output, F&& body) {
  if (!input.GetImagePtr() || !output.GetImagePtr() || input.GetWidth() != output.GetWidth() ||
      input.GetHeight() != output.GetHeight())
    throw QORException(QORException::QOREX_PARAMETER);
  try {
    body();
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    TQConv_RAW8_8ToRAW8_8(&input, &output);
  } catch (const std::bad_alloc&) {
    throw QORException(QORException::QOREX_MEMORY);
  } catch (...) {
    throw QORException(QORException::QOREX_UNEXPECTED);
  }
}

}  // namespace phototune::correction
