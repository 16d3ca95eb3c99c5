// Everything a driver-processed printer's capability is built from, read
// from the driver alone by switching it through colour, greyscale,
// borderless and two-sided printing, one media type or paper at a time.
#include <algorithm>
#include <iterator>

#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace orvane::sdk::rendering::driver {

namespace {

// Fills one PrinterInfo by moving the single working device mode from state to state and asking
// the driver again after each move. Because a list answers for the state of that moment, the
// passes depend on their order: colour with borders, greyscale with borders, greyscale borderless,
// colour borderless, then two-sided. Each pass leaves its switches set for the next one unless a
// line puts them back. Media and papers noted on the way are kept in local lists, from which the
// closing loops build the borderless and colour records. Where a switch is refused the run usually
// ends with false, leaving the info partly filled.
constexpr const char* kLogSource = "driver\\PrinterAccess";

// Defaults of the disc data when the driver has none: paper 53, centre (65.5, 151) mm.
constexpr int32_t kCdrPaper = 53;
constexpr int32_t kCdrCenterX = 6550;
constexpr int32_t kCdrCenterY = 15100;

// list = the sorted union of list and more.
void widen(std::vector<int32_t>& list, std::vector<int32_t> more) {
  // set_union needs both inputs sorted. It keeps a value that is repeated within one input, so the
  // unique step below is still needed: {4, 4} and {4} unite to {4, 4} and end as {4}.
  std::sort(list.begin(), list.end());
  std::sort(more.begin(), more.end());
  std::vector<int32_t> out;
  std::set_union(list.begin(), list.end(), more.begin(), more.end(), std::back_inserter(out));
  out.erase(std::unique(out.begin(), out.end()), out.end());
  list = std::move(out);
}

// The first value tells what a record is keyed by: 0 a paper, 1 a media type, 2 a media type
// together with its colour and borderless state. Keys that do not apply stay 0.
AvailabilityRecord perPaper(int32_t paper, std::vector<int32_t> values) {
  return AvailabilityRecord{0, paper, 0, 0, 0, std::move(values)};
}
AvailabilityRecord perMedia(int32_t media, std::vector<int32_t> values) {
  return AvailabilityRecord{1, 0, media, 0, 0, std::move(values)};
}
AvailabilityRecord perState(int32_t media, int32_t colour, int32_t borderless, std::vector<int32_t> values) {
  return AvailabilityRecord{2, 0, media, colour, borderless, std::move(values)};
}

// Gives false so that a caller can log and leave in one return statement.
bool failed(const char* text) {
  KREL_LOG(kError, "%s", text);
  return false;
}

}  // namespace

// A missing setting counts as unrestricted. When set, getPrinterInfo leaves out the greyscale
// quality records and the two-sided areas.
bool CPrinterAccess::isDriverCapabilityRestricted() {
  return CSdkConfig::getInstance().booleanAt("restrictDriverCapability").value_or(false);
}

bool CPrinterAccess::getCDRData(DriverCdrData& cdr) {
  // Passed to the driver as the buffer to fill, so the defaults stand when the driver is not
  // asked. cdr is written only after both driver calls have succeeded.
  int32_t record[5] = {kCdrPaper, kCdrCenterX, kCdrCenterY, 0, 0};
  // A driver without disc data (no count, or none to give) keeps the defaults.
  if (count(KDM_ITEM_CDRDATA) > 0 &&
      deviceMode(KDM_FUNC_GET, KDM_ITEM_CDRDATA, record, sizeof record) != 0)
    return false;
  // The conversion replaces the number in place. orgPaper takes the converted number, which
  // getPrinterInfo compares with the paper list, while paper keeps the one from the record.
  int32_t number = record[0];
  if (deviceMode(KDM_FUNC_CONVERT, KDM_ITEM_PAPERSIZE, &number, sizeof number) != 0) return false;
  cdr.orgPaper = number;
  cdr.paper = record[0];
  cdr.xCenter = record[1];
  cdr.yCenter = record[2];
  // Placeholders until getDiscOffset works out the real offsets, which takes the size of the disc
  // area.
  cdr.xPrintOffset = 0;
  cdr.yPrintOffset = 0;
  return true;
}

