// The spooler's document calls: a raw document becomes a job file of the
// embedded spooler and is delivered to the printer's port when it ends, or on
// a CUPS printer a job of its raw queue.
#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/spooler/SpoolJobs.h"
#include "platform/text/Utf.h"
#include "platform/win32/PrinterHandle.h"
#include "platform/win32/WinFile.h"
#include "platform/win32/WinSpool.h"

namespace platform::win32 {

namespace {

std::mutex faultsMutex;
SpoolFaults currentFaults;

}  // namespace

void setSpoolFaults(const SpoolFaults& faults) {
  std::lock_guard lock(faultsMutex);
  currentFaults = faults;
}

SpoolFaults spoolFaults() {
  std::lock_guard lock(faultsMutex);
  return currentFaults;
}

namespace detail {

// One open raw document: its job's status and its open job file. A second
// descriptor of the file keeps the job held (see startSpoolJob) from the
// start until the job is finished, through the delivery after the file was
// closed for writing.
class SpoolDocument {
 public:
  SpoolDocument(spooler::SpoolJob job, int fd)
      : job_(std::move(job)), fd_(fd), hold_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
  ~SpoolDocument() {
    if (fd_ >= 0) abort();
  }
  bool held() const { return hold_ >= 0; }
  SpoolDocument(const SpoolDocument&) = delete;
  SpoolDocument& operator=(const SpoolDocument&) = delete;

  uint32_t id() const { return job_.id; }
  void countPage() {
    ++job_.pages;
    spooler::writeSpoolJob(job_);
  }

  // Writes what the faults and the disk allow; false with the error when
  // not everything was written.
  bool write(const uint8_t* data, DWORD size, DWORD& written, DWORD& error) {
    return transfer(size, written, error, [&](DWORD done, DWORD want) {
      const ssize_t n = ::write(fd_, data + done, want);
      return n < 0 ? -errno : n;
    });
  }

  // The same for the next `size` bytes of the file `from`; ERROR_HANDLE_EOF
  // when it ends first, ERROR_READ_FAULT when it cannot be read. The page is
  // written from a window of the file mapped a piece at a time, so that its
  // bytes are copied once, from the page cache into the job file: a read
  // into a buffer first copied them twice, and a kernel copy into a file
  // already begun (not at a page boundary) measured no faster. A write from
  // a mapping of a file that shrank meanwhile fails with EFAULT rather than
  // raising a signal, so a shrinking page is an ended file here as well.
  bool writeFromFile(int from, DWORD size, DWORD& written, DWORD& error) {
    struct stat st {};
    const off_t position = ::lseek(from, 0, SEEK_CUR);
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    if (position < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode) || !mappable(from, page))
      return copyFromFile(from, size, written, error);
    enum class Source { Fine, Ended, Unreadable } source = Source::Fine;
    const bool ok = transfer(size, written, error, [&](DWORD done, DWORD want) -> ssize_t {
      const uint64_t at = static_cast<uint64_t>(position) + done;
      const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
      if (at >= fileSize) {
        source = Source::Ended;
        return -EIO;
      }
      // Windows start at a page boundary, as a mapping must.
      const uint64_t base = at - at % page;
      const size_t length = static_cast<size_t>(std::min<uint64_t>({want, kCopyBuffer, fileSize - at}));
      const size_t span = static_cast<size_t>(at - base) + length;
      void* window = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, from, static_cast<off_t>(base));
      if (window == MAP_FAILED) {
        source = Source::Unreadable;
        return -EIO;
      }
      ::madvise(window, span, MADV_SEQUENTIAL);
      int e = 0;
      const size_t put = writeAll(static_cast<const uint8_t*>(window) + (at - base), length, e);
      ::munmap(window, span);
      // The file's position moves on by what was taken, as a read would move it.
      ::lseek(from, static_cast<off_t>(at + put), SEEK_SET);
      if (put > 0) return static_cast<ssize_t>(put);
      if (e == EFAULT) {
        source = Source::Ended;
        return -EIO;
      }
      return -e;
    });
    if (!ok && source != Source::Fine) error = source == Source::Ended ? ERROR_HANDLE_EOF : ERROR_READ_FAULT;
    return ok;
  }

