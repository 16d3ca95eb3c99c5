/*
 * Opens an image file far enough to learn its size and gives the caller an opaque handle to the
 * record. Later calls resolve that handle through the handle table, so GpImage and GpBitmap
 * pointers are tokens that are never dereferenced here. A GDI bitmap made from the record shares
 * its frame instead of copying pixels. Failures come back as the returned status.
 */
#include "platform/win32/WinGdiPlus.h"

#include <memory>

#include "platform/imaging/Decoder.h"
#include "platform/text/Utf.h"
#include "platform/win32/GdiContext.h"

namespace platform::win32 {
namespace {

struct ImageObject : detail::HandleObject {
  uint32_t width = 0, height = 0;
  std::shared_ptr<imaging::Frame> frame;
};

ImageObject* imageOf(const void* handle) { return detail::findHandleAs<ImageObject>(handle); }

// Meant for failed results only: a success code would reach the default and become GenericError.
GpStatus statusOf(imaging::HResult result) {
  switch (result) {
    case imaging::kFileNotFound: return FileNotFound;
    case imaging::kUnknownFormat:
    case imaging::kBadHeader: return UnknownImageFormat;
    case imaging::kOutOfMemory:
    case imaging::kTooLarge: return OutOfMemory;
    default: return GenericError;
  }
}

}  // namespace

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) {
  if (filename == nullptr || bitmap == nullptr) return InvalidParameter;
  *bitmap = nullptr;
  if (detail::faultInjected("GdipCreateBitmapFromFile")) return Win32Error;
  std::unique_ptr<imaging::Decoder> decoder;
  imaging::HResult r = imaging::Decoder::createFromFilename(text::utf16ToUtf8(filename), decoder);
  if (imaging::failed(r)) return statusOf(r);
  auto image = std::make_unique<ImageObject>();
  r = decoder->getFrame(0, image->frame);
  if (imaging::failed(r)) return statusOf(r);
  // The size is read before the handle is registered, so a failure at any step leaves *bitmap null
  // and the unique_ptrs free what was built.
  r = image->frame->getSize(image->width, image->height);
  if (imaging::failed(r)) return statusOf(r);
  *bitmap = static_cast<GpBitmap*>(detail::registerHandle(std::move(image)));
  return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  const ImageObject* o = imageOf(image);
  if (o == nullptr || width == nullptr) return InvalidParameter;
  *width = o->width;
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  const ImageObject* o = imageOf(image);
  if (o == nullptr || height == nullptr) return InvalidParameter;
  *height = o->height;
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, ARGB background) {
  const ImageObject* o = imageOf(bitmap);
  if (o == nullptr || hbmReturn == nullptr) return InvalidParameter;
  *hbmReturn = nullptr;
  if (detail::faultInjected("GdipCreateHBITMAPFromBitmap")) return Win32Error;
  auto b = std::make_unique<detail::GdiBitmap>();
  b->width = o->width;
  b->height = o->height;
  b->source = o->frame;  // shared: the GDI bitmap outlives a disposed image
  // Only stored here; no pixel is blended during this call.
  b->background = background;
  *hbmReturn = detail::registerHandle(std::move(b));
  return Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
  // The lookup comes first, so a handle that does not resolve to an image is refused without being
  // closed.
  if (imageOf(image) == nullptr || !detail::closeHandle(image)) return InvalidParameter;
  return Ok;
}

}  // namespace platform::win32
