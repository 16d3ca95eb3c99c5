#include "phototune/image/QORImageBase.h"

QORImageBase::QORImageBase() = default;

QORImageBase::QORImageBase(colorSpace_t space) : m_space(space) {}

QORImageBase::~QORImageBase() = default;

void QORImageBase::Init() {
  m_width = m_height = m_stride = 0;
  m_pixels = nullptr;
  m_format = INTERNAL;
  m_space = NotFixed;
  m_status = m_error = TQR_SUCCESS;
}

void QORImageBase::SetImageData(int width, int height, int stride, void* pixels,
                                colorFormat_t format, colorSpace_t space) {
  m_width = width;
  m_height = height;
  m_stride = stride;
  m_pixels = pixels;
  m_format = format;
  m_space = space;
}

void QORImageBase::SetImageData(const QORImageBase& other) {
  SetImageData(other.GetWidth(), other.GetHeight(), other.GetStride(), other.GetImagePtr(),
               other.GetColorFormat(), other.GetColorSpace());
}
