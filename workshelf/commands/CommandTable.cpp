/*
 * Maps the command names a caller sends to the member functions that answer them, and states for
 * each which command mutex has to be held while it runs. The handlers share one shape, taking the
 * parameters as text and returning the answer as text, so that a single dispatcher can call any
 * row. A row names one lock value, so a command is never given both the works mutex and the
 * preference mutex by this table.
 */
#include "workshelf/commands/PovaDesktop.h"

namespace orvane::workshelf {

// Every command the data manager answers, with the command mutex it runs
// under; a name not in the table answers "no such method".
std::span<const PovaDesktop::Command> PovaDesktop::commandTable() {
  // The strings are part of the interface: a caller has to send exactly this spelling, so
  // contestsInitalize and registImages cannot be respelled here alone. A new command needs its own
  // row besides its member function. Choose its lock by the data it shares with other rows:
  // Lock::Works makes it wait for saveWork or deleteWork, Lock::Preferences for setPreferences,
  // and Lock::None lets it run beside any of them, as loadWork and copyWork do.
  static const Command kTable[] = {
    {"startApplication", &PovaDesktop::startApplication, Lock::None},
    {"terminateApplication", &PovaDesktop::terminateApplication, Lock::None},
    {"contestsInitalize", &PovaDesktop::contestsInitalize, Lock::None},
    {"launchApplication", &PovaDesktop::launchApplication, Lock::None},
    {"checkProcessingPrint", &PovaDesktop::checkProcessingPrint, Lock::None},
    {"checkExistKwix", &PovaDesktop::checkExistKwix, Lock::None},
    {"getStampList", &PovaDesktop::getStampList, Lock::None},
    {"getFontList", &PovaDesktop::getFontList, Lock::None},
    {"getLocale", &PovaDesktop::getLocale, Lock::None},
    {"isLocalePaperLetter", &PovaDesktop::isLocalePaperLetter, Lock::None},
    {"getOSVersion", &PovaDesktop::getOSVersion, Lock::None},
    {"setPreferences", &PovaDesktop::setPreferences, Lock::Preferences},
    {"getPreferences", &PovaDesktop::getPreferences, Lock::Preferences},
    {"getMultPreferences", &PovaDesktop::getMultPreferences, Lock::Preferences},
    {"registImages", &PovaDesktop::registImages, Lock::None},
    {"newWork", &PovaDesktop::newWork, Lock::None},
    {"createImageId", &PovaDesktop::createImageId, Lock::None},
    {"createWork", &PovaDesktop::createWork, Lock::None},
    {"loadWork", &PovaDesktop::loadWork, Lock::None},
    {"saveWork", &PovaDesktop::saveWork, Lock::Works},
    {"copyWork", &PovaDesktop::copyWork, Lock::None},
    {"getSaveWorkList", &PovaDesktop::getSaveWorkList, Lock::Works},
    {"deleteWork", &PovaDesktop::deleteWork, Lock::Works},
    {"checkSVG", &PovaDesktop::checkSVG, Lock::Works},
    {"finishConvertWork", &PovaDesktop::finishConvertWork, Lock::Works},
    {"getTemplateSelectionList", &PovaDesktop::getTemplateSelectionList, Lock::None},
    {"setFavorite", &PovaDesktop::setFavorite, Lock::None},
    {"getFrameList", &PovaDesktop::getFrameList, Lock::None},
    {"getCalendarDetailInfo", &PovaDesktop::getCalendarDetailInfo, Lock::None},
    {"updateCalendarDetail", &PovaDesktop::updateCalendarDetail, Lock::None},
    {"updateUserCalendar", &PovaDesktop::updateUserCalendar, Lock::None},
    {"updateDisclabelDetail", &PovaDesktop::updateDisclabelDetail, Lock::None},
    {"getTemplateImages", &PovaDesktop::getTemplateImages, Lock::None},
    {"decodeTemplateImage", &PovaDesktop::decodeTemplateImage, Lock::None},
    {"decodeTemplateImages", &PovaDesktop::decodeTemplateImages, Lock::None},
    {"prepareDownloadedTemplate", &PovaDesktop::prepareDownloadedTemplate, Lock::None},
    {"startStatusMonitor", &PovaDesktop::startStatusMonitor, Lock::None},
    {"splitPNG", &PovaDesktop::splitPNG, Lock::None},
    {"setCollageType", &PovaDesktop::setCollageType, Lock::None},
    {"initializeCollagePrint", &PovaDesktop::initializeCollagePrint, Lock::None},
    {"getImageNumOnOnePrint", &PovaDesktop::getImageNumOnOnePrint, Lock::None},
    {"addCollageImage", &PovaDesktop::addCollageImage, Lock::None},
    {"calculateCollageLayoutWithCheckResult", &PovaDesktop::calculateCollageLayoutWithCheckResult, Lock::None},
    {"getCollageLayout", &PovaDesktop::getCollageLayout, Lock::None},
    {"resetCollageCounter", &PovaDesktop::resetCollageCounter, Lock::None},
  };
  // The span does not own the rows; it stays valid after the return because the array is static.
  return kTable;
}

}  // namespace orvane::workshelf
