/*
 * Runs a throwaway CUPS inside one folder and reads back what its printers received. start() names
 * that folder, points the process's environment at it, brings up the printers and then cupsd, and
 * adds the queues last, because lpadmin needs a server that answers. Each daemon goes the same
 * way: spawn() forks it, waitReady() polls until it accepts a connection, and stopProcess() ends
 * it. The sockets, configurations, logs and received documents all lie under folder_, so stop()
 * can end the processes and delete everything at once. readSheets() stands apart and decodes a
 * received document into pixels.
 */
#include "testbed/cups/CupsTestBed.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/raster.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fs/RegularFile.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/ipc/UnixSocket.h"
#include "testbed/printer/SimulatedPrinter.h"
#include "testbed/services/ServiceProcess.h"

namespace testbed::cups {
namespace fs = std::filesystem;
namespace {

// How often and how long a start is looked at: a server comes up in tens of
// milliseconds here; these bound a broken one.
constexpr int kReadyTries = 1000;
// A thousand tries 5 ms apart bound a wait at about five seconds, plus whatever the checks
// themselves take.
constexpr auto kReadyPause = std::chrono::milliseconds(5);

// Hundredths of a millimetre are the unit of IPP media sizes: 4 inches are 101.6 mm, hence 10160.
// A borderless paper is advertised twice, once with margins and once with none.
struct Size {
  int32_t width, height;  // 1/100 mm
  bool borderless;
};
// The photo printer's papers: 4x6, 5x7, 10x15, A4 with borderless variants; letter with borders only.
constexpr Size kSizes[] = {
    {10160, 15240, true}, {12700, 17780, true}, {10000, 15000, true}, {21000, 29700, true}, {21590, 27940, false}};
// The same papers in the same order as kSizes. Nothing ties the two lists together, so a paper
// added to one has to be added to the other.
constexpr const char* kSizeNames =
    "na_index-4x6_4x6in,na_5x7_5x7in,om_small-photo_100x150mm,iso_a4_210x297mm,na_letter_8.5x11in";

// Builds the text that ippeveprinter reads through -a: one attribute to a line, with its type,
// name and comma-separated values. Collections are put together from kSizes so that sizes and
// margins agree.
std::string attributeFile() {
  std::ostringstream out;
  // One of the maker's photo printers, so that the print SDK's discovery,
  // which takes only the maker's printers, looks at it.
  out << "ATTR text printer-make-and-model \"Orvane PX-P100\"\n"
         "ATTR text printer-device-id \"MFG:Orvane;MDL:PX-P100;CMD:PWGRaster,JPEG,PDF;\"\n"
      << "ATTR keyword media-supported " << kSizeNames << "\n"
      << "ATTR keyword media-default na_index-4x6_4x6in\n"
         "ATTR keyword media-ready na_index-4x6_4x6in\n"
         "ATTR collection media-col-database ";
  bool first = true;
  // One entry for each pair of size and margin, 300 being 3 mm. Four papers give two entries and
  // letter gives one, nine in all.
  for (const Size& s : kSizes)
    for (int margin : {300, 0}) {
      if (margin == 0 && !s.borderless) continue;
      out << (first ? "" : ",") << "{ MEMBER collection media-size { MEMBER integer x-dimension " << s.width
          << " MEMBER integer y-dimension " << s.height << " }";
      for (const char* side : {"bottom", "left", "right", "top"}) out << " MEMBER integer media-" << side << "-margin " << margin;
      out << " }";
      first = false;
    }
  // Here each size stands once, without margins, so this list has five entries.
  out << "\nATTR collection media-size-supported ";
  // Without the reset the second list would open with a comma.
  first = true;
  for (const Size& s : kSizes) {
    out << (first ? "" : ",") << "{ MEMBER integer x-dimension " << s.width << " MEMBER integer y-dimension "
        << s.height << " }";
    first = false;
  }
  // The leading newline ends the collection line above.
  out << "\nATTR keyword media-type-supported auto,stationery,photographic-glossy\n"
         "ATTR keyword media-col-supported media-bottom-margin,media-left-margin,media-right-margin,media-size,"
         "media-source,media-top-margin,media-type\n"
         "ATTR keyword media-source-supported main,photo\n"
         "ATTR resolution printer-resolution-supported 300dpi,600dpi,1200dpi\n"
         "ATTR resolution printer-resolution-default 600dpi\n"
         "ATTR resolution pwg-raster-document-resolution-supported 300dpi,600dpi,1200dpi\n"
         "ATTR keyword pwg-raster-document-type-supported srgb_8,sgray_8\n"
         "ATTR rangeOfInteger copies-supported 1-99\n"
         "ATTR integer copies-default 1\n"
         "ATTR keyword print-color-mode-supported auto,color,monochrome\n"
         "ATTR keyword print-color-mode-default color\n"
         "ATTR keyword sides-supported one-sided\n"
         "ATTR keyword sides-default one-sided\n"
         "ATTR boolean color-supported true\n"
         "ATTR enum print-quality-supported 3,4,5\n"
         "ATTR mimeMediaType document-format-supported image/pwg-raster,image/jpeg,application/pdf,"
         "application/octet-stream\n";
  return out.str();
}

// The bus listens on the given socket alone, and its policy lets a client own whatever name it
// asks for and send to all destinations, so no rule has to be written for a single service.
std::string dbusConfig(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path=" +
         socket +
         "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
         "</policy></busconfig>\n";
}

// Listen gets a socket path and no port, so this server takes no TCP connections. With abort-job a
// failed job is dropped and the queue goes on to the next one, where another policy would retry it
// or stop the queue. Without an authentication type lpadmin works with no password prompt.
std::string cupsdConfig(const std::string& socket) {
  return "Listen " + socket +
         "\nBrowsing No\nWebInterface No\nPreserveJobFiles No\nPreserveJobHistory Yes\n"
         "ErrorPolicy abort-job\nLogLevel info\nDefaultAuthType None\n"
         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
         "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\nSubscriptionPrivateAccess all\n"
         "SubscriptionPrivateValues none\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
}

// Each folder the server writes to is placed under `f`; only DataDir points at the system's files.
// ServerBin is the folder that startCupsd() fills with links and the simport backend.
std::string cupsFilesConfig(const std::string& f) {
  return "ServerRoot " + f + "/etc\nRequestRoot " + f + "/spool\nCacheDir " + f + "/cache\nStateDir " + f +
         "/state\nTempDir " + f + "/tmp\nServerBin " + f + "/bin\nDataDir /usr/share/cups\nServerKeychain " + f +
         "/ssl\nAccessLog " + f + "/log/access_log\nErrorLog " + f + "/log/error_log\nPageLog " + f +
         "/log/page_log\nPrintcap " + f + "/printcap\n";
}

// The inner block closes the file before its mode is set. The explicit chmod gives exactly `mode`,
// whatever umask the process runs with.
bool write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return ::chmod(path.c_str(), mode) == 0;
}

// A connection that is accepted proves the server is listening; it is closed at once without a
// request.
bool loopbackAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Waits, bounded, for `ready`; false when `pid` ended first or it never came.
template <typename Ready>
bool waitReady(pid_t pid, Ready ready) {
  for (int i = 0; i < kReadyTries; ++i) {
    if (ready()) return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, so this ends the wait early only for a
    // child that has ended. A caller with no child to watch passes -1 and relies on the time
    // limit.
    if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(kReadyPause);
  }
  return false;
}

// A log's text; empty when it cannot be read.
std::string readAll(const std::string& path) {
  std::string text;
  platform::fs::readRegularFile(path, text);
  return text;
}

}  // namespace