bool CPrinterAccess::getPrinterInfo(PrinterInfo& info) {
  // Starting from the defaults keeps earlier settings out of the answers. The availability and
  // area lists are appended to and not cleared here, so info should come in empty.
  if (!printerData || !restoreDefaultDevMode()) return false;
  // The qualities of media m in the current colour and borderless state,
  // kept as a record and added to the printer's quality list.
  const auto qualitiesOf = [&](int32_t m, int32_t colour, int32_t borderless, const char* failure) {
    // The media type has to be selected before its qualities are read. colour and borderless
    // merely label the record; the caller must already have switched the driver to that state.
    if (!setItem(KDM_ITEM_MEDIATYPE, m)) return failed(failure);
    std::vector<int32_t> qualities = getPrintQualities();
    widen(info.printQualityList, qualities);
    std::sort(qualities.begin(), qualities.end());
    info.printQualityAvailability.push_back(perState(m, colour, borderless, std::move(qualities)));
    return true;
  };
  const bool restricted = isDriverCapabilityRestricted();
  info.sizeList = getSizeList(false);
  info.mediaList = getMediaTypes();
  info.safetyMarginMediaList = getSafetyMarginMedia();
  info.colorModeList = getColorModes();
  info.duplexList = getDuplexModes();
  info.borderlessList = getBorderlessModes();
  info.printQualityList = getPrintQualities();
  info.inputBinList = getInputBins();
  info.currentPaperSize = printerData->devMode.get()->dmPaperSize;
  // The results of these calls can be ignored, because getItemDefault writes -1 when the driver
  // gives no default.
  getItemDefault(KDM_ITEM_MEDIATYPE, info.defaultMedia);
  getItemDefault(KDM_ITEM_EDGETOEDGE, info.defaultBorderless);
  getItemDefault(KDM_ITEM_GRAYSCALE, info.defaultGrayscale);
  info.defaultDuplex = 0;
  getItemDefault(KDM_ITEM_PRINTQUALITY, info.defaultPrintQuality);
  getItemDefault(KDM_ITEM_PAPERSOURCE, info.defaultPaperSource);
  if (!getCDRData(info.cdrData)) KREL_LOG(kError, "getPrinterInfo : getCDRData failed. ");
  // Both lists are taken here, before any switching, and serve the later passes as the media of
  // the default state.
  const std::vector<int32_t> B = getBorderlessMedia();
  const std::vector<int32_t> D = getDiscMedia();

  // Colour, with borders.
  int32_t selected = 0;
  // Remembered because the loop below leaves the last media type selected; the papers are then
  // read with this one again.
  if (!getItem(KDM_ITEM_MEDIATYPE, selected)) return failed("getPrinterInfo : getSelectedItem error. selected media");
  std::vector<int32_t> duplexMedia, discSources;
  for (int32_t m : info.mediaList) {
    if (!setItem(KDM_ITEM_MEDIATYPE, m))
      return failed("getPrinterInfo : setSelectedItem error. color / borderless none");
    std::vector<int32_t> duplex = getDuplexModes();
    // The list starts with 0 for one-sided, so a second entry means that a binding edge is
    // offered: {0, 2} counts, {0} does not.
    if (duplex.size() > 1) duplexMedia.push_back(m);
    info.duplexAvailability.push_back(perMedia(m, std::move(duplex)));
    std::vector<int32_t> sources = getPaperSources();
    // Kept for the disc paper below, which is visited with the remembered media type selected and
    // so could show other sources. With several disc media, the last one in the list decides.
    if (holds(D, m)) discSources = sources;
    info.inputBinAvailability.push_back(perMedia(m, std::move(sources)));
    if (!qualitiesOf(m, 0, 0, "getPrinterInfo : setSelectedItem error. color / borderless none")) return false;
  }
  if (!setItem(KDM_ITEM_MEDIATYPE, selected))
    return failed("getPrinterInfo : setSelectedItem error. selected media");
  for (int32_t z : info.sizeList) {
    if (!setPaperSizeSelectedItem(z))
      return failed("getPrinterInfo : setPaperSizeSelectedItem error. color / borderless none");
    const bool disc = z == info.cdrData.orgPaper;
    info.inputBinAvailability.push_back(perPaper(z, disc ? discSources : getPaperSources()));
    info.duplexAvailability.push_back(perPaper(z, getDuplexModes()));
    auto area = std::make_unique<PrintArea>();
    area->paperSize = z;
    if (disc) {
      getPrintAreaDisc(*area);
      // Must follow getPrintAreaDisc, since the offset is measured from half the width and height
      // stored there.
      getDiscOffset(*area, info.cdrData);
    } else {
      getPrintAreaBorder(*area);
    }
    info.borderAreas.push_back(std::move(area));
  }

  // Greyscale, with borders.
  const bool greyscale = count(KDM_ITEM_GRAYSCALE) > 0;
  const bool edgeToEdge = count(KDM_ITEM_EDGETOEDGE) > 0;
  std::vector<int32_t> M1;
  if (greyscale) {
    if (!setItem(KDM_ITEM_GRAYSCALE, KDM_ON)) return failed("getPrinterInfo : setSelectedItem error. monochrome on");
    // Read even when restricted, because the colour modes at the end depend on it. Without
    // greyscale it stays empty.
    M1 = getMediaTypes();
    if (!restricted)
      for (int32_t m : M1)
        if (!qualitiesOf(m, 1, 0, "getPrinterInfo : setSelectedItem error. monochrome / borderless none")) return false;
  }

  // Greyscale, without borders.
  if (greyscale && edgeToEdge) {
    int32_t current = 0;
    if (!getItem(KDM_ITEM_MEDIATYPE, current))
      return failed("getPrinterInfo : getSelectedItem error. selected media");
    // Borderless printing is switched on next, so a media type that allows it is selected first,
    // unless the current one already does. A refusal here is just logged; the switch that follows
    // decides whether to go on.
    if (!B.empty() && !holds(B, current) && !setItem(KDM_ITEM_MEDIATYPE, B.front()))
      KREL_LOG(kError, "getPrinterInfo : setSelectedItem error. set borderless media");
    if (!setItem(KDM_ITEM_EDGETOEDGE, KDM_ON))
      return failed("getPrinterInfo : setSelectedItem error. borderless on");
    // Asked again because the list may differ from B now that greyscale and borderless are on.
    const std::vector<int32_t> borderlessNow = getBorderlessMedia();
    if (!restricted)
      for (int32_t m : borderlessNow)
        if (!qualitiesOf(m, 1, 1, "getPrinterInfo : setSelectedItem error. monochrome / borderless")) return false;
  }

  // Colour, without borders.
  std::vector<int32_t> Z;
  // Has to come before the next records, which are labelled colour 0.
  if (greyscale && !setItem(KDM_ITEM_GRAYSCALE, KDM_OFF))
    return failed("getPrinterInfo : setSelectedItem error. monochrome off");
  if (edgeToEdge) {
    for (int32_t m : getBorderlessMedia())
      if (!qualitiesOf(m, 0, 1, "getPrinterInfo : setSelectedItem error. color / borderless")) return false;
    // The papers offered in this state; at the end they decide which papers are marked as
    // borderless.
    Z = getSizeList(false);
    // getPrintAreaBorderless puts back the overprint it finds, so this 0 holds for each paper in
    // the loop.
    if (!setItem(KDM_ITEM_EDGEOVERPRINT, 0)) return failed("getPrinterInfo : setSelectedItem error. borderless");
    for (int32_t z : Z) {
      if (!setPaperSizeSelectedItem(z))
        return failed("getPrinterInfo : setPaperSizeSelectedItem error. color / borderless");
      auto area = std::make_unique<PrintArea>();
      area->paperSize = z;
      getPrintAreaBorderless(*area);
      info.borderlessAreas.push_back(std::move(area));
    }
  }

  // Two-sided.
  if (!restricted && !duplexMedia.empty()) {
    // One media type known to offer two-sided printing stands for them all. It is chosen before
    // duplex is switched on, and borderless goes off because these areas are measured with
    // borders.
    if (!setItem(KDM_ITEM_MEDIATYPE, duplexMedia.front()))
      return failed("getPrinterInfo : setSelectedItem error. media / duplex on");
    if (edgeToEdge && !setItem(KDM_ITEM_EDGETOEDGE, KDM_OFF)) return false;
    if (!setItem(KDM_ITEM_DUPLEX, KDM_ON)) return failed("getPrinterInfo : setSelectedItem error. duplex on");
    // The paper list is read anew, as two-sided printing may allow fewer papers than
    // info.sizeList.
    for (int32_t z : getSizeList(false)) {
      if (!setPaperSizeSelectedItem(z))
        return failed("getPrinterInfo : setPaperSizeSelectedItem error. color / borderless none");
      auto area = std::make_unique<PrintArea>();
      area->paperSize = z;
      getPrintAreaBorder(*area);
      info.duplexAreas.push_back(std::move(area));
    }
  }

  // Borderless and colour modes per media type and paper.
  for (int32_t m : info.mediaList) {
    info.borderlessAvailability.push_back(perMedia(m, B.empty() || holds(B, m) ? std::vector<int32_t>{0, 1}
                                                                             : std::vector<int32_t>{0}));
    // M1 holds the media types offered in greyscale, so one found there gets {0, 1} and another
    // gets colour alone, {0}.
    info.colorModeAvailability.push_back(perMedia(m, holds(M1, m) ? std::vector<int32_t>{0, 1}
                                                                  : std::vector<int32_t>{0}));
  }
  // Z is empty without borderless support, which gives each paper {0}.
  for (int32_t z : info.sizeList)
    info.borderlessAvailability.push_back(perPaper(z, holds(Z, z) ? std::vector<int32_t>{0, 1}
                                                                  : std::vector<int32_t>{0}));
  return true;
}

}  // namespace orvane::sdk::rendering::driver
