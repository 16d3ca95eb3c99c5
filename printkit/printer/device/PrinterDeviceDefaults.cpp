// A printer's default image and document settings: from its own defaults
// on the command protocol, from the driver cache for a driver-processed one.
#include <algorithm>
#include <vector>

#include "printkit/base/SdkLogger.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/DriverSettingsMapper.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskSettings.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Works out the settings a printer starts with, one set for images and one for documents. Each
// route fills a fresh set from the printer's or driver's own defaults, takes a setting only if the
// capability lists it, and then adjusts borderless (and on the protocol route colour and duplex)
// to the chosen paper and media. Both end in storeCheckedDefaults, which alone writes imgSetting
// or docSetting. The capability must be loaded beforehand, and the driver route also needs the
// driver cache text.
constexpr const char* kLogSource = "printer\\PrinterDevice";
constexpr int32_t kNotSet16 = 0xFFFF;
constexpr int32_t kImageMode = 2;
constexpr int32_t kDocumentMode = 1;
constexpr int32_t kDocumentPaper = 4;  // 210 x 297 mm
constexpr int32_t kDocumentMedia = 1;  // stationery
constexpr int32_t kCustomMediaType = 28;

// The model whose media without a duplex slot leaves duplex unset.
const char* const kDuplexUnsetModels[] = {"Orvane PX-S5"};

// The record's "not set" is -1, whatever width the source gave it.
int32_t settingValue(int32_t value) { return value == kNotSet16 ? -1 : value; }

// A printable area counts only with both measures: a width of 2100 with a height of 0 is no area.
bool pairPresent(int32_t a, int32_t b) { return a != 0 && b != 0; }

// An id that is not listed gives an empty entry rather than an error, so callers must cope with
// one that describes no printable area.
VESK_PAPERSIZE_DEPENDENT_INFO paperEntry(const CPrinterCapability& cap, int32_t id) {
  for (const auto& e : cap.m_PapersizeInfoList)
    if (e.papersize == id) return e;
  return {};
}

// Works like paperEntry: the first match wins, and an unknown media gives an empty entry.
VESK_PAPERTYPE_DEPENDENT_INFO mediaEntry(const CPrinterCapability& cap, int32_t id) {
  for (const auto& e : cap.m_PapertypeInfoList)
    if (e.papertype == id) return e;
  return {};
}

// 1 bordered, 2 borderless, -1 neither; mode 2 (images) tries borderless first.
int32_t defaultBorderless(const VESK_PAPERTYPE_DEPENDENT_INFO& m, const VESK_PAPERSIZE_DEPENDENT_INFO& s, int32_t mode,
                          bool largeFormat) {
  // Needs the media's flag at 2 and a printable area for the paper; large format is judged by the
  // flag alone.
  const bool borderless =
      m.borderless_on == 2 &&
      (largeFormat || pairPresent(s.printarea_borderless_width, s.printarea_borderless_height));
  const bool bordered =
      m.borderless_off == 2 && (largeFormat || pairPresent(s.printarea_border_width, s.printarea_border_height));
  // Where both are possible, images get 2 and documents get 1; where only one is, both modes get
  // that one.
  if (mode == kImageMode) return borderless ? 2 : bordered ? 1 : -1;
  return bordered ? 1 : borderless ? 2 : -1;
}

int32_t defaultDuplex(const std::string& modelName, const VESK_PAPERTYPE_DEPENDENT_INFO& m, bool standardTable) {
  // The answer is -1 only if three things meet: the standard table, a first duplex slot of 65535
  // and a listed model. Otherwise it is 1.
  if (!standardTable || m.duplexprint[0] != kNotSet16) return 1;
  for (const char* name : kDuplexUnsetModels)
    if (modelName == name) return -1;
  return 1;
}

// Takes the value only where the printer offers the setting at all.
void takeOffered(int32_t& target, const std::vector<int32_t>& list, int32_t value) {
  // Only whether the list is empty matters; the value is not looked up in it. With an empty list
  // the target keeps its initial value.
  if (!list.empty()) target = settingValue(value);
}

}  // namespace

bool CPrinterDevice::SetImgSettingsDefault() {
  return driverProcess ? setPrintSettingsDriverDefault(true) : SetPrintSettingsDefault(true);
}

bool CPrinterDevice::SetDocSettingsDefault() {
  return driverProcess ? setPrintSettingsDriverDefault(false) : SetPrintSettingsDefault(false);
}

