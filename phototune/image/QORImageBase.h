#pragma once
#include <cstdint>

#include "phototune/image/Export.h"
#include "phototune/image/QORException.h"

// What every image is: a rectangle of pixels, its layout and its colour space.
class PHOTOTUNE_API QORImageBase {
public:
  enum colorFormat_t : int {
    DIB8_0 = 0,
    RGBA8_0 = 1,
    RAW8_8 = 2,
    RAW8_0 = 3,
    BGRA8_0 = 4,
    BGR8_0 = 5,
    XRGB8_0 = 6,
    INTERNAL = 7,
  };
  enum colorSpace_t : int {
    sRGB = 0,
    AdobeRGB = 2,
    Grey = 99,
    NotFixed = 100,
  };

  QORImageBase();
  explicit QORImageBase(colorSpace_t space);
  QORImageBase(const QORImageBase&) = default;
  QORImageBase& operator=(const QORImageBase&) = default;
  virtual ~QORImageBase();

  virtual void* GetImagePtr() const { return m_pixels; }
  void SetImagePtr(void* p) { m_pixels = p; }

  int GetWidth() const { return m_width; }
  void SetWidth(int w) { m_width = w; }
  int GetHeight() const { return m_height; }
  void SetHeight(int h) { m_height = h; }
  int GetStride() const { return m_stride; }
  void SetStride(int s) { m_stride = s; }
  int GetImageBufSize() const { return m_stride * m_height; }

  colorFormat_t GetColorFormat() const { return m_format; }
  void SetColorFormat(colorFormat_t f) { m_format = f; }
  bool CheckColorFormat() const { return static_cast<unsigned>(m_format) <= 6u; }

  colorSpace_t GetColorSpace() const { return m_space; }
  void SetColorSpace(colorSpace_t s) { m_space = s; }
  bool CheckColorSpace() const { return m_space == sRGB || m_space == AdobeRGB; }

  tagTQRESULT GetStatus() const { return m_status; }
  bool SetStatus(tagTQRESULT s) {
    m_status = s;
    return m_status == TQR_SUCCESS;
  }
  void ResetStatus() {
    m_status = TQR_SUCCESS;
    m_error = TQR_SUCCESS;
  }
  tagTQRESULT GetErrorCode() const { return m_error; }
  void SetErrorCode(tagTQRESULT e) { m_error = e; }

  void SetImageData(int width, int height, int stride, void* pixels, colorFormat_t format,
                    colorSpace_t space);
  void SetImageData(const QORImageBase& other);

protected:
  void Init();

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_stride = 0;
  void* m_pixels = nullptr;
  colorFormat_t m_format = INTERNAL;
  colorSpace_t m_space = NotFixed;
  tagTQRESULT m_status = TQR_SUCCESS;
  tagTQRESULT m_error = TQR_SUCCESS;
};
