#pragma once
// One job of a CUPS queue, in the order of its life: created with its one
// document of a format the queue takes (checked first: a refused format
// otherwise fails only at the finish and leaves a held job), written,
// finished, then followed to its end within "cupsJobTimeoutMs" of the
// layer's settings (10 minutes when absent). All of a job's pages are in
// its one document: a second document of a job is lost by some printers.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/spooler/PrinterDatabase.h"

namespace platform::spooler::cups {

enum class StartFailure { None, NoServer, NoPrinter, FormatRefused, PaperRefused, Refused };

// The paper a job prints on: a PWG name of the device's list, and whether
// without borders. CUPS takes a size or variant the printer does not offer
// and prints on its default paper, so it is checked against the device first.
struct JobPaper {
  std::string name;
  bool borderless = false;
};

struct JobEnd {
  bool printed = false;
  std::string text;  // why not, the printer's own words where there are some
};

using JobOptions = std::vector<std::pair<std::string, std::string>>;

class CupsJob {
 public:
  ~CupsJob();
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;

  // Null with the failure (and the server's text in `why`) when the job
  // cannot begin; a job that was made and could not start is cancelled.
  static std::unique_ptr<CupsJob> start(const PrinterRecord& printer, const std::string& title,
                                        const std::string& format, const JobOptions& options,
                                        StartFailure& failure, std::string& why, const JobPaper* paper = nullptr);
  // The job without its document yet, `format` checked as start() does:
  // for a caller that learns its document's format later.
  static std::unique_ptr<CupsJob> create(const PrinterRecord& printer, const std::string& title,
                                         const std::string& format, const JobOptions& options,
                                         StartFailure& failure, std::string& why, const JobPaper* paper = nullptr);
  // Whether the queue takes documents of `format`.
  bool takes(const std::string& format) const;
  // Begins the job's one document; false with the server's text.
  bool startDocument(const std::string& format, std::string& why);
  int id() const { return id_; }
  bool write(const void* data, size_t size);
  // Ends the document and waits for the job's end; a job that did not print
  // is cancelled, so nothing of it stays held or stopped in the queue.
  JobEnd finish();
  // Gives the job up; the printer cancels what it has of it too.
  void cancel();

  // How long a job may take to end before it counts as failed.
  static uint32_t timeoutMs();

 private:
  struct Parts;
  explicit CupsJob(std::unique_ptr<Parts> parts, int id);
  JobEnd follow();

  std::unique_ptr<Parts> parts_;
  int id_;
  bool open_ = true;
  bool started_ = false;  // its document begun
};

}  // namespace platform::spooler::cups