// The steps depend on their order: the printer's defaults first, then the fixed document paper,
// then the fallback to listed entries, and last the values derived from whichever paper and media
// came out.
bool CPrinterDevice::SetPrintSettingsDefault(bool image) {
  VESK_PRINT_SETTINGS r{};
  r.version = 7;
  if (VESK_InitPrintSettings(&r) != 0) {
    KREL_LOG(kError, "SetPrintSettingsDefault : VESK_InitPrintSettings error");
    return false;
  }
  if (!capability) {
    KREL_LOG(kError, "SetPrintSettingsDefault : capability not loaded");
    return false;
  }
  // Reads the defaults from the configuration response with the capability response beside it, so
  // both must be present.
  if (VESK_ParseCapabilityResponsePrint_DefaultSettings(
          paperSizeTable, configurationResponse.c_str(), static_cast<uint32_t>(configurationResponse.size()),
          capabilityResponse.c_str(), static_cast<uint32_t>(capabilityResponse.size()), &r) != 0)
    return false;
  const CPrinterCapability& cap = *capability;
  const bool standard = paperSizeTable == StandardPaperSizeTable();
  const bool large = paperSizeTable == LargeFormatPaperSizeTable();

  CPrintSettings t;
  t.size = settingValue(r.papersize);
  t.media = settingValue(r.papertype);
  takeOffered(t.colorMode, cap.colorModeList, r.printcolormode);
  takeOffered(t.duplex, cap.duplexList, r.duplexprint);
  takeOffered(t.borderless, cap.borderlessList, r.borderlessprint);
  takeOffered(t.printQuality, cap.printQualityList, r.printquality);
  takeOffered(t.inputbinid, cap.inputbinidList, r.inputbin);
  takeOffered(t.papergap, cap.papergapList, r.papergap_capm);
  takeOffered(t.loadmedia, cap.loadmediaList, r.loadingmediatype_capm);
  takeOffered(t.multiTrayType, cap.multiTrayTypeList, r.multitray_type);
  takeOffered(t.multiTrayObjPos, cap.multiTrayObjPosList, r.multitray_object_pos);
  t.copies = 1;
  t.spareValue = 1;
  // Documents on the standard table start from the fixed paper and media, whatever the printer
  // reports as its own.
  if (standard && !image) {
    t.size = kDocumentPaper;
    t.media = kDocumentMedia;
  }
  // If the printer left out either value, both are replaced by the first listed entries. This
  // comes after the document step and so overrides it: with size 4 but media 65535, even a
  // document set takes the first listed size and media.
  if (r.papersize == kNotSet16 || r.papertype == kNotSet16) {
    t.size = cap.m_PapersizeInfoList.empty() ? -1 : cap.m_PapersizeInfoList.front().papersize;
    t.media = cap.m_PapertypeInfoList.empty() ? -1 : cap.m_PapertypeInfoList.front().papertype;
  }
  // With no paper or media entries there is nothing to derive these three from, so they are left
  // unset.
  if (cap.m_PapersizeInfoList.empty() || cap.m_PapertypeInfoList.empty()) {
    t.borderless = t.colorMode = t.duplex = -1;
  } else {
    const auto s = paperEntry(cap, t.size);
    const auto m = mediaEntry(cap, t.media);
    // The reported value only decides whether the setting applies; the result comes from paper and
    // media. A reported 1 becomes 2 for images if borderless is possible.
    if (r.borderlessprint != kNotSet16) t.borderless = defaultBorderless(m, s, image ? kImageMode : kDocumentMode, large);
    if (r.printcolormode != kNotSet16) {
      // A 1 in any slot wins; otherwise the first slot is taken, with 65535 turned into -1.
      const bool colour = std::find(std::begin(m.printcolormode), std::end(m.printcolormode), 1) != std::end(m.printcolormode);
      t.colorMode = colour ? 1 : settingValue(m.printcolormode[0]);
    }
    if (r.duplexprint != kNotSet16) t.duplex = defaultDuplex(modelName, m, standard);
  }
  if (large) {
    // The custom type means something only with media 28; with any other media it is unset, even
    // if the printer reports one.
    if (!cap.customPapertypeList.empty())
      t.customPapertype = r.papertype == kCustomMediaType ? settingValue(r.custom_papertype) : -1;
    takeOffered(t.printPurpose, cap.printPurposeList, r.print_purpose);
    takeOffered(t.printcolormodeIntent, cap.printcolormodeIntentList, r.printcolormode_intent);
    takeOffered(t.paperOrient, cap.paperOrientList, r.paper_orient);
    takeOffered(t.rollfit, cap.rollfitList, r.rollfit);
    takeOffered(t.paperSave, cap.paperSaveList, r.paper_save);
    takeOffered(t.grayscaleThroughMode, cap.grayscaleThroughModeList, r.grayscale_through_mode);
    takeOffered(t.rotate, cap.rotateList, r.rotate);
    takeOffered(t.fitPage, cap.fitPageList, r.fit_page);
    takeOffered(t.renderingResolution, cap.renderingResolutionList, r.rendering_resolution);
    // Copied without the "not set" conversion. ConflictCheck casts back to signed, so a -1 stored
    // here as 4294967295 arrives there as -1 again.
    t.papersizeCustomWidth = static_cast<uint32_t>(r.papersize_custom_width);
    t.papersizeCustomHeight = static_cast<uint32_t>(r.papersize_custom_height);
  }
  return storeCheckedDefaults(t, image);
}

