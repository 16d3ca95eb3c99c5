/*
 * Carries one print job through CUPS and reports how it ended. create checks paper and format and
 * makes the job on the server, startDocument and write send its data, and finish closes the
 * document and has follow poll until the job ends or time runs out. For queues that are not raw,
 * the device is also asked how an ended job went, and its word can overrule the server's. open_
 * tells whether the job may still need cancelling and started_ whether its document has begun;
 * every later step checks them. Destroying an open job cancels it.
 */
#include "platform/spooler/CupsJob.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/settings/LayerSettings.h"
#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/CupsServer.h"
#include "platform/spooler/JobClock.h"

namespace platform::spooler::cups {
namespace {

// 24 hours is 86,400,000 ms, which fits the uint32_t that timeoutMs returns.
constexpr uint64_t kDefaultJobMs = 600000, kLongestJobMs = 24ull * 3600 * 1000;
// Between two looks at the job: the job's end is a state of the server, not
// an event it sends.
constexpr uint32_t kPollMs = 50;

// A copy, because CUPS replaces its last error text on later calls.
std::string lastError() {
  const char* text = cupsLastErrorString();
  return text != nullptr ? text : "";
}

// How the device itself saw the job CUPS handed it: a job the printer gave
// up right after taking it is sometimes "completed" in CUPS, and the
// printer's own words are lost on the way. CUPS's jobs to one device go one
// after the other, so the device's newest job of this name is this one.
// Nullopt when the device cannot say.
std::optional<JobEnd> deviceEnd(const std::string& deviceUri, const std::string& title) {
  std::string resource;
  Connection device = connectDevice(deviceUri, resource);
  if (!device) return std::nullopt;
  static const char* const kWanted[] = {"job-id", "job-name", "job-state", "job-state-message"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  // Drops the options after '?'; without one, find gives npos and the whole URI is kept.
  const std::string uri = deviceUri.substr(0, deviceUri.find('?'));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // In IPP "completed" covers every ended job, cancelled and aborted ones included. A job the
  // device is still working on is not listed.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
  // A null answer needs no check: the loop finds no attribute, the last take() sees id 0, and
  // `end` stays empty.
  ipp_t* answer = cupsDoRequest(device.get(), request, resource.empty() ? "/" : resource.c_str());
  std::optional<JobEnd> end;
  // Job ids grow, so the highest id with the right name is the newest job, whatever order the
  // device lists them in.
  int newest = 0;
  // One group of attributes per job, the groups parted by a separator.
  struct Seen {
    // An id of 0 marks a group in which no job-id was seen. A job listed without a state counts as
    // completed.
    int id = 0, state = IPP_JSTATE_COMPLETED;
    std::string name, text;
  } job;
  // Closes the group just read: keeps it if it is the newest match so far, then clears `job` so
  // that nothing leaks into the next group.
  const auto take = [&] {
    if (job.id > newest && job.name == title) {
      newest = job.id;
      end = JobEnd{job.state == IPP_JSTATE_COMPLETED, ""};
      if (!end->printed) end->text = job.text.empty() ? "the printer gave the job up" : job.text;
    }
    job = Seen{};
  };
  for (ipp_attribute_t* a = ippFirstAttribute(answer); a != nullptr; a = ippNextAttribute(answer)) {
    const char* name = ippGetName(a);
    // A nameless attribute is the separator between two groups.
    if (name == nullptr) {
      take();
      continue;
    }
    // Skips the operation attributes, such as charset and language, that open the answer.
    if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    if (std::strcmp(name, "job-id") == 0) {
      job.id = ippGetInteger(a, 0);
    } else if (std::strcmp(name, "job-name") == 0) {
      job.name = ippGetString(a, 0, nullptr) ?: "";
    } else if (std::strcmp(name, "job-state") == 0) {
      job.state = ippGetInteger(a, 0);
    } else if (std::strcmp(name, "job-state-message") == 0) {
      job.text = ippGetString(a, 0, nullptr) ?: "";
      // Trims leading spaces. For a text of spaces alone find_first_not_of gives npos, which
      // erases it all, and take() then uses its own wording.
      job.text.erase(0, job.text.find_first_not_of(' '));
    }
  }
  // The last job has no separator after it. If there was one, `job` is already cleared and this
  // call does nothing.
  take();
  ippDelete(answer);
  return end;
}

}  // namespace

// What the job holds from CUPS. The destructor body frees the destination's data first; the
// connection, as a member, goes after it.
struct CupsJob::Parts {
  Connection http;
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  std::string queue, deviceUri, title;
  bool rawQueue = false;
  ~Parts() {
    cupsFreeDestInfo(info);
    cupsFreeDests(dest != nullptr ? 1 : 0, dest);
  }
};

CupsJob::CupsJob(std::unique_ptr<Parts> parts, int id) : parts_(std::move(parts)), id_(id) {}

// Covers callers that drop the job early, and start(), whose failed document leaves the job open.
CupsJob::~CupsJob() {
  if (open_) cancel();
}

uint32_t CupsJob::timeoutMs() {
  return static_cast<uint32_t>(settings::layerSettingMs("cupsJobTimeoutMs", kDefaultJobMs, kLongestJobMs));
}

std::unique_ptr<CupsJob> CupsJob::start(const PrinterRecord& printer, const std::string& title,
                                        const std::string& format, const JobOptions& options,
                                        StartFailure& failure, std::string& why, const JobPaper* paper) {
  auto job = create(printer, title, format, options, failure, why, paper);
  // create() has already made the job on the server at this point, so returning null must also get
  // rid of it; destroying `job` does that.
  if (job && !job->startDocument(format, why)) {
    failure = StartFailure::Refused;
    return nullptr;  // the job is cancelled as it goes
  }
  return job;
}

std::unique_ptr<CupsJob> CupsJob::create(const PrinterRecord& printer, const std::string& title,
                                         const std::string& format, const JobOptions& options,
                                         StartFailure& failure, std::string& why, const JobPaper* paper) {
  // A copy, so the paper can be added to the caller's options.
  JobOptions all = options;
  if (paper != nullptr) {
    const auto device = deviceAttributes(printer);
    const DevicePaper* offered = device ? device->paperNamed(paper->name) : nullptr;
    // The paper must exist in the wanted variant: a size known only without borders is refused for
    // a bordered job, and the reverse.
    if (offered == nullptr || (paper->borderless ? !offered->borderless : !offered->bordered)) {
      failure = StartFailure::PaperRefused;
      why = "the printer has no paper " + paper->name + (paper->borderless ? " without borders" : "");
      return nullptr;
    }
    // The size with its margins names the variant; the keyword alone is the bordered one.
    if (paper->borderless)
      all.emplace_back("media-col", "{media-size={x-dimension=" + std::to_string(offered->width) +
                                        " y-dimension=" + std::to_string(offered->height) +
                                        "} media-bottom-margin=0 media-left-margin=0 media-right-margin=0"
                                        " media-top-margin=0}");
    else
      all.emplace_back("media", paper->name);
  }
  auto parts = std::make_unique<Parts>();
  parts->queue = printer.queue;
  parts->deviceUri = printer.deviceUri;
  parts->rawQueue = printer.rawQueue;
  parts->title = title;
  parts->http = connectServer();
  if (!parts->http) {
    failure = StartFailure::NoServer;
    why = "the print server does not answer";
    return nullptr;
  }
  parts->dest = cupsGetNamedDest(parts->http.get(), printer.queue.c_str(), nullptr);
  if (parts->dest == nullptr) {
    // A not-found error, or a status below the redirections, which is no error at all, means the
    // server answered and has no such printer. Any other status is put down to the server.
    failure = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND || cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE
                  ? StartFailure::NoPrinter
                  : StartFailure::NoServer;
    why = "the printer is not there";
    return nullptr;
  }
  parts->info = cupsCopyDestInfo(parts->http.get(), parts->dest);
  if (parts->info == nullptr) {
    failure = StartFailure::NoPrinter;
    why = lastError();
    return nullptr;
  }
  // Done before the job is made, so a refused format leaves nothing in the queue to clean up.
  if (!cupsCheckDestSupported(parts->http.get(), parts->dest, parts->info, "document-format", format.c_str())) {
    failure = StartFailure::FormatRefused;
    why = "the printer does not take " + format;
    return nullptr;
  }
  int numOptions = 0;
  cups_option_t* cupsOptions = nullptr;
  // cupsAddOption replaces an earlier value of the same name. The paper was appended last, so it
  // wins over a "media" or "media-col" from the caller.
  for (const auto& [name, value] : all)
    numOptions = cupsAddOption(name.c_str(), value.c_str(), numOptions, &cupsOptions);
  int id = 0;
  const ipp_status_t created = cupsCreateDestJob(parts->http.get(), parts->dest, parts->info, &id, title.c_str(),
                                                 numOptions, cupsOptions);
  // Freed before the result is looked at, so both outcomes release the options.
  cupsFreeOptions(numOptions, cupsOptions);
  // A success status without a job id is a failure too, since every later call needs the id.
  if (created > IPP_STATUS_OK_EVENTS_COMPLETE || id <= 0) {
    failure = StartFailure::Refused;
    why = lastError();
    return nullptr;
  }
  failure = StartFailure::None;
  // The constructor is private, so std::make_unique cannot be used here.
  return std::unique_ptr<CupsJob>(new CupsJob(std::move(parts), id));
}

// Reads the destination info fetched in create(), so it can be asked before startDocument to
// choose a format.
bool CupsJob::takes(const std::string& format) const {
  return cupsCheckDestSupported(parts_->http.get(), parts_->dest, parts_->info, "document-format", format.c_str()) != 0;
}

// Works once per job. A refused start leaves started_ false and the job open, and cancelling is
// left to the caller.
bool CupsJob::startDocument(const std::string& format, std::string& why) {
  if (!open_ || started_) return false;
  // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means that the server
  // is ready for the data.
  if (cupsStartDestDocument(parts_->http.get(), parts_->dest, parts_->info, id_, parts_->title.c_str(),
                            format.c_str(), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
    why = lastError();
    return false;
  }
  started_ = true;
  return true;
}

// False before startDocument and after the job is over. An empty write succeeds without touching
// the connection.
bool CupsJob::write(const void* data, size_t size) {
  if (!open_ || !started_) return false;
  return size == 0 ||
         cupsWriteRequestData(parts_->http.get(), static_cast<const char*>(data), size) == HTTP_STATUS_CONTINUE;
}

JobEnd CupsJob::finish() {
  if (!open_) return {false, "the job is over"};
  // A job created but given no document would otherwise wait in the queue.
  if (!started_) {
    cancel();
    return {false, "the job has no document"};
  }
  if (cupsFinishDestDocument(parts_->http.get(), parts_->dest, parts_->info) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // Taken before cancel(), whose own CUPS calls would overwrite the text.
    const std::string why = lastError();
    cancel();
    return {false, why};
  }
  JobEnd end = follow();
  // follow() clears open_ for jobs the server has ended. A job that is stopped, held or out of
  // time, or whose server fell silent, is still open and is cancelled here.
  if (!end.printed && open_) cancel();
  open_ = false;
  return end;
}

// Polls the server for the job's state every kPollMs until it ends, stops or runs out of time.
// Cancelling what is left is up to finish().
JobEnd CupsJob::follow() {
  static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                        "job-state-message"};
  const std::string printerUri = queueUri(parts_->queue);
  JobClock& clock = jobClock();
  // The time runs from the end of the document; sending the data does not count.
  const uint64_t deadline = clock.now() + timeoutMs();
  // Kept across polls, so a message shown earlier is still there to report if later answers carry
  // none.
  std::string text;
  for (;;) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id_);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
    ipp_t* answer = cupsDoRequest(parts_->http.get(), request, "/jobs/");
    if (answer == nullptr || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      ippDelete(answer);
      return {false, "the print server stopped answering about the job"};
    }
    // An answer without job-state reads as 0, which matches no case below, and the polling goes
    // on.
    const ipp_jstate_t state =
        static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(answer, "job-state", IPP_TAG_ENUM), 0));
    // The printer's message is preferred, and the job's own is used when that one is missing or
    // empty.
    for (const char* name : {"job-printer-state-message", "job-state-message"}) {
      const char* message = ippGetString(ippFindAttribute(answer, name, IPP_TAG_TEXT), 0, nullptr);
      if (message != nullptr && *message != '\0') {
        text = message;
        break;
      }
    }
    std::string reasons;
    if (ipp_attribute_t* r = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD))
      reasons = ippGetString(r, 0, nullptr) != nullptr ? ippGetString(r, 0, nullptr) : "";
    // Everything needed has been copied into locals, because the strings above belong to the
    // answer.
    ippDelete(answer);
    // Words the failure: the device's account if it has one, then the last message seen, then
    // `otherwise`. IPP numbers the ended states above "stopped", so the device is not asked about
    // a stopped, held or late job. A device that says it printed does not turn the failure into a
    // success.
    const auto failed = [&](const char* otherwise) {
      // The device's own words, where it has some, say more than CUPS's.
      if (state > IPP_JSTATE_STOPPED && !parts_->rawQueue)
        if (auto end = deviceEnd(parts_->deviceUri, parts_->title); end && !end->printed) return *end;
      return JobEnd{false, text.empty() ? otherwise : text};
    };
    switch (state) {
      // Completed on the server is not yet proof: the device's record decides if there is one. For
      // a raw queue, or a device that cannot say, the server's word stands.
      case IPP_JSTATE_COMPLETED:
        open_ = false;
        if (!parts_->rawQueue)
          if (auto end = deviceEnd(parts_->deviceUri, parts_->title)) return *end;
        return {true, ""};
      case IPP_JSTATE_CANCELED:
        open_ = false;
        return failed(reasons == "job-canceled-at-device" ? "the printer cancelled the job"
                                                          : "the job was cancelled");
      case IPP_JSTATE_ABORTED:
        open_ = false;
        return failed("the printer gave the job up");
      // open_ stays true, as a stopped job is still in the queue and finish() has to cancel it.
      case IPP_JSTATE_STOPPED:
        return failed("the job stopped");
      default:
        break;
    }
    // Tested after the look at the job, so even a timeout of 0 gets one look. A held job is given
    // the full time, as it may be released.
    if (clock.now() >= deadline)
      return failed(state == IPP_JSTATE_HELD ? "the job is held" : "the job did not end in time");
    clock.sleep(kPollMs);
  }
}

// Does nothing on a second call or once the job is over, so finish() and the destructor can both
// rely on it.
void CupsJob::cancel() {
  if (!open_) return;
  // Cleared before the server is tried: there is one attempt, and it is not repeated if the server
  // cannot be reached.
  open_ = false;
  // The job's own connection may be in the middle of its document: the
  // cancel goes on a connection of its own.
  Connection http = connectServer();
  if (http) cupsCancelDestJob(http.get(), parts_->dest, id_);
}

}  // namespace platform::spooler::cups
