#pragma once
#include "phototune/image/Export.h"

// Result codes handed to callers.
enum tagTQRESULT : int {
  TQR_SUCCESS = 0,
  TQR_MEMORY = 2,
  TQR_PARAMETER = 3,
  TQR_NO_IMAGE = 5,
  TQR_VERSION = 7,
  TQR_TRANSFORM = 8,
  TQR_TOO_LARGE = 9,
  TQR_TOO_SMALL = 10,
  TQR_UNEXPECTED = 11,
};

// The one exception of the library; the engine boundary turns it into a tagTQRESULT.
class PHOTOTUNE_API QORException {
public:
  enum QOREx_t : int {
    QOREX_SUCCESS = 0,
    QOREX_MEMORY = 2,
    QOREX_PARAMETER = 3,
    QOREX_NO_IMAGE = 5,
    QOREX_VERSION = 7,
    QOREX_TRANSFORM = 8,
    QOREX_TOO_LARGE = 9,
    QOREX_TOO_SMALL = 10,
    QOREX_UNEXPECTED = 11,
    // Internal codes, reported as 11.
    QOREX_DEGENERATE = 14,
    QOREX_DOMAIN = 15,
    QOREX_NO_RESULT = 16,
    QOREX_COLOR_SPACE = 17,
  };

  explicit QORException(QOREx_t code) : m_code(code) {}
  explicit QORException(int code) : m_code(static_cast<QOREx_t>(code)) {}
  ~QORException() {}

  bool canRecoveryException() const;
  tagTQRESULT getTQResult() const;
  QOREx_t code() const { return m_code; }

private:
  QOREx_t m_code;
};