// Climbs from the running executable towards the root and takes the first ancestor that holds
// testbed/bin/simport. A test in build/x/tests finds nothing in its own folder and succeeds one
// step up, in build/x.
std::string testbedProgramFolder() {
  std::error_code ec;
  // On an error the path comes back empty, and then the loop below does not run.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Tests run from build/<preset>/tests, the test bed's programs from build/<preset>/testbed/bin.
  for (fs::path dir = self.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::exists(dir / "testbed" / "bin" / "simport")) return (dir / "testbed" / "bin").string();
  return (self.parent_path() / "testbed" / "bin").string();
}

CupsTestBed::CupsTestBed() = default;
CupsTestBed::~CupsTestBed() { stop(); }

// Meaningful once startPhotoPrinter() has chosen the port; until then the address names port 0.
std::string CupsTestBed::photoUri() const { return "ipp://localhost:" + std::to_string(ippPort_) + "/ipp/print"; }

// Forks and executes a program found through PATH, with its output going to `log`. The parent gets
// the child's pid, or -1 when the fork failed. A child that cannot be set up or executed exits
// with 127, which waitReady() sees as an early end and admin() as a failure.
pid_t CupsTestBed::spawn(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork, so that the child can tell whether its parent is still the same
  // process.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // A suite that crashes takes its servers with it: none outlives the test process.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died between the fork and the prctl call, the death signal would never arrive; a
  // changed parent pid reveals that case.
  if (::getppid() != parent) ::_exit(127);
  // O_APPEND keeps what an earlier process wrote to the same log, which is why admin() deletes its
  // log first.
  const int in = ::open("/dev/null", O_RDONLY), out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Asks with SIGTERM, polls for about five seconds and then kills. Either way the child is reaped,
// and `pid` becomes -1 so that a second call does nothing.
void CupsTestBed::stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < kReadyTries && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(kReadyPause);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  pid = -1;
}

