/*
 * Answers questions about printers and their drivers from the spooler's database, in the caller's
 * own buffer. OpenPrinterW stores a found record behind a handle, and the calls that take a handle
 * read that stored record, while EnumPrintersW and GetDefaultPrinterW ask the database directly.
 * The structure answers run through answerRecords, which calls one fill function twice, first
 * against a counting RecordWriter and then against a writing one. Text pointers in a finished
 * record lead into the same buffer, so they hold only as long as the caller keeps it in place.
 */
#include "platform/win32/WinSpool.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/spooler/PrinterDatabase.h"
#include "platform/text/Utf.h"
#include "platform/win32/PrinterHandle.h"

namespace platform::win32 {
namespace {

using detail::PrinterObject;

// Places a record and its texts into one caller buffer, or only counts.
class RecordWriter {
 public:
  // Counting starts behind the whole array of structures, so the first text lands right after the
  // last structure. With a null buffer the writer only counts.
  RecordWriter(size_t structSize, LPBYTE buffer, DWORD capacity)
      : buffer_(buffer), capacity_(capacity), used_(structSize) {}

  // A text after the structure; an empty text is a null pointer.
  LPWSTR text(const std::string& utf8) {
    if (utf8.empty()) return nullptr;
    std::u16string units = text::utf8ToUtf16(utf8);
    units.push_back(u'\0');
    return units16(units);
  }
  // A list of names, each ended by NUL, the whole by one more.
  LPWSTR list(const std::vector<std::string>& names) {
    std::u16string units;
    for (const std::string& n : names) {
      units += text::utf8ToUtf16(n);
      units.push_back(u'\0');
    }
    // The names "a" and "b" become a, NUL, b, NUL, NUL: 5 units. An empty list still takes one
    // NUL, so unlike an empty text it is written as a real pointer.
    units.push_back(u'\0');
    return units16(units);
  }
  DWORD needed() const { return static_cast<DWORD>(used_); }
  bool fits() const { return buffer_ != nullptr && used_ <= capacity_; }

 private:
  LPWSTR units16(const std::u16string& units) {
    const size_t at = used_;
    // The total grows even when the text does not fit; the counting pass depends on this to learn
    // the full size. "RAW" adds 4 units with its NUL, which is 8 bytes.
    used_ += units.size() * sizeof(WCHAR);
    if (!fits()) return nullptr;
    std::memcpy(buffer_ + at, units.data(), units.size() * sizeof(WCHAR));
    return reinterpret_cast<LPWSTR>(buffer_ + at);
  }

