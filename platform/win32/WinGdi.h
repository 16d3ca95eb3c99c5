#pragma once
// The printer side of GDI under the Windows names: the wide device mode with
// its standard layout, printer device contexts over the embedded spooler, their
// device capabilities and the driver escapes, which the stand-in driver's
// model answers (platform/spooler/DriverModel.h).
#include <cstddef>

#include "platform/win32/WinTypes.h"

namespace platform::win32 {

using HDC = void*;
using HWND = void*;

inline constexpr size_t CCHDEVICENAME = 32;
inline constexpr size_t CCHFORMNAME = 32;

struct POINT {
  LONG x;
  LONG y;
};

// The public part of a device mode; dmDriverExtra bytes of the driver's
// private part follow it at offset dmSize.
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;  // 0.1 mm
  int16_t dmPaperWidth;   // 0.1 mm
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW keeps the Windows layout");
using PDEVMODEW = DEVMODEW*;

inline constexpr WORD DM_SPECVERSION = 0x0401;

// dmFields
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr int16_t DMCOLLATE_FALSE = 0;
inline constexpr DWORD DM_MEDIATYPE = 0x02000000;

inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr int16_t DMDUP_SIMPLEX = 1;
inline constexpr int16_t DMDUP_VERTICAL = 2;
inline constexpr int16_t DMDUP_HORIZONTAL = 3;

inline constexpr int16_t DMPAPER_LETTER = 1;
inline constexpr int16_t DMPAPER_TABLOID = 3;
inline constexpr int16_t DMPAPER_LEGAL = 5;
inline constexpr int16_t DMPAPER_A3 = 8;
inline constexpr int16_t DMPAPER_A4 = 9;
inline constexpr int16_t DMPAPER_A5 = 11;
inline constexpr int16_t DMPAPER_B4 = 12;
inline constexpr int16_t DMPAPER_B5 = 13;
inline constexpr int16_t DMPAPER_JAPANESE_POSTCARD = 43;
inline constexpr int16_t DMPAPER_A2 = 66;
inline constexpr int16_t DMPAPER_LAST = 118;
inline constexpr int16_t DMPAPER_USER = 256;

// GetDeviceCaps
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

// ExtEscape
inline constexpr int QUERYESCSUPPORT = 8;

// A device context of a printer of the spooler: pwszDriver is "WINSPOOL" (or
// null), pwszDevice the printer's name. pdm, when given, becomes the context's
// device mode; else the printer's current one is used.
HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
BOOL DeleteDC(HDC hdc);
// Sizes of the context's paper in device pixels at the driver's resolution;
// 0 for an index it does not know.
int GetDeviceCaps(HDC hdc, int index);
// QUERYESCSUPPORT answers whether an escape is supported; the driver's private
// escapes are answered by its model. Below zero on failure, 0 when not supported.
int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);

}  // namespace platform::win32
