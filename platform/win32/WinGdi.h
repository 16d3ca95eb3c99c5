#pragma once
// The printer side of GDI under the Windows names: the wide device mode with
// its standard layout, printer device contexts over the embedded spooler, their
// device capabilities and the driver escapes, which the stand-in driver's
// model answers (platform/spooler/DriverModel.h).
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/spooler/DevMode.h"
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

using HDC = void*;
using HWND = void*;

struct POINT {
  LONG x;
  LONG y;
};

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