  LPBYTE buffer_;
  size_t capacity_;
  size_t used_;
};

// Lays `count` records out twice: first to count, then to write. fill(i, info,
// writer) fills record i.
template <typename Info, typename Fill>
BOOL answerRecords(size_t count, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill fill) {
  // Both passes must ask for the same texts in the same order. If fill gave longer texts the
  // second time, they would no longer fit the size checked below and their pointers would come out
  // null.
  RecordWriter counter(count * sizeof(Info), nullptr, 0);
  for (size_t i = 0; i < count; ++i) {
    Info counted{};
    fill(i, counted, counter);
  }
  if (pcbNeeded) *pcbNeeded = counter.needed();
  // Reached only with a count of 0, since a single record already takes sizeof(Info) bytes. Such a
  // call succeeds even with a null buffer.
  if (counter.needed() == 0) return 1;  // nothing to answer
  if (buffer == nullptr || cbBuf < counter.needed()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  RecordWriter writer(count * sizeof(Info), buffer, cbBuf);
  for (size_t i = 0; i < count; ++i) {
    Info info{};
    fill(i, info, writer);
    // The record was built in a zeroed local, so members that fill does not set reach the caller
    // as null or 0.
    std::memcpy(buffer + i * sizeof(Info), &info, sizeof(Info));
  }
  return 1;
}

template <typename Info, typename Fill>
BOOL answerRecord(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill fill) {
  return answerRecords<Info>(1, buffer, cbBuf, pcbNeeded,
                             [&fill](size_t, Info& info, RecordWriter& w) { fill(info, w); });
}

void fillPrinterInfo(PRINTER_INFO_2W& i, RecordWriter& w, const spooler::PrinterRecord& r) {
  i.pServerName = w.text(r.serverName);
  i.pPrinterName = w.text(r.name);
  i.pShareName = w.text(r.shareName);
  i.pPortName = w.text(r.portName);
  i.pDriverName = w.text(r.driverName);
  i.pComment = w.text(r.comment);
  i.pLocation = w.text(r.location);
  i.pPrintProcessor = w.text("winprint");
  i.pDatatype = w.text(r.driver.defaultDataType);
  // Having a server decides between network and local; the shared bit and the record's own bits
  // are then added. A shared local printer without further bits gives 0x40 | 0x08 = 0x48.
  i.Attributes = r.serverName.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
  if (!r.shareName.empty()) i.Attributes |= PRINTER_ATTRIBUTE_SHARED;
  i.Attributes |= r.attributes;
  i.Status = r.status;
  i.Priority = i.DefaultPriority = 1;
}

// The members that levels 2, 3 and 6 share, in their order.
template <typename Info>
void fillDriverFiles(Info& i, RecordWriter& w, const spooler::DriverRecord& d) {
  i.cVersion = d.version;
  i.pName = w.text(d.name);
  i.pEnvironment = w.text(d.environment);
  i.pDriverPath = w.text(d.driverPath);
  i.pDataFile = w.text(d.dataFile);
  i.pConfigFile = w.text(d.configFile);
}

template <typename Info>
void fillDriverDetails(Info& i, RecordWriter& w, const spooler::DriverRecord& d) {
  fillDriverFiles(i, w, d);
  i.pHelpFile = w.text(d.helpFile);
  i.pDependentFiles = w.list(d.dependentFiles);
  i.pMonitorName = w.text(d.monitorName);
  i.pDefaultDataType = w.text(d.defaultDataType);
}

PrinterObject* printerOf(HANDLE h) {
  PrinterObject* p = detail::findHandleAs<PrinterObject>(h);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

}  // namespace

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr || (Name != nullptr && *Name != u'\0')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *pcReturned = 0;
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  std::vector<spooler::PrinterRecord> selected;
  // When loadPrinters gives nothing, the selection stays empty and the call succeeds with 0
  // records and 0 bytes needed.
  if (auto printers = spooler::loadPrinters()) {
    for (spooler::PrinterRecord& p : *printers) {
      const bool connection = !p.serverName.empty();
      if ((connection && (Flags & PRINTER_ENUM_CONNECTIONS)) || (!connection && (Flags & PRINTER_ENUM_LOCAL)))
        selected.push_back(std::move(p));
    }
  }
  const BOOL ok = answerRecords<PRINTER_INFO_2W>(
      selected.size(), pPrinterEnum, cbBuf, pcbNeeded,
      [&selected](size_t n, PRINTER_INFO_2W& i, RecordWriter& w) { fillPrinterInfo(i, w, selected[n]); });
  // On failure the count stays at the 0 set above, so a sizing call learns the bytes needed but
  // not the number of printers.
  if (ok) *pcReturned = static_cast<DWORD>(selected.size());
  return ok;
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (pcchBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto printer = spooler::defaultPrinter();
  if (!printer) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::u16string name = text::utf8ToUtf16(printer->name);
  // Counted in characters, not bytes: a printer named "Office" needs 7. The same number is stored
  // on success and when the buffer is too small.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (pszBuffer == nullptr || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcchBuffer = needed;
  return 1;
}

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault) {
  if (phPrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *phPrinter = nullptr;
  if (pPrinterName == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  auto record = spooler::findPrinter(text::utf16ToUtf8(pPrinterName));
  if (!record) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  auto object = std::make_unique<PrinterObject>();
  // The handle owns its own record from here on. GetPrinterW and GetPrinterDriverW answer from it
  // without asking the database again.
  object->record = std::move(*record);
  *phPrinter = detail::registerHandle(std::move(object));
  return 1;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  PrinterObject* printer = printerOf(hPrinter);
  if (!printer) return 0;
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  const spooler::PrinterRecord& r = printer->record;
  return answerRecord<PRINTER_INFO_2W>(pPrinter, cbBuf, pcbNeeded,
                                       [&r](PRINTER_INFO_2W& i, RecordWriter& w) { fillPrinterInfo(i, w, r); });
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  PrinterObject* printer = printerOf(hPrinter);
  if (!printer) return 0;
  const spooler::DriverRecord& d = printer->record.driver;
  // Tested before the level, so a printer without a driver reports ERROR_UNKNOWN_PRINTER_DRIVER
  // even for a level that does not exist.
  if (d.name.empty()) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return 0;
  }
  if (Level == 2) {
    return answerRecord<DRIVER_INFO_2W>(pDriverInfo, cbBuf, pcbNeeded,
                                        [&d](DRIVER_INFO_2W& i, RecordWriter& w) { fillDriverFiles(i, w, d); });
  }
  if (Level == 3) {
    return answerRecord<DRIVER_INFO_3W>(pDriverInfo, cbBuf, pcbNeeded,
                                        [&d](DRIVER_INFO_3W& i, RecordWriter& w) { fillDriverDetails(i, w, d); });
  }
  if (Level == 6) {
    return answerRecord<DRIVER_INFO_6W>(pDriverInfo, cbBuf, pcbNeeded, [&d](DRIVER_INFO_6W& i, RecordWriter& w) {
      fillDriverDetails(i, w, d);
      // Gives a pointer to a lone NUL, an empty list, where leaving the member alone would give
      // null.
      i.pszzPreviousNames = w.list({});
      i.pszMfgName = w.text(d.manufacturer);
      i.pszProvider = w.text(d.manufacturer);
      i.dwlDriverVersion = d.driverVersion;
    });
  }
  SetLastError(ERROR_INVALID_LEVEL);
  return 0;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  PrinterObject* printer = detail::findHandleAs<PrinterObject>(hPrinter);
  // Read before closeHandle, because the object may be gone afterwards. StartDocPrinterW sets the
  // flag, and ending or aborting the document does not clear it, so it tells whether the handle
  // ever held one.
  const bool heldDocument = printer != nullptr && printer->heldDocument;
  if (printer == nullptr || !detail::closeHandle(hPrinter)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The handle is already closed when this fault is reported, so a caller that sees
  // ERROR_GEN_FAILURE must not close it again.
  if (heldDocument && spoolFaults().failClose) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  return 1;
}

}  // namespace platform::win32
