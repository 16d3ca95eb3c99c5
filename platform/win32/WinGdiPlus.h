#pragma once
// The GDI+ bitmap calls that printing uses, under their flat-API names, over
// platform/imaging: an image file opened as a bitmap, its size, and a GDI
// bitmap made from it. Pixels are decoded only when the GDI bitmap is drawn,
// one row at a time, so a bitmap costs no more than its decoder.
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

enum GpStatus : int32_t {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
};

struct GpImage;
struct GpBitmap;
using ARGB = DWORD;

// JPEG, PNG and BMP files, told by their first bytes.
GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
// A GDI bitmap of the image; transparent pixels show `background`.
GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, ARGB background);
GpStatus GdipDisposeImage(GpImage* image);

// The image a bitmap is (GpBitmap is a kind of GpImage).
inline GpImage* asImage(GpBitmap* bitmap) { return reinterpret_cast<GpImage*>(bitmap); }

}  // namespace platform::win32
