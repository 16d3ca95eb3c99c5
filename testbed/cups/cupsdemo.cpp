// The demo's road through CUPS: starts the test bed's private CUPS, prints
// the photos (one 4x6 page each, fitted to the printable area) as one job
// to its IPP Everywhere printer through the layer's printer device context,
// and writes each page the printer received, decoded, as a PNG. With a job
// of printer commands it also sends that job through the raw queue to the
// simulated printer, and keeps what the simulated printer printed.


#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/cli/Help.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinGdiPlus.h"
#include "platform/win32/WinSpool.h"
#include "testbed/cups/CupsTestBed.h"

namespace w32 = platform::win32;

namespace {

const char* kUsage =
    "usage: cupsdemo [--raw JOB] OUTDIR PHOTO...\n"
    "  Starts a private CUPS with an IPP Everywhere photo printer, prints the\n"
    "  photos as one job (a 4x6 page each) through the platform layer's printer\n"
    "  device context, and writes the pages the printer received to\n"
    "  OUTDIR/page-N.png. With --raw, also sends JOB (printer commands) through\n"
    "  the raw queue to the simulated printer, whose record of the job (its\n"
    "  pages and their sheets) goes to OUTDIR/raw.\n";

// Draws the photo fitted into the page's printable area, centred.
bool drawPhoto(w32::HDC dc, const std::string& photo) {
  w32::GpBitmap* bitmap = nullptr;
  if (w32::GdipCreateBitmapFromFile(platform::text::utf8ToUtf16(photo).c_str(), &bitmap) != w32::Ok) return false;
  w32::UINT width = 0, height = 0;
  w32::GdipGetImageWidth(w32::asImage(bitmap), &width);
  w32::GdipGetImageHeight(w32::asImage(bitmap), &height);
  w32::HBITMAP hbitmap = nullptr;
  // Transparent parts of the photo are laid on opaque white, the colour of the paper.
  const bool made = w32::GdipCreateHBITMAPFromBitmap(bitmap, &hbitmap, 0xFFFFFFFF) == w32::Ok;
  // The HBITMAP holds its own pixels, so the GDI+ bitmap can go before anything is drawn.
  w32::GdipDisposeImage(w32::asImage(bitmap));
  // A zero width or height would divide by zero in the scale below.
  if (!made || width == 0 || height == 0) return false;
  const int areaW = w32::GetDeviceCaps(dc, w32::HORZRES), areaH = w32::GetDeviceCaps(dc, w32::VERTRES);
  // The smaller ratio makes the whole photo fit. A 4800x3200 photo in an area of 2400x3600 has
  // ratios 0.5 and 1.125, so it is drawn at 2400x1600, starting 1000 pixels down.
  const double fit = std::min(double(areaW) / width, double(areaH) / height);
  // A very long, thin photo could round down to no pixels at all; one is the least that is drawn.
  const int w = std::max(1, int(width * fit)), h = std::max(1, int(height * fit));
  w32::HDC memory = w32::CreateCompatibleDC(dc);
  w32::HGDIOBJ previous = w32::SelectObject(memory, hbitmap);
  const bool drawn = w32::StretchBlt(dc, (areaW - w) / 2, (areaH - h) / 2, w, h, memory, 0, 0, int(width),
                                     int(height), w32::SRCCOPY);
  // GDI does not delete a bitmap that is still selected into a device context, so the previous one
  // goes back first.
  w32::SelectObject(memory, previous);
  w32::DeleteObject(hbitmap);
  w32::DeleteDC(memory);
  return drawn;
}

// The sheets of the document the printer received as PNG files; how many were written.
int writePages(const std::string& document, const std::string& folder) {
  int pages = 0;
  for (testbed::cups::Sheet& sheet : testbed::cups::readSheets(document)) {
    // The swap is done in place, since the sheets are temporary and the PNG writer takes blue
    // first.
    for (size_t i = 0; i + 2 < sheet.rgb.size(); i += 3) std::swap(sheet.rgb[i], sheet.rgb[i + 2]);  // RGB to BGR
    const std::string png = folder + "/page-" + std::to_string(++pages) + ".png";
    // `pages` already counts this sheet, so a failed write answers one fewer and leaves out the
    // remaining sheets.
    if (!platform::imaging::writeBgrPng(png, sheet.width, sheet.height, sheet.rgb.data(), size_t(sheet.width) * 3))
      return pages - 1;
    std::printf("page %d: %ux%u%s, %s\n", pages, sheet.width, sheet.height,
                sheet.dpi > 0 ? (" at " + std::to_string(sheet.dpi) + " dpi").c_str() : "", png.c_str());
  }
  return pages;
}

// Sends the printer commands in `job` through the raw queue as the raw print
// path does (a RAW document of the spooler), and copies the simulated
// printer's record of it to `folder`; whether it printed.
bool printRaw(testbed::cups::CupsTestBed& bed, const std::string& job, const std::string& folder) {
  // Binary mode keeps the printer commands byte for byte.
  std::ifstream in(job, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The printer is opened by its description, the text given to lpadmin with -D, not by its queue
  // name. The strings are not const because the spooler's functions take writable pointers.
  std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kRawName);
  std::u16string title = u"Printer commands", type = u"RAW";
  w32::HANDLE printer = nullptr;
  // From here `sent` links the steps: each runs only if those before it succeeded, while the
  // handle is closed in either case.
  bool sent = w32::OpenPrinterW(name.data(), &printer, nullptr) && printer != nullptr;
  w32::DOC_INFO_1W info{title.data(), nullptr, type.data()};
  sent = sent && w32::StartDocPrinterW(printer, 1, reinterpret_cast<w32::LPBYTE>(&info)) != 0;
  w32::DWORD written = 0;
  // A short write counts as a failure, even when the call itself succeeds.
  sent = sent && w32::WritePrinter(printer, const_cast<char*>(bytes.data()), w32::DWORD(bytes.size()), &written) &&
         written == bytes.size();
  sent = sent && w32::EndDocPrinter(printer);
  if (printer != nullptr) w32::ClosePrinter(printer);
  const auto records = bed.rawJobRecords();
  std::string result = "no record";
  if (!records.empty()) {
    std::error_code ec;
    // The copy does not overwrite existing files, so the record of an earlier run has to go first.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::copy(records.back(), folder, std::filesystem::copy_options::recursive, ec);
    // With exceptions turned off, a missing or broken record parses to a value that is no object;
    // the result then stays "no record" and both counts are 0.
    const auto record = nlohmann::json::parse(std::ifstream(folder + "/record.json"), nullptr, false);
    if (record.is_object() && record.contains("result") && record["result"].is_string())
      result = record["result"].get<std::string>();
    const auto count = [&](const char* list) {
      return record.is_object() && record.contains(list) && record[list].is_array() ? record[list].size() : size_t{0};
    };
    std::printf("raw: %zu pages on %zu sheets in %s\n", count("pages"), count("sheets"), folder.c_str());
  }
  std::printf("raw job of %zu bytes to \"%s\" (queue %s): %s, the simulated printer: %s\n", bytes.size(),
              testbed::cups::kRawName, testbed::cups::kRawQueue, sent ? "printed" : "failed", result.c_str());
  // Both sides have to agree: the spooler took every byte, and the simulated printer recorded the
  // job as printed.
  return sent && result == "printed";
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string rawJob;
  // --raw is recognised only as the first argument.
  if (argc > 1 && std::strcmp(argv[1], "--raw") == 0) {
    if (argc < 3) return platform::cli::usageError("cupsdemo", "--raw needs a job file", kUsage);
    rawJob = argv[2];
    // Drops the option and its value so that argv[1] is the output folder again. With "--raw job
    // out a.jpg" argc goes from 5 to 3, and argv[2] is the photo.
    argv += 2;
    argc -= 2;
    if (!std::filesystem::is_regular_file(rawJob)) {
      std::fprintf(stderr, "cupsdemo: no such job file: %s\n", rawJob.c_str());
      return 1;
    }
  }
  if (argc < 3) return platform::cli::usageError("cupsdemo", "an output folder and a photo are needed", kUsage);
  const std::string out = argv[1];
  // Photos are checked before any server starts, so a mistyped name fails at once.
  for (int i = 2; i < argc; ++i)
    if (!std::filesystem::is_regular_file(argv[i])) {
      std::fprintf(stderr, "cupsdemo: no such photo: %s\n", argv[i]);
      return 1;
    }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  testbed::cups::CupsTestBed bed;
  std::string error;
  testbed::cups::Options options;
  // The simulated printer and its queue are started only when there is a job for them.
  options.rawPrinter = !rawJob.empty();
  if (!bed.start(options, error)) {
    std::fprintf(stderr, "cupsdemo: the private CUPS did not start: %s\n", error.c_str());
    return 1;
  }
  const std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kPhotoName);
  // DC_PAPERS writes one WORD for each paper and is not told the array's length, so there has to
  // be room for all the papers the printer offers.
  std::vector<w32::WORD> papers(16);
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PAPERS, reinterpret_cast<w32::LPWSTR>(papers.data()), nullptr);
  w32::DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  // dmFields says which members of the structure count; without this flag the paper size would be
  // ignored.
  dm.dmFields = w32::DM_PAPERSIZE;
  dm.dmPaperSize = static_cast<int16_t>(papers[0]);  // the printer's first paper: 4x6
  w32::HDC dc = w32::CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &dm);
  w32::DOCINFOW info{sizeof(w32::DOCINFOW), u"Photos", nullptr, nullptr, 0};
  bool printed = dc != nullptr && w32::StartDocW(dc, &info) > 0;
  // The first photo that fails ends the loop and leaves `printed` false, so EndDoc is skipped and
  // the job is reported as failed.
  for (int i = 2; printed && i < argc; ++i)
    printed = w32::StartPage(dc) > 0 && drawPhoto(dc, argv[i]) && w32::EndPage(dc) > 0;
  printed = printed && w32::EndDoc(dc) > 0;
  if (dc != nullptr) w32::DeleteDC(dc);
  std::printf("job to \"%s\" (queue %s): %s\n", testbed::cups::kPhotoName, testbed::cups::kPhotoQueue,
              printed ? "printed" : "failed");
  const auto documents = bed.photoDocuments();
  // The last document is the newest, as the list follows the engine's numbering.
  const int pages = documents.empty() ? 0 : writePages(documents.back(), out);
  // The raw job is sent even when the photo job failed, so one run reports on both.
  const bool rawPrinted = rawJob.empty() || printRaw(bed, rawJob, out + "/raw");
  // Success needs as many pages as photos: after the option is dropped, argc - 2 is the number of
  // photos.
  return printed && pages == argc - 2 && rawPrinted ? 0 : 1;
}