// Blocks until the program ends. `output` is replaced on success too, and since all calls share
// one log file they have to run one after another.
bool CupsTestBed::admin(const std::vector<std::string>& args, std::string& output) {
  const std::string log = folder_ + "/admin.out";
  ::unlink(log.c_str());
  const pid_t pid = spawn(args, log);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  output = readAll(log);
  // A program ended by a signal counts as failed, as does one that could not be forked.
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the bus, waits until it accepts connections, and only then starts the printer that
// depends on it. On failure `error` carries the log of the server that did not come up.
bool CupsTestBed::startPhotoPrinter(std::string& error) {
  const std::string bus = folder_ + "/bus";
  // The comma operator stores the message and then returns false; the other error returns here
  // work alike.
  if (!write(folder_ + "/dbus.conf", dbusConfig(bus))) return error = "cannot write the bus configuration", false;
  // With --nofork the daemon stays the process that spawn() returned, so dbus_ is the pid to watch
  // and to stop.
  dbus_ = spawn({"dbus-daemon", "--config-file=" + folder_ + "/dbus.conf", "--nofork", "--nopidfile"},
                folder_ + "/dbus.log");
  if (dbus_ <= 0 || !waitReady(dbus_, [&] { return platform::ipc::UnixStream::connect(bus).isOpen(); }))
    return error = "dbus-daemon did not start: " + readAll(folder_ + "/dbus.log"), false;
  if (!write(folder_ + "/photo.conf", attributeFile())) return error = "cannot write the printer's attributes", false;
  fs::create_directories(photoRecord());
  fs::create_directories(folder_ + "/ipp");
  // The port is picked here because both the printer's command line and photoUri() need it.
  ippPort_ = services::freeLoopbackPort();
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  ::setenv("ENGINE_RECORD", photoRecord().c_str(), 1);
  // The child inherits the environment as it is at the fork, so ENGINE_RECORD is set just around
  // this call. DBUS_SYSTEM_BUS_ADDRESS stays set, and cupsd, started later, inherits it as well.
  ipp_ = spawn({"ippeveprinter", "-n", "localhost", "-p", std::to_string(ippPort_), "-r", "off", "-a",
                folder_ + "/photo.conf", "-c", testbedProgramFolder() + "/../cups/engine", "-d", folder_ + "/ipp",
                "Orvane PX-P100"},
               folder_ + "/ipp.log");
  ::unsetenv("ENGINE_RECORD");
  if (ipp_ <= 0 || !waitReady(ipp_, [&] { return loopbackAnswers(ippPort_); }))
    return error = "ippeveprinter did not start: " + readAll(folder_ + "/ipp.log"), false;
  return true;
}

// Lays out the folders that cupsFilesConfig() names, fills the program folder, writes both
// configurations and starts the server. Creating a link fails when its name is taken, so this
// relies on start() having emptied the folder.
bool CupsTestBed::startCupsd(std::string& error) {
  for (const char* sub : {"etc", "etc/ppd", "spool", "cache", "state", "tmp", "bin", "bin/backend", "ssl", "log", "home"})
    fs::create_directories(folder_ + "/" + sub);
  // The system's filters and drivers, our backend beside the system's IPP one.
  for (const char* sub : {"filter", "driver", "daemon", "monitor", "notifier", "command"})
    fs::create_symlink("/usr/lib/cups/" + std::string(sub), folder_ + "/bin/" + sub);
  // Backends are linked one by one, since bin/backend has to be a real folder that can also hold
  // simport.
  for (const char* backend : {"ipp", "ipps", "http", "https"})
    fs::create_symlink("/usr/lib/cups/backend/" + std::string(backend), folder_ + "/bin/backend/" + backend);
  // Mode 0700: cupsd runs such a backend as the user who started it, who owns the printer's socket.
  std::error_code ec;
  // A copy and not a link, because chmod on a link would change the mode of the built program
  // itself.
  fs::copy_file(testbedProgramFolder() + "/simport", folder_ + "/bin/backend/simport", ec);
  if (ec || ::chmod((folder_ + "/bin/backend/simport").c_str(), 0700) != 0)
    return error = "cannot place the simport backend: " + ec.message(), false;
  if (!write(folder_ + "/cupsd.conf", cupsdConfig(serverSocket())) ||
      !write(folder_ + "/cups-files.conf", cupsFilesConfig(folder_)))
    return error = "cannot write the server's configuration", false;
  // With -f cupsd stays in the foreground, so cupsd_ is the server's own pid.
  cupsd_ = spawn({"cupsd", "-f", "-c", folder_ + "/cupsd.conf", "-s", folder_ + "/cups-files.conf"},
                 folder_ + "/cupsd.log");
  // The message joins what cupsd printed with its own error log, as the reason may stand in
  // either.
  if (cupsd_ <= 0 || !waitReady(cupsd_, [&] { return platform::ipc::UnixStream::connect(serverSocket()).isOpen(); }))
    return error = "cupsd did not start: " + readAll(folder_ + "/cupsd.log") + readAll(folder_ + "/log/error_log"),
           false;
  return true;
}

// Creates the queue with the plain address, waits for its PPD, and then sets the address again
// with the time-out added. `error` also receives lpadmin's output when the call succeeds.
bool CupsTestBed::addDriverlessQueue(const std::string& queue, const std::string& info, const std::string& uri,
                                     std::string& error) {
  if (!admin({"lpadmin", "-p", queue, "-E", "-v", uri, "-m", "everywhere", "-D", info}, error)) return false;
  const std::string ppd = folder_ + "/etc/ppd/" + queue + ".ppd";
  if (!waitReady(-1, [&] { return fs::exists(ppd); })) return error = "the queue's driver file never came", false;
  // Options in the first URI would have made a raw queue.
  return admin({"lpadmin", "-p", queue, "-v", uri + "?contimeout=2"}, error);
}

// Changes the environment of the whole process, and stop() does not restore it. When it returns
// false, servers already started keep running until stop() or the destructor ends them.
bool CupsTestBed::start(const Options& options, std::string& error) {
  // The pid keeps test beds of different processes apart, but two in one process would share the
  // folder, and the second would delete the first one's files. The name is short because a Unix
  // socket path has room for only about a hundred bytes.
  folder_ = (fs::temp_directory_path() / ("oc-" + std::to_string(::getpid()))).string();
  std::error_code ec;
  // Clears what an earlier process with the same pid may have left behind.
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_);
  // The backend's user must reach the printer's socket inside.
  ::chmod(folder_.c_str(), 0711);
  ::setenv("CUPS_SERVER", serverSocket().c_str(), 1);
  ::setenv("HOME", (folder_ + "/home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder_ + "/home/data").c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  cupsSetServer(nullptr);  // the library read the variable once before
  fs::create_directories(folder_ + "/home/data/Orvane");
  write(folder_ + "/home/data/Orvane/platform.json", "{\"spooler\": \"cups\"}\n");
  if (options.photoPrinter && !startPhotoPrinter(error)) return false;
  if (options.rawPrinter) {
    std::string modelError;
    const std::string model =
        options.model.empty() ? testbedProgramFolder() + "/../printers/consumer" : options.model;
    auto loaded = printer::PrinterModel::load(model, modelError);
    if (!loaded) return error = "the simulated printer's model: " + modelError, false;
    printer::FaultModes faults;
    for (const std::string& f : options.faults) faults.parse(f);
    simulated_ = std::make_unique<printer::SimulatedPrinter>(std::move(*loaded), faults);
    simulated_->setRecordFolder(folder_ + "/sim");
    if (!simulated_->start(rawSocket(), error)) return false;
  }
  // The photo printer already answers by now, which the driverless queue needs: its driver is made
  // from what the printer reports.
  if (!startCupsd(error)) return false;
  if (options.photoPrinter && !addDriverlessQueue(kPhotoQueue, kPhotoName, photoUri(), error)) return false;
  // The scheme before the colon selects the backend, so cupsd runs bin/backend/simport for this
  // queue; "-m raw" passes the job's bytes on unfiltered.
  if (options.rawPrinter &&
      !admin({"lpadmin", "-p", kRawQueue, "-E", "-v", "simport:" + rawSocket(), "-m", "raw", "-D", kRawName}, error))
    return false;
  std::string out;
  if (options.photoPrinter) admin({"lpadmin", "-d", kPhotoQueue}, out);
  return true;
}

// Ends cupsd first, so that it sends no more jobs while the printers go away, and deletes the
// folder last. Without a start, or when called twice, it finds pids of -1, no simulated printer
// and an empty folder name, and does nothing.
void CupsTestBed::stop() {
  stopProcess(cupsd_);
  stopProcess(ipp_);
  stopProcess(dbus_);
  if (simulated_) simulated_->stop();
  simulated_.reset();
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
  }
}

// The mode file lies beside the record folder, as rec.mode, and each call replaces its text.
void CupsTestBed::setEngineMode(const std::string& mode) { write(photoRecord() + ".mode", mode); }

// Counts up from 1 and stops at the first number without a file, so entry i is document i + 1.
// With 1.doc, 2.doc and 4.doc present the answer holds two paths.
std::vector<std::string> CupsTestBed::photoDocuments() const {
  std::vector<std::string> documents;
  for (int n = 1;; ++n) {
    const std::string path = photoRecord() + "/" + std::to_string(n) + ".doc";
    if (!fs::exists(path)) break;
    documents.push_back(path);
  }
  return documents;
}

// Empty when no simulated printer was started, and again after stop().
std::vector<std::string> CupsTestBed::rawJobRecords() const {
  return simulated_ ? simulated_->jobRecords() : std::vector<std::string>{};
}

// Tries the file as a JPEG first and as a raster stream only when no JPEG header is found. A JPEG
// whose rows cannot all be decoded gives no sheet, not a partial one.
std::vector<Sheet> readSheets(const std::string& document) {
  std::vector<Sheet> sheets;
  platform::imaging::JpegReader jpeg;
  if (jpeg.open(document) && jpeg.readHeader() == platform::imaging::JpegReader::Header::Ok) {
    if (!jpeg.start(platform::imaging::JpegReader::Output::Rgb)) return sheets;
    Sheet sheet{jpeg.outputWidth(), jpeg.outputHeight(), 0, {}};
    // The cast comes first so that the whole product is computed as size_t and not in 32 bits.
    sheet.rgb.resize(size_t(sheet.width) * 3 * sheet.height);
    for (uint32_t y = 0; y < sheet.height; ++y)
      if (!jpeg.readRow(&sheet.rgb[size_t(y) * sheet.width * 3])) return sheets;
    sheets.push_back(std::move(sheet));
    return sheets;
  }
  const int fd = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sheets;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  // Ends at the first page that is not 24 bits per pixel, keeping the sheets before it; a document
  // of 8-bit grey pages therefore gives none.
  while (raster != nullptr && cupsRasterReadHeader2(raster, &header) && header.cupsBitsPerPixel == 24) {
    Sheet sheet{header.cupsWidth, header.cupsHeight, header.HWResolution[0], {}};
    sheet.rgb.resize(size_t(sheet.width) * 3 * sheet.height);
    // Lines are read at the stream's own length, but only width × 3 bytes of each are kept, so the
    // sheet's rows lie packed without padding.
    std::vector<uint8_t> line(header.cupsBytesPerLine);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
      cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine);
      std::memcpy(&sheet.rgb[size_t(y) * sheet.width * 3], line.data(), size_t(sheet.width) * 3);
    }
    sheets.push_back(std::move(sheet));
  }
  if (raster != nullptr) cupsRasterClose(raster);
  ::close(fd);
  return sheets;
}

}  // namespace testbed::cups