// The check follows the kind of printer, so driver defaults are tried on the driver and the others
// go to the library.
bool CPrinterDevice::storeCheckedDefaults(CPrintSettings& t, bool image) {
  // Defaults that conflict are not stored: a failure leaves the settings as they were.
  if (!CheckConflict(t)) return false;
  (image ? imgSetting : docSetting) = t;
  return true;
}

bool CPrinterDevice::setPrintSettingsDriverDefault(bool image) {
  CPrintSettings d;
  if (!parseDriverDefaultSetting(d)) {
    KREL_LOG(kError, "setPrintSettingsDriverDefault : parseDriverDefaultSetting error");
    return false;
  }
  // The driver route needs both: the capability for the lists and printerAccess for the media
  // questions below.
  if (!capability || !printerAccess) {
    KREL_LOG(kError, "setPrintSettingsDriverDefault : capability not loaded");
    return false;
  }
  const CPrinterCapability& cap = *capability;
  CPrintSettings t;
  t.size = settingValue(d.size);
  const auto& media = cap.mediaList;
  // A default media of 1 is replaced when the list has more than one entry. With 1, 2, 5 it
  // becomes 2; with 1, 5 it becomes -1; with 1 alone it stays 1.
  if (d.media == 1 && media.size() > 1)
    t.media = std::find(media.begin() + 1, media.end(), 2) != media.end() ? 2 : -1;
  else
    t.media = settingValue(d.media);
  takeOffered(t.colorMode, cap.colorModeList, d.colorMode);
  takeOffered(t.duplex, cap.duplexList, d.duplex);
  takeOffered(t.borderless, cap.borderlessList, d.borderless);
  takeOffered(t.printQuality, cap.printQualityList, d.printQuality);
  takeOffered(t.inputbinid, cap.inputbinidList, d.inputbinid);
  // This and the next three settings are not among those parseDriverDefaultSetting reads, so d
  // still holds their initial values here.
  takeOffered(t.papergap, cap.papergapList, d.papergap);
  takeOffered(t.loadmedia, cap.loadmediaList, d.loadmedia);
  takeOffered(t.multiTrayType, cap.multiTrayTypeList, d.multiTrayType);
  takeOffered(t.multiTrayObjPos, cap.multiTrayObjPosList, d.multiTrayObjPos);
  t.copies = 1;
  t.spareValue = 1;
  // Unlike the protocol route, this applies to documents whatever the paper size table is.
  if (!image) {
    t.size = kDocumentPaper;
    t.media = kDocumentMedia;
  }
  // As on the protocol route, one value of 65535 replaces both size and media, including the
  // document paper set just before.
  if (d.size == kNotSet16 || d.media == kNotSet16) {
    t.size = cap.m_PapersizeInfoList.empty() ? -1 : cap.m_PapersizeInfoList.front().papersize;
    t.media = media.empty() ? -1 : media.front();
  }
  if (cap.m_PapersizeInfoList.empty() || media.empty()) {
    t.borderless = t.colorMode = t.duplex = -1;
  } else if (d.borderless != kNotSet16 && d.borderless != -1) {
    const auto s = paperEntry(cap, t.size);
    driver::CDriverSettingsMapper m;
    m.setDirection(0);
    int32_t driverMedia = 0;
    // The driver is asked about its own media number, so the SDK media has to be translated back
    // first; without a match borderless is unset.
    if (!m.convertWithKey(m.mediaTypeTable, printerAccess->getMediaTypeList(), t.media, driverMedia)) {
      t.borderless = -1;
    } else {
      // Borderless needs a printable area for the paper and the driver's consent to the media,
      // whereas bordered needs only the area.
      const bool borderless = pairPresent(s.printarea_borderless_width, s.printarea_borderless_height) &&
                              printerAccess->isBorderlessMedia(driverMedia);
      const bool bordered = pairPresent(s.printarea_border_width, s.printarea_border_height);
      if (image)
        t.borderless = borderless ? 2 : bordered ? 1 : -1;
      else
        t.borderless = bordered ? 1 : borderless ? 2 : -1;
    }
  }
  return storeCheckedDefaults(t, image);
}

}  // namespace orvane::sdk::rendering::printer
