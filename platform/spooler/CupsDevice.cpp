/*
 * Turns a CUPS printer's IPP attributes into a DeviceInfo, and that into the DriverModel the rest
 * of the spooler works with. deviceAttributes asks the device first and the print server's queue
 * second, ask sends the request, and deviceInfoOf copies the answer into plain values that outlive
 * it. Answers are shared through a process-wide map under a mutex, and forgetDevices empties it.
 * modelOf keeps the papers in the device's order; addItems and paperOfNumber depend on that, since
 * they use one index for both lists.
 */
#include "platform/spooler/CupsDevice.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/spooler/CupsServer.h"
#include "platform/spooler/DriverItems.h"

namespace platform::spooler::cups {
namespace {

// The papers the maker's drivers know, by their PWG names: the device-mode
// number where the size has one (0 where the SDK finds it by its size) and
// the driver's own paper value, which the SDK's tables map its paper ids to.
struct KnownPaper {
  // Compared with DevicePaper::name character by character, so an entry takes effect only when
  // spelled exactly as the name found for the size.
  const char* pwgName;
  // 0 makes modelOf hand out a number above DMPAPER_USER instead.
  int16_t number;
  int32_t driverValue;
};
constexpr KnownPaper kKnownPapers[] = {
    {"na_letter_8.5x11in", win32::DMPAPER_LETTER, 13}, {"na_legal_8.5x14in", win32::DMPAPER_LEGAL, 15},
    {"na_ledger_11x17in", win32::DMPAPER_TABLOID, 17}, {"iso_a2_420x594mm", win32::DMPAPER_A2, 7},
    {"iso_a3_297x420mm", win32::DMPAPER_A3, 5},        {"iso_a4_210x297mm", win32::DMPAPER_A4, 3},
    {"iso_a5_148x210mm", win32::DMPAPER_A5, 1},        {"iso_a6_105x148mm", 70, 99},
    {"jis_b4_257x364mm", win32::DMPAPER_B4, 10},       {"jis_b5_182x257mm", win32::DMPAPER_B5, 8},
    {"jpn_hagaki_100x148mm", win32::DMPAPER_JAPANESE_POSTCARD, 20},
    {"na_index-4x6_4x6in", 0, 52},                     {"na_5x7_5x7in", 0, 55},
    {"na_govt-letter_8x10in", 0, 73},                  {"oe_photo-l_3.5x5in", 0, 50},
};
// Driver values of the papers the maker's drivers do not know, in the device's order.
constexpr int32_t kOwnDriverValues = 1000;

// The maker's media values of the IPP media types.
struct KnownMedia {
  // Matched exactly against the device's media-type-supported values; types without an entry here
  // are left out of the model.
  const char* ippName;
  int32_t value;
};
// Two names may share a value: photographic and photographic-glossy both give 149, which addItems
// lists once.
constexpr KnownMedia kKnownMedia[] = {
    {"stationery", 0}, {"photographic", 149}, {"photographic-glossy", 149}, {"photographic-matte", 42},
};
// The driver's paper source that lets the printer choose its tray.
constexpr int32_t kAutomaticSource = 7;

// All string values of an attribute, whatever its string type, since IPP_TAG_ZERO matches any tag.
// A missing attribute gives an empty list, and values that are not strings are skipped.
std::vector<std::string> keywords(ipp_t* attrs, const char* name) {
  std::vector<std::string> values;
  if (ipp_attribute_t* a = ippFindAttribute(attrs, name, IPP_TAG_ZERO))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* v = ippGetString(a, i, nullptr)) values.emplace_back(v);
  return values;
}

// The first value of the attribute, or an empty string when it is missing.
std::string textOf(ipp_t* attrs, const char* name) {
  const std::vector<std::string> values = keywords(attrs, name);
  return values.empty() ? "" : values.front();
}

// The type is part of the lookup: an attribute present with another type, such as a range, gives
// `otherwise` just as a missing one does.
int32_t integerOf(ipp_t* collection, const char* name, int32_t otherwise) {
  ipp_attribute_t* a = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return a != nullptr ? ippGetInteger(a, 0) : otherwise;
}

// Takes the horizontal resolution and leaves y aside. Dots per centimetre are converted by x * 254
// / 100 in whole numbers, so 100 per cm becomes 254 per inch.
int32_t dotsPerInch(ipp_attribute_t* a, int i) {
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  const int x = ippGetResolution(a, i, &y, &units);
  return units == IPP_RES_PER_CM ? static_cast<int32_t>(x * 254 / 100) : x;
}

// The paper of one size in the list, made on first sight.
DevicePaper& paperOfSize(std::vector<DevicePaper>& papers, int32_t width, int32_t height) {
  // Sizes must be equal to the hundredth of a millimetre to count as one paper.
  for (DevicePaper& p : papers)
    if (p.width == width && p.height == height) return p;
  DevicePaper p;
  p.width = width;
  p.height = height;
  // The table's name is preferred to the device's own, because kKnownPapers is searched by PWG
  // name. With no match the name stays empty for the caller to fill.
  if (pwg_media_t* media = pwgMediaForSize(width, height)) p.name = media->pwg;
  papers.push_back(p);
  // The reference holds until the next paper is added to the vector, so callers finish with it
  // before asking for another size.
  return papers.back();
}

// Folds one media-col-database entry into the paper of its size. A size listed once with margins
// and once without ends as a single paper with both flags set.
void addMediaEntry(std::vector<DevicePaper>& papers, ipp_t* col) {
  ipp_attribute_t* sizeAttr = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
  ipp_t* size = sizeAttr != nullptr ? ippGetCollection(sizeAttr, 0) : nullptr;
  if (size == nullptr) return;
  // A range of sizes (custom paper) is no paper of the list.
  const int32_t width = integerOf(size, "x-dimension", 0), height = integerOf(size, "y-dimension", 0);
  // Dimensions given as ranges are not plain integers, so integerOf returned 0 for them and the
  // entry ends here.
  if (width <= 0 || height <= 0) return;
  // The order bottom, left, right, top is that of DevicePaper::margins, which is filled by a
  // straight copy below.
  const int32_t m[4] = {integerOf(col, "media-bottom-margin", 0), integerOf(col, "media-left-margin", 0),
                        integerOf(col, "media-right-margin", 0), integerOf(col, "media-top-margin", 0)};
  DevicePaper& p = paperOfSize(papers, width, height);
  // The device's name only fills a gap; a name already found by size stays.
  if (const char* name = ippGetString(ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO), 0, nullptr))
    if (p.name.empty()) p.name = name;
  // Margins that are absent were read as 0, so an entry without any margins counts as borderless
  // too.
  if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) {
    p.borderless = true;
  } else if (!p.bordered) {
    // The first bordered entry of a size sets its margins; later ones, for another tray or media
    // type say, leave them alone.
    p.bordered = true;
    std::copy(m, m + 4, p.margins);
  }
}

