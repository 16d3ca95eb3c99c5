#pragma once
// The user's CUPS server: the one the environment names (CUPS_SERVER,
// ~/.cups/client.conf, else the local one), reached over one explicit
// connection per call with every wait bounded. "cupsAnswerTimeoutMs" of the
// layer's settings bounds the connect and each answer (10 s when absent).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/PrinterDatabase.h"

typedef struct _http_s http_t;

namespace platform::spooler::cups {

// An owned connection; closed when it goes.
struct HttpCloser {
  void operator()(http_t* http) const;
};
using Connection = std::unique_ptr<http_t, HttpCloser>;

// A connection to the server; null when it does not answer in time.
Connection connectServer();
// A connection to the device behind an ipp:// or ipps:// URI (its options
// such as "?contimeout=" left out); null when none answers in time.
Connection connectDevice(const std::string& uri, std::string& resource);
uint32_t answerTimeoutMs();
// The server's URI of the queue: ipp://localhost:<port>/printers/<queue>.
std::string queueUri(const std::string& queue);

// Every destination of the server as a printer record (its "printer-info"
// the name, the queue name where it has none); nullopt when the server does
// not answer.
std::optional<std::vector<PrinterRecord>> printers();
// The destination whose Windows-style name (or queue name) is `name`,
// ASCII case ignored.
std::optional<PrinterRecord> findPrinter(const std::string& name);
std::optional<PrinterRecord> defaultPrinter();

// The layer's driver of driverless queues, which answers the print SDK's
// driver calls from the device's capabilities: libORVCUPS.so in the folder
// "cupsDriverFolder" of the layer's settings, else in the folder "orvcups"
// beside the library that carries the layer; "" when it is not there.
std::string driverLibraryPath();

// Whether a queue of this make and model takes printer-command bytes as
// they are: a raw queue, whose backend talks to the printer.
bool isRawQueue(const std::string& makeAndModel);

}  // namespace platform::spooler::cups
