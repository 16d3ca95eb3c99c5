#pragma once
// The spooler's printer and driver information under the Windows names, over
// the embedded spooler's printer database (platform/spooler). Records are
// laid out as Windows does: the structure first, its texts after it in the
// same buffer. Ask with a zero-sized buffer for the size first.
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

using DWORDLONG = uint64_t;

inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
inline constexpr DWORD PRINTER_STATUS_OFFLINE = 0x00000080;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;

// DocumentPropertiesW modes and its answer
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_PROMPT = 4;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr LONG IDOK = 1;

// DeviceCapabilitiesW
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr size_t DC_BINNAME_CHARS = 24;  // WCHARs per entry
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_COPIES = 18;
inline constexpr WORD DC_COLORDEVICE = 32;
inline constexpr WORD DMBIN_USER = 256;
inline constexpr WORD DC_PERSONALITY = 25;
inline constexpr size_t DC_PERSONALITY_CHARS = 32;  // WCHARs per entry

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPVOID pDevMode;
  DWORD DesiredAccess;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPVOID pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  LPVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // names ended by NUL each, the list by an empty name
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

struct DRIVER_INFO_6W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  DWORDLONG dwlDriverVersion;
  LPWSTR pszMfgName;
  LPWSTR pszOEMUrl;
  LPWSTR pszHardwareID;
  LPWSTR pszProvider;
};

// Level 2 records of the printers the flags select (local printers have no
// server, connections have one), one after the other, their texts after them.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned);
// The default printer's name. *pcchBuffer is the buffer's size in characters
// and receives the size needed, the NUL included; ERROR_FILE_NOT_FOUND when
// no printer is the default.
BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// A printer of the database by name (ASCII case ignored); pDefault may be null.
BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault);
// Level 2. A buffer smaller than *pcbNeeded fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2, 3 and 6; pEnvironment null for the current one.
BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded);
BOOL ClosePrinter(HANDLE hPrinter);

// The printer's device mode as its driver's model gives it. fMode 0 answers
// the size of a whole device mode; DM_OUT_BUFFER writes the current one to
// pDevModeOutput; with DM_IN_BUFFER the fields pDevModeInput marks in dmFields
// (and a private part of the driver's) are merged in and checked first. IDOK,
// or a negative value on failure. The printer is hPrinter, else pDeviceName.
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode);
// What the printer's driver reports: DC_PAPERS (WORD paper numbers),
// DC_PAPERSIZE (a POINT per paper, 0.1 mm), DC_COPIES, DC_PERSONALITY
// (32-WCHAR entries; a CUPS printer's document formats), DC_BINS (WORD bin
// numbers from DMBIN_USER), DC_BINNAMES (24-WCHAR entries),
// DC_ENUMRESOLUTIONS (two LONGs, x and y dots per inch, each), DC_DUPLEX and
// DC_COLORDEVICE (1 or 0). A null pOutput answers the count; -1 on failure.
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode);

// ---- raw documents of the embedded spooler (platform/spooler/SpoolJobs.h)

inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
inline constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
inline constexpr DWORD ERROR_PRINT_CANCELLED = 63;
inline constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // must be null: the spooler writes only its own job files
  LPWSTR pDatatype;    // "RAW" or "XPS_PASS"; null for the driver's default
};

// Level 1 only. Answers the spooler job id, 0 on failure. A printer that works
// offline refuses with ERROR_NOT_READY; one handle holds one document at a time.
// On a CUPS printer only a raw queue takes a document (ERROR_NOT_SUPPORTED on
// others), of the datatype "RAW"; a server that does not answer fails with
// ERROR_NOT_READY and a queue gone since the open with ERROR_INVALID_PRINTER_NAME.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
// Appends to the job file; *pcWritten is what was written, which a full disk
// makes smaller than cbBuf (the call then fails with ERROR_DISK_FULL).
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
// WritePrinter of the next cbBuf bytes of a file of CreateFileW, from its
// position, which moves on by *pcWritten: the bytes go from file to job file
// through the spooler's own buffer, not through one of the caller's. The same faults and
// answers as WritePrinter, and besides: ERROR_HANDLE_EOF when the file ends
// first, ERROR_READ_FAULT when it cannot be read (what was moved before is
// in *pcWritten), ERROR_INVALID_HANDLE when hFile is no such file.
BOOL WritePrinterFromFile(HANDLE hPrinter, HANDLE hFile, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndPagePrinter(HANDLE hPrinter);
// Closes the job file and delivers it to the printer's port (on a CUPS
// printer: finishes the job and follows it to its end within its bound), and answers
// whether the printer took it: when it did not (no printer on the port, or
// one that refused or gave up the job), the call fails with
// ERROR_PRINT_CANCELLED and the job is "error" with the printer's answer; a
// job file that cannot be finished fails with ERROR_GEN_FAILURE. Either way
// the document is over and its job file removed.
BOOL EndDocPrinter(HANDLE hPrinter);
// Gives the open document up: its job is "aborted" and its file removed.
BOOL AbortPrinter(HANDLE hPrinter);

// Faults of the document calls, for tests: process-wide, off by default.
struct SpoolFaults {
  bool offline = false;        // StartDocPrinterW: ERROR_NOT_READY
  bool refuseStart = false;    // StartDocPrinterW: ERROR_ACCESS_DENIED
  bool refusePage = false;     // StartPagePrinter: ERROR_GEN_FAILURE
  // WritePrinter of a document fails (ERROR_GEN_FAILURE) once this many of
  // its bytes were written; the bytes up to that point are written.
  int64_t failWriteAfter = -1;
  // WritePrinter of a document answers success but writes no further than
  // this many of its bytes (a short write).
  int64_t shortWriteAfter = -1;
  // The spool disk holds only this many bytes of a document (ERROR_DISK_FULL).
  int64_t diskBytes = -1;
  bool failEndPage = false;    // EndPagePrinter: ERROR_GEN_FAILURE
  bool failEndDoc = false;     // EndDocPrinter: ERROR_GEN_FAILURE, the job is aborted
  bool failClose = false;      // ClosePrinter of a handle that held a document
  bool failAbort = false;      // AbortPrinter: ERROR_GEN_FAILURE
};
void setSpoolFaults(const SpoolFaults& faults);
SpoolFaults spoolFaults();

}  // namespace platform::win32