  // Whether the file's system maps files at all (some do not).
  static bool mappable(int fd, uint64_t page) {
    void* probe = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, 0);
    if (probe == MAP_FAILED) return false;
    ::munmap(probe, page);
    return true;
  }

  // The same through a buffer, for a file that cannot be mapped.
  bool copyFromFile(int from, DWORD size, DWORD& written, DWORD& error) {
    enum class Source { Fine, Ended, Unreadable } source = Source::Fine;
    std::unique_ptr<uint8_t[]> buffer;
    const size_t room = std::min<size_t>(size, kCopyBuffer);
    if (room > 0) buffer.reset(new (std::nothrow) uint8_t[room]);
    if (room > 0 && !buffer) {
      written = 0;
      error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    const bool ok = transfer(size, written, error, [&](DWORD, DWORD want) -> ssize_t {
      const ssize_t n = ::read(from, buffer.get(), std::min<size_t>(want, room));
      if (n <= 0) {
        if (n < 0 && errno == EINTR) return -EINTR;
        source = n == 0 ? Source::Ended : Source::Unreadable;
        return -EIO;
      }
      int e = 0;
      const ssize_t put = static_cast<ssize_t>(writeAll(buffer.get(), static_cast<size_t>(n), e));
      if (put < n) {
        // What was read and not written goes back: the file's position
        // stays at its first byte not written.
        ::lseek(from, put - n, SEEK_CUR);
        return put > 0 ? put : -e;
      }
      return n;
    });
    if (!ok && source != Source::Fine) error = source == Source::Ended ? ERROR_HANDLE_EOF : ERROR_READ_FAULT;
    return ok;
  }

  // Closes the job file and hands it to the printer. The delivery is done
  // here and now, so its outcome is the call's: ERROR_SUCCESS when the
  // printer took the job, ERROR_PRINT_CANCELLED when it did not (the job is
  // "error", the printer's answer in it), ERROR_GEN_FAILURE when the file
  // could not be finished (the job is "aborted").
  DWORD end() {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || spoolFaults().failEndDoc) {
      finish("aborted", closed ? "the document could not be ended" : "the job file could not be written");
      return ERROR_GEN_FAILURE;
    }
    std::string answer;
    if (!spooler::deliverToPort(job_.port, spooler::spoolDataPath(job_.id), answer)) {
      finish("error", answer);
      return ERROR_PRINT_CANCELLED;
    }
    finish("completed", "");
    return ERROR_SUCCESS;
  }

  void abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    finish("aborted", "");
  }

 private:
  // Writes `length` bytes to the job file, again after an interruption;
  // answers how many went, with `error` set (errno, or EIO for a write that
  // took nothing) when fewer did.
  size_t writeAll(const uint8_t* bytes, size_t length, int& error) {
    size_t put = 0;
    while (put < length) {
      const ssize_t w = ::write(fd_, bytes + put, length - put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : EIO;
        break;
      }
      put += static_cast<size_t>(w);
    }
    return put;
  }

  // Moves what the faults and the disk allow of `size` bytes with `put`
  // (bytes done so far, bytes wanted; answers bytes moved or -errno).
  template <typename Put>
  bool transfer(DWORD size, DWORD& written, DWORD& error, Put put) {
    const SpoolFaults faults = spoolFaults();
    written = 0;
    uint64_t allowed = size;
    error = ERROR_SUCCESS;
    auto cap = [&](int64_t limit, DWORD code) {
      if (limit < 0) return;
      const uint64_t room = job_.bytes >= static_cast<uint64_t>(limit) ? 0 : static_cast<uint64_t>(limit) - job_.bytes;
      if (room < allowed) {
        allowed = room;
        error = code;
      }
    };
    cap(faults.failWriteAfter, ERROR_GEN_FAILURE);
    cap(faults.diskBytes, ERROR_DISK_FULL);
    bool shortOnly = false;
    if (faults.shortWriteAfter >= 0 && error == ERROR_SUCCESS) {
      const uint64_t limit = static_cast<uint64_t>(faults.shortWriteAfter);
      const uint64_t room = job_.bytes >= limit ? 0 : limit - job_.bytes;
      if (room < allowed) {
        allowed = room;
        shortOnly = true;
      }
    }
    while (written < allowed) {
      const ssize_t n = put(written, static_cast<DWORD>(allowed - written));
      if (n == -EINTR) continue;
      if (n <= 0) {
        error = n == -ENOSPC ? ERROR_DISK_FULL : ERROR_GEN_FAILURE;
        break;
      }
      written += static_cast<DWORD>(n);
    }
    job_.bytes += written;
    if (written < allowed) return false;
    if (shortOnly) return true;  // a short write reports success
    return error == ERROR_SUCCESS;
  }

  void finish(const char* status, const std::string& error) {
    job_.status = status;
    job_.error = error;
    spooler::writeSpoolJob(job_);
    std::remove(spooler::spoolDataPath(job_.id).c_str());
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
  }

  static constexpr size_t kCopyBuffer = 1u << 20;
  spooler::SpoolJob job_;
  int fd_;
  int hold_;
};

