/*
 * Sorts the stored code two ways: 5 and 14 to 16 count as recoverable, while 14 to 17 are reported
 * as 11 and others pass unchanged.
 */
#include "phototune/image/QORException.h"

bool QORException::canRecoveryException() const {
  switch (m_code) {
    case QOREX_NO_IMAGE:
    case QOREX_DEGENERATE:
    case QOREX_DOMAIN:
    case QOREX_NO_RESULT:
      return true;
    default:
      return false;
  }
}

tagTQRESULT QORException::getTQResult() const {
  switch (m_code) {
    case QOREX_DEGENERATE:
    case QOREX_DOMAIN:
    case QOREX_NO_RESULT:
    case QOREX_COLOR_SPACE:
      return TQR_UNEXPECTED;
    default:
      return static_cast<tagTQRESULT>(m_code);
  }
}
