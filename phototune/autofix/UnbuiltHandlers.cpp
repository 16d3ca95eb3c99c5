#include "phototune/autofix/AutoFixHandlers.h"

// Stand-ins for the handlers that are built elsewhere and linked in beside these; the
// real definitions replace them. Until then sensing gives no colour-balance estimate and
// the table stages end the run with 11 rather than pass as done.
__attribute__((weak)) void TQColourBalance_Precorrect(QORImageYCC24*, QORImageYCC24*, QORAutoFixState*) {}
__attribute__((weak)) void TQColourBalance_EstimateTemperature(QORImagesRAW8_0*, QORImageYCC24*,
                                                               QORAutoFixState* state) {
  state->colourBalance.colourTemperature = QORColourBalance::kNoEstimate;
}
__attribute__((weak)) void TQAutoFix_Produce(QORImagesRAW8_0*, QORImageYCC24*, QORAutoFixState*) {
  throw QORException(QORException::QOREX_UNEXPECTED);
}
__attribute__((weak)) void TQAutoFix_ProduceLocal(QORImageY8*, QORImageY8*, QORAutoFixState*) {
  throw QORException(QORException::QOREX_UNEXPECTED);
}
__attribute__((weak)) void TQAutoFix_Apply(QORImageRAW8_8*, QORImageRAW8_8*, QORAutoFixState*) {
  throw QORException(QORException::QOREX_UNEXPECTED);
}
