#pragma once
// The printer side of GDI under the Windows names: the wide device mode with
// its standard layout, printer device contexts over the embedded spooler, their
// device capabilities and the driver escapes, which the stand-in driver's
// model answers (platform/spooler/DriverModel.h).
#include <cstddef>
#include <map>
#include <optional>
#include <string>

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

// ---- Drawing on printer device contexts ----
// A document started on a printer's device context becomes a job of the
// embedded spooler: <spooler folder>/jobs/doc-<id>.json holds its status
// ("spooling", "completed", "aborted"), its pages and what was drawn where,
// and each ended page is written beside it as doc-<id>-page<n>.png. Both are
// written whole (temporary file beside + rename), so a failed page leaves no
// file. A page keeps a raster of the printable area (HORZRES x VERTRES) at
// the driver's resolution; a page above kMaxPageRasterPixels is kept at a
// whole fraction of it (its "rasterScale" in the job file).

inline constexpr int GETTECHNOLOGY = 20;
// What GETTECHNOLOGY answers for an XPS driver: the XPS document namespace.
inline constexpr const char* kXpsTechnology = "http://schemas.microsoft.com/xps/2005/06";
inline constexpr uint64_t kMaxPageRasterPixels = 36'000'000;

using HGDIOBJ = void*;
using HBITMAP = void*;
using HRGN = void*;
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};

inline constexpr int MM_TEXT = 1;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int SP_ERROR = -1;
// Region kinds that SelectClipRgn answers.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

// Re-applies a device mode to an open context; answers the context.
HDC ResetDCW(HDC hdc, const DEVMODEW* lpInitData);
// The previous mode, 0 on failure.
int SetMapMode(HDC hdc, int iMode);
int SetStretchBltMode(HDC hdc, int mode);
// The spooler job id of the new document, SP_ERROR on failure.
int StartDocW(HDC hdc, const DOCINFOW* lpdi);
// Above 0 on success, SP_ERROR (or 0) on failure.
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
// A null region removes the clip. Answers the new clip's kind, RGN_ERROR on failure.
int SelectClipRgn(HDC hdc, HRGN hrgn);
// A memory context holding a 1 x 1 bitmap until another is selected.
HDC CreateCompatibleDC(HDC hdc);
// Selects a bitmap into a memory context; answers the one it replaces, null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Copies the source rectangle of a memory context's bitmap stretched onto the
// destination rectangle of a printer's open page, nearest pixel (the stretch
// modes all draw so), inside the clip; only SRCCOPY, and positive sizes.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop);
// Deletes a bitmap (not while it is selected) or a region.
BOOL DeleteObject(HGDIOBJ ho);

// Faults a test switches on for the device-context calls. Each named call
// ("CreateDCW", "ResetDCW", "SetMapMode", "SetStretchBltMode", "StartDocW",
// "StartPage", "EndPage", "EndDoc", "AbortDoc", "CreateRectRgn",
// "SelectClipRgn", "CreateCompatibleDC", "SelectObject", "StretchBlt",
// "DeleteObject") fails at its nth call from now (1 the next, 0 every one).
// `diskBytes` is what the disk still takes of page files: an ended page that
// does not fit fails its EndPage with ERROR_DISK_FULL and leaves no file.
struct GdiFaults {
  std::map<std::string, int> failAt;
  std::optional<uint64_t> diskBytes;
};
// Replaces the faults in force, counting calls afresh.
void setGdiFaults(const GdiFaults& faults);
void clearGdiFaults();
class ScopedGdiFaults {
 public:
  explicit ScopedGdiFaults(const GdiFaults& faults) { setGdiFaults(faults); }
  ~ScopedGdiFaults() { clearGdiFaults(); }
  ScopedGdiFaults(const ScopedGdiFaults&) = delete;
  ScopedGdiFaults& operator=(const ScopedGdiFaults&) = delete;
};

}  // namespace platform::win32