// Guards the map below. It is held for lookups and stores but not while a printer is being asked,
// so a slow device does not block the others; two threads may then ask the same device, and the
// later answer is kept.
std::mutex cacheMutex;
std::map<std::string, DeviceInfo> cache;

// Sends one Get-Printer-Attributes request over an open connection. Nullopt covers both no answer
// and an IPP error status.
std::optional<DeviceInfo> ask(http_t* http, const std::string& printerUri, const std::string& resource) {
  static const char* const kWanted[] = {"all", "media-col-database"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
  // The media database is named beside "all" because IPP printers leave it out of "all" for its
  // size.
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
  // cupsDoRequest frees the request itself, so only the answer is deleted here.
  ipp_t* answer = cupsDoRequest(http, request, resource.empty() ? "/" : resource.c_str());
  // IPP's success codes end at IPP_STATUS_OK_EVENTS_COMPLETE; anything above is a refusal or an
  // error.
  if (answer == nullptr || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(answer);
    return std::nullopt;
  }
  DeviceInfo info = deviceInfoOf(answer);
  ippDelete(answer);
  return info;
}

}  // namespace

// The pointer leads into this object's own list: it must not outlive the DeviceInfo or a change of
// its papers.
const DevicePaper* DeviceInfo::paperNamed(const std::string& name) const {
  for (const DevicePaper& p : papers)
    if (p.name == name) return &p;
  return nullptr;
}