uint32_t errorOfStart(spooler::cups::StartFailure failure) {
  using spooler::cups::StartFailure;
  switch (failure) {
    case StartFailure::NoServer: return ERROR_NOT_READY;
    case StartFailure::NoPrinter: return ERROR_INVALID_PRINTER_NAME;
    case StartFailure::FormatRefused: return ERROR_INVALID_DATATYPE;
    case StartFailure::PaperRefused: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
  }
}

PrinterObject::PrinterObject() = default;
PrinterObject::~PrinterObject() = default;

}  // namespace detail

namespace {

using detail::PrinterObject;

PrinterObject* printerOf(HANDLE h) {
  PrinterObject* p = detail::findHandleAs<PrinterObject>(h);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

// The printer's open document; ERROR_SPL_NO_STARTDOC without one.
detail::SpoolDocument* documentOf(HANDLE h) {
  PrinterObject* p = printerOf(h);
  if (p == nullptr) return nullptr;
  if (!p->document) SetLastError(ERROR_SPL_NO_STARTDOC);
  return p->document.get();
}

// The CUPS job of a printer's open document; null for the stand-in's.
spooler::cups::CupsJob* cupsJobOf(HANDLE h) {
  PrinterObject* p = detail::findHandleAs<PrinterObject>(h);
  return p != nullptr ? p->cupsJob.get() : nullptr;
}

// Printer-command bytes go only to a raw queue, whose backend hands them to
// the printer; a driverless queue would print them as a page of text or
// refuse them after they were sent.
DWORD startCupsDocument(PrinterObject& printer, const std::string& datatype, const std::string& docName) {
  using spooler::cups::StartFailure;
  if (datatype != "RAW") {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  if (!printer.record.rawQueue) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  StartFailure failure = StartFailure::None;
  std::string why;
  auto job = spooler::cups::CupsJob::start(printer.record, docName, "application/vnd.cups-raw", {}, failure, why);
  if (!job) {
    SetLastError(detail::errorOfStart(failure));
    return 0;
  }
  const DWORD id = static_cast<DWORD>(job->id());
  printer.cupsJob = std::move(job);
  printer.heldDocument = true;
  return id;
}

std::string textOf(LPCWSTR w) { return w == nullptr ? "" : text::utf16ToUtf8(w); }

// The next `size` bytes of the file `from` into a CUPS job, as
// WritePrinterFromFile answers for the stand-in's job file.
BOOL writeFileToCups(spooler::cups::CupsJob& job, int from, DWORD size, DWORD& written) {
  constexpr size_t kBuffer = 1u << 16;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBuffer]);
  if (!buffer) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  while (written < size) {
    const ssize_t n = ::read(from, buffer.get(), std::min<size_t>(kBuffer, size - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(n == 0 ? ERROR_HANDLE_EOF : ERROR_READ_FAULT);
      return 0;
    }
    if (!job.write(buffer.get(), static_cast<size_t>(n))) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
    written += static_cast<DWORD>(n);
  }
  return 1;
}

}  // namespace

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  PrinterObject* printer = printerOf(hPrinter);
  if (printer == nullptr) return 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  if (info == nullptr || info->pOutputFile != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (printer->document || printer->cupsJob) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  const spooler::PrinterRecord& r = printer->record;
  std::string datatype = info->pDatatype ? textOf(info->pDatatype) : r.driver.defaultDataType;
  if (!r.queue.empty()) return startCupsDocument(*printer, datatype, textOf(info->pDocName));
  if (datatype != "RAW" && datatype != "XPS_PASS") {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  const SpoolFaults faults = spoolFaults();
  if (faults.offline || (r.attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) || (r.status & PRINTER_STATUS_OFFLINE)) {
    SetLastError(ERROR_NOT_READY);
    return 0;
  }
  if (faults.refuseStart) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  spooler::SpoolJob job;
  job.printer = r.name;
  job.port = r.portName;
  job.document = textOf(info->pDocName);
  job.datatype = datatype;
  const int fd = spooler::startSpoolJob(job);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  auto document = std::make_unique<detail::SpoolDocument>(job, fd);
  if (!document->held()) {
    document.reset();  // given up at once
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  printer->document = std::move(document);
  printer->heldDocument = true;
  return job.id;
}

BOOL StartPagePrinter(HANDLE hPrinter) {
  if (cupsJobOf(hPrinter) != nullptr) return 1;
  detail::SpoolDocument* document = documentOf(hPrinter);
  if (document == nullptr) return 0;
  if (spoolFaults().refusePage) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  document->countPage();
  return 1;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten != nullptr) *pcWritten = 0;
  if (spooler::cups::CupsJob* job = cupsJobOf(hPrinter)) {
    if (pcWritten == nullptr || (pBuf == nullptr && cbBuf > 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!job->write(pBuf, cbBuf)) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
    *pcWritten = cbBuf;
    return 1;
  }
  detail::SpoolDocument* document = documentOf(hPrinter);
  if (document == nullptr) return 0;
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD written = 0, error = ERROR_SUCCESS;
  const bool ok = document->write(static_cast<const uint8_t*>(pBuf), cbBuf, written, error);
  *pcWritten = written;
  if (!ok) SetLastError(error);
  return ok ? 1 : 0;
}

BOOL WritePrinterFromFile(HANDLE hPrinter, HANDLE hFile, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten != nullptr) *pcWritten = 0;
  spooler::cups::CupsJob* job = cupsJobOf(hPrinter);
  detail::SpoolDocument* document = job != nullptr ? nullptr : documentOf(hPrinter);
  if (job == nullptr && document == nullptr) return 0;
  if (pcWritten == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int from = detail::fileDescriptorOf(hFile);
  if (from < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (job != nullptr) return writeFileToCups(*job, from, cbBuf, *pcWritten);
  DWORD written = 0, error = ERROR_SUCCESS;
  const bool ok = document->writeFromFile(from, cbBuf, written, error);
  *pcWritten = written;
  if (!ok) SetLastError(error);
  return ok ? 1 : 0;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
  if (cupsJobOf(hPrinter) != nullptr) return 1;
  if (documentOf(hPrinter) == nullptr) return 0;
  if (spoolFaults().failEndPage) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  return 1;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  PrinterObject* printer = printerOf(hPrinter);
  if (printer == nullptr) return 0;
  if (printer->cupsJob) {
    std::unique_ptr<spooler::cups::CupsJob> job = std::move(printer->cupsJob);
    if (!job->finish().printed) {
      SetLastError(ERROR_PRINT_CANCELLED);
      return 0;
    }
    return 1;
  }
  if (!printer->document) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return 0;
  }
  std::unique_ptr<detail::SpoolDocument> document = std::move(printer->document);
  if (const DWORD error = document->end(); error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  return 1;
}

BOOL AbortPrinter(HANDLE hPrinter) {
  PrinterObject* printer = printerOf(hPrinter);
  if (printer == nullptr) return 0;
  if (printer->cupsJob) {
    std::unique_ptr<spooler::cups::CupsJob> job = std::move(printer->cupsJob);
    job->cancel();
    return 1;
  }
  if (!printer->document) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return 0;
  }
  if (spoolFaults().failAbort) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  std::unique_ptr<detail::SpoolDocument> document = std::move(printer->document);
  document->abort();
  return 1;
}

}  // namespace platform::win32