bool DeviceInfo::takes(const std::string& format) const {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Reads what is there and leaves the defaults of DeviceInfo for what is missing, so a sparse
// answer still gives a usable result. Everything is copied out, and the caller keeps ownership of
// `attrs`.
DeviceInfo deviceInfoOf(ipp_t* attrs) {
  DeviceInfo d;
  d.makeAndModel = textOf(attrs, "printer-make-and-model");
  d.deviceId = textOf(attrs, "printer-device-id");
  if (ipp_attribute_t* db = ippFindAttribute(attrs, "media-col-database", IPP_TAG_BEGIN_COLLECTION))
    for (int i = 0; i < ippGetCount(db); ++i) addMediaEntry(d.papers, ippGetCollection(db, i));
  // Without a database the names tell the sizes; borders unknown, so bordered.
  if (d.papers.empty())
    for (const std::string& name : keywords(attrs, "media-supported"))
      if (pwg_media_t* media = pwgMediaForPWG(name.c_str()); media != nullptr && media->width > 0) {
        // The PWG table uses hundredths of a millimetre as the database does, so the sizes need no
        // conversion. Margins remain 0 here because a name tells nothing of them.
        DevicePaper& p = paperOfSize(d.papers, media->width, media->length);
        p.bordered = true;
        if (p.name.empty()) p.name = name;
      }
  d.defaultPaper = textOf(attrs, "media-default");
  d.bins = keywords(attrs, "media-source-supported");
  d.mediaTypes = keywords(attrs, "media-type-supported");
  d.defaultMediaType = textOf(attrs, "media-type-default");
  if (ipp_attribute_t* r = ippFindAttribute(attrs, "printer-resolution-supported", IPP_TAG_RESOLUTION))
    for (int i = 0; i < ippGetCount(r); ++i) d.resolutions.push_back(dotsPerInch(r, i));
  // std::unique drops only neighbours, so the sort has to come first: 600, 300, 600 becomes 300,
  // 600. The ascending order is also what addItems numbers its qualities by.
  std::sort(d.resolutions.begin(), d.resolutions.end());
  d.resolutions.erase(std::unique(d.resolutions.begin(), d.resolutions.end()), d.resolutions.end());
  d.resolutions.erase(std::remove_if(d.resolutions.begin(), d.resolutions.end(), [](int32_t v) { return v <= 0; }),
                      d.resolutions.end());
  if (ipp_attribute_t* r = ippFindAttribute(attrs, "printer-resolution-default", IPP_TAG_RESOLUTION))
    d.defaultResolution = dotsPerInch(r, 0);
  // Without a stated default the highest resolution serves, being last after the sort.
  if (d.defaultResolution <= 0 && !d.resolutions.empty()) d.defaultResolution = d.resolutions.back();
  // The prefix covers both the long-edge and the short-edge value; "one-sided" does not match.
  for (const std::string& s : keywords(attrs, "sides-supported"))
    if (s.rfind("two-sided", 0) == 0) d.duplex = true;
  for (const std::string& c : keywords(attrs, "print-color-mode-supported"))
    if (c == "color") d.color = true;
  // Either attribute is enough: a false color-supported does not take back a "color" print mode.
  if (ipp_attribute_t* c = ippFindAttribute(attrs, "color-supported", IPP_TAG_BOOLEAN)) d.color = d.color || ippGetBoolean(c, 0);
  if (ipp_attribute_t* c = ippFindAttribute(attrs, "copies-supported", IPP_TAG_RANGE)) {
    // The range's upper end is the limit, so 1-99 gives 99; the max keeps it at 1 or more.
    int upper = 1;
    ippGetRange(c, 0, &upper);
    d.maxCopies = std::max(1, upper);
  }
  d.formats = keywords(attrs, "document-format-supported");
  return d;
}

// Looks in the cache, then asks the device, then the queue on the print server. The caller gets
// its own copy.
std::optional<DeviceInfo> deviceAttributes(const PrinterRecord& printer) {
  // The prefix keeps a raw queue's entry apart from those of devices. Other queues that share a
  // device URI share one answer.
  const std::string key = printer.rawQueue ? "queue:" + printer.queue : printer.deviceUri;
  {
    std::lock_guard lock(cacheMutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  std::optional<DeviceInfo> info;
  std::string resource;
  if (!printer.rawQueue) {
    if (Connection device = connectDevice(printer.deviceUri, resource))
      info = ask(device.get(), printer.deviceUri.substr(0, printer.deviceUri.find('?')), resource);
  }
  // Reached for a raw queue, for a device that cannot be connected to, and for one that gave no
  // usable answer. What the queue says is then cached under the same key.
  if (!info) {
    Connection server = connectServer();
    if (!server) return std::nullopt;
    info = ask(server.get(), queueUri(printer.queue), "/printers/" + printer.queue);
  }
  // Failures are not cached, so a printer that was off is asked again on the next call.
  if (!info) return std::nullopt;
  std::lock_guard lock(cacheMutex);
  cache[key] = *info;
  return info;
}

void forgetDevices() {
  std::lock_guard lock(cacheMutex);
  cache.clear();
}

namespace {

// An item restricted to the listed values; the caller passes a default that is among them.
DriverItem choiceItem(std::vector<int32_t> choices, int32_t defaultValue) {
  DriverItem it;
  it.choices = std::move(choices);
  it.defaultValue = defaultValue;
  return it;
}

// An item with no list of choices, taking any value.
DriverItem anyItem(int32_t defaultValue) {
  DriverItem it;
  it.anyValue = true;
  it.defaultValue = defaultValue;
  return it;
}

// The items a photo printer's driver offers, as far as the device has them:
// media, quality by resolution, borders, two-sided, paper source and sizes.
void addItems(DriverModel& m, const DeviceInfo& device) {
  std::vector<int32_t> media;
  int32_t defaultMedia = -1;
  for (const std::string& type : device.mediaTypes)
    for (const KnownMedia& k : kKnownMedia)
      if (type == k.ippName && std::find(media.begin(), media.end(), k.value) == media.end()) {
        media.push_back(k.value);
        if (type == device.defaultMediaType) defaultMedia = k.value;
      }
  // A device with no media type known here still gets one choice, value 0, so that media.front()
  // below has something to return.
  if (media.empty()) media.push_back(0);
  if (defaultMedia < 0) defaultMedia = media.front();
  m.items[item::kMediaType] = choiceItem(media, defaultMedia);

  // Qualities 1, 2, 3 stand for the device's resolutions from the lowest.
  std::vector<int32_t> qualities;
  int32_t defaultQuality = 0;
  // Only the three lowest resolutions get a quality. With 300, 600, 1200 and a default of 600, the
  // qualities are 1, 2, 3 and the default is 2.
  for (size_t i = 0; i < device.resolutions.size() && i < 3; ++i) {
    const int32_t quality = static_cast<int32_t>(i) + 1;
    qualities.push_back(quality);
    m.qualityResolution[quality] = device.resolutions[i];
    if (device.resolutions[i] == device.defaultResolution) defaultQuality = quality;
  }
  if (!qualities.empty()) {
    // The default resolution may lie beyond the first three: with 150, 300, 600, 1200 and a
    // default of 1200, quality 3 is taken and the model's resolution becomes 600.
    if (defaultQuality == 0) defaultQuality = qualities.back();
    m.items[item::kPrintQuality] = choiceItem(qualities, defaultQuality);
    // Replaces the resolution modelOf set, so that it agrees with the default quality.
    m.resolution = m.qualityResolution[defaultQuality];
  }
  m.qualityItem = item::kPrintQuality;

  // Borderless areas keyed by the model's paper number, hence m.papers must already be filled in
  // the device's order. The extents stay in hundredths of a millimetre, unlike DriverPaper's
  // tenths.
  DriverItem area;
  for (size_t i = 0; i < device.papers.size(); ++i)
    if (device.papers[i].borderless)
      area.recordByPaper[m.papers[i].number] = {0, 0, device.papers[i].width, device.papers[i].height};
  // The borderless items go in together or not at all, depending on whether any paper can be
  // printed without borders.
  if (!area.recordByPaper.empty()) {
    m.items[item::kEdgeToEdge] = choiceItem({0, 1}, 0);
    m.items[item::kBorderlessArea] = area;
    m.items[item::kBorderlessMedia] = choiceItem(media, defaultMedia);
    m.items[item::kEdgeOverprint] = anyItem(0);
  }
  if (device.duplex) m.items[item::kDuplex] = choiceItem({0, 1}, 0);
  m.items[item::kPaperSource] = choiceItem({kAutomaticSource}, kAutomaticSource);
  m.items[item::kReverse] = choiceItem({0}, 0);
  m.items[item::kPrinterPaperSize] = anyItem(0);
  m.items[item::kFitToPage] = choiceItem({0, 1}, 0);
  m.items[item::kCustomWidth] = anyItem(0);
  m.items[item::kCustomLength] = anyItem(0);
}

}  // namespace

// Builds the model paper by paper, one DriverPaper for each DevicePaper at the same index;
// skipping or reordering one would break addItems and paperOfNumber.
DriverModel modelOf(const DeviceInfo& device) {
  DriverModel m;
  // Raised before each use, so the first own paper gets DMPAPER_USER + 1 and DMPAPER_USER itself
  // stays free to mean "by size".
  int16_t nextOwn = win32::DMPAPER_USER;
  int32_t margin = 0;
  for (size_t i = 0; i < device.papers.size(); ++i) {
    const DevicePaper& p = device.papers[i];
    DriverPaper paper;
    // The default for a paper missing from the table: the third paper of the list gets 1002. A
    // table match overwrites it.
    paper.driverValue = kOwnDriverValues + static_cast<int32_t>(i);
    for (const KnownPaper& k : kKnownPapers)
      if (p.name == k.pwgName) {
        paper.number = k.number;
        paper.driverValue = k.driverValue;
      }
    if (paper.number == 0) paper.number = ++nextOwn;
    // Hundredths to tenths of a millimetre, rounded to nearest: 8890 becomes 889, and 9996 becomes
    // 1000.
    paper.width = (p.width + 5) / 10;
    paper.height = (p.height + 5) / 10;
    paper.borderless = p.borderless;
    paper.duplex = device.duplex;
    m.papers.push_back(paper);
    // One margin serves the whole model, so it is the widest side of any bordered paper. 423 comes
    // out as 42 tenths after the rounding below.
    if (p.bordered) margin = std::max({margin, p.margins[0], p.margins[1], p.margins[2], p.margins[3]});
    if (p.name == device.defaultPaper) m.paperSize = paper.number;
  }
  // When the default is not among the papers, the first one stands in.
  if (device.paperNamed(device.defaultPaper) == nullptr && !m.papers.empty()) m.paperSize = m.papers.front().number;
  m.maxCopies = device.maxCopies;
  if (device.defaultResolution > 0) m.resolution = device.defaultResolution;
  m.hardMargin = (margin + 5) / 10;
  m.personalities = device.formats;
  m.bins = device.bins;
  m.resolutions = device.resolutions;
  m.duplexCapable = device.duplex;
  m.colorCapable = device.color;
  // Comes after the papers and the resolution, since it reads the former and may replace the
  // latter.
  addItems(m, device);
  return m;
}

// A record without a queue name takes its model from a file; any other is answered through
// deviceAttributes and its cache.
std::optional<DriverModel> printerModel(const PrinterRecord& printer) {
  if (printer.queue.empty()) return loadDriverModel(printer.driver.modelFile);
  auto device = deviceAttributes(printer);
  if (!device) return std::nullopt;
  DriverModel model = modelOf(*device);
  // A driverless queue's device is served by the layer's driver, which the
  // private escape names; a raw queue's printer takes no driver's pages.
  if (!printer.rawQueue && !printer.driver.driverPath.empty()) {
    model.answersPathQuery = true;
    model.extensionPath = printer.driver.driverPath;
  }
  return model;
}

const DevicePaper* paperOfNumber(const DeviceInfo& device, int16_t number, int32_t width, int32_t height) {
  // The model's papers are the device's, in its order.
  const DriverModel model = modelOf(device);
  // For DMPAPER_USER the size must equal the model's, in tenths of a millimetre; for other numbers
  // the size is ignored. The result points into the caller's `device`, not into the model built
  // here, so it stays good after the return.
  for (size_t i = 0; i < model.papers.size(); ++i) {
    const DriverPaper& p = model.papers[i];
    const bool same = number == win32::DMPAPER_USER ? (p.width == width && p.height == height) : p.number == number;
    if (same) return &device.papers[i];
  }
  return nullptr;
}

}  // namespace platform::spooler::cups
