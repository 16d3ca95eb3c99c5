#include "workshelf/commands/PovaDesktop.h"

namespace orvane::workshelf {

// Every command, in the order execute tests the names. A row stays commented
// out until its handler exists; such a name answers "no such method".
std::span<const PovaDesktop::Command> PovaDesktop::commandTable() {
  static const Command kTable[] = {
    {"startApplication", &PovaDesktop::startApplication, Lock::None},  // 1
    {"terminateApplication", &PovaDesktop::terminateApplication, Lock::None},  // 2
    {"contestsInitalize", &PovaDesktop::contestsInitalize, Lock::None},  // 3
    // {"networkInitialize", &PovaDesktop::networkInitialize, Lock::None},  // 4
    {"launchApplication", &PovaDesktop::launchApplication, Lock::None},  // 5
    {"checkProcessingPrint", &PovaDesktop::checkProcessingPrint, Lock::None},  // 6
    {"checkExistKwix", &PovaDesktop::checkExistKwix, Lock::None},  // 7
    {"getStampList", &PovaDesktop::getStampList, Lock::None},  // 8
    {"getFontList", &PovaDesktop::getFontList, Lock::None},  // 9
    {"getLocale", &PovaDesktop::getLocale, Lock::None},  // 10
    {"isLocalePaperLetter", &PovaDesktop::isLocalePaperLetter, Lock::None},  // 11
    {"getOSVersion", &PovaDesktop::getOSVersion, Lock::None},  // 12
    {"setPreferences", &PovaDesktop::setPreferences, Lock::Preferences},  // 13
    {"getPreferences", &PovaDesktop::getPreferences, Lock::Preferences},  // 14
    {"getMultPreferences", &PovaDesktop::getMultPreferences, Lock::Preferences},  // 15
    {"registImages", &PovaDesktop::registImages, Lock::None},  // 16
    {"newWork", &PovaDesktop::newWork, Lock::None},  // 17
    {"createImageId", &PovaDesktop::createImageId, Lock::None},  // 18
    {"createWork", &PovaDesktop::createWork, Lock::None},  // 19
    {"loadWork", &PovaDesktop::loadWork, Lock::None},  // 20
    {"saveWork", &PovaDesktop::saveWork, Lock::Works},  // 21
    {"copyWork", &PovaDesktop::copyWork, Lock::None},  // 22
    {"getSaveWorkList", &PovaDesktop::getSaveWorkList, Lock::Works},  // 23
    {"deleteWork", &PovaDesktop::deleteWork, Lock::Works},  // 24
    {"checkSVG", &PovaDesktop::checkSVG, Lock::Works},  // 25
    {"finishConvertWork", &PovaDesktop::finishConvertWork, Lock::Works},  // 26
    {"getTemplateSelectionList", &PovaDesktop::getTemplateSelectionList, Lock::None},  // 27
    {"setFavorite", &PovaDesktop::setFavorite, Lock::None},  // 28
    {"getFrameList", &PovaDesktop::getFrameList, Lock::None},  // 29
    {"getCalendarDetailInfo", &PovaDesktop::getCalendarDetailInfo, Lock::None},  // 30
    {"updateCalendarDetail", &PovaDesktop::updateCalendarDetail, Lock::None},  // 31
    {"updateUserCalendar", &PovaDesktop::updateUserCalendar, Lock::None},  // 32
    {"updateDisclabelDetail", &PovaDesktop::updateDisclabelDetail, Lock::None},  // 33
    {"getTemplateImages", &PovaDesktop::getTemplateImages, Lock::None},  // 34
    {"decodeTemplateImage", &PovaDesktop::decodeTemplateImage, Lock::None},  // 35
    {"decodeTemplateImages", &PovaDesktop::decodeTemplateImages, Lock::None},  // 36
    // {"getKavoTemplateList", &PovaDesktop::getKavoTemplateList, Lock::Works},  // 37
    // {"getAllTypeContentDownload", &PovaDesktop::getAllTypeContentDownload, Lock::None},  // 38
    // {"downloadTemplateThumbnails", &PovaDesktop::downloadTemplateThumbnails, Lock::Works},  // 39
    // {"getNoticeFeed", &PovaDesktop::getNoticeFeed, Lock::Works},  // 40
    // {"getKavoPickupContents", &PovaDesktop::getKavoPickupContents, Lock::Works},  // 41
    // {"downloadTemplate", &PovaDesktop::downloadTemplate, Lock::Works},  // 42
    // No command mutex: a cancel that waited for the running download could not cancel it.
    // {"cancelDownloadTemplate", &PovaDesktop::cancelDownloadTemplate, Lock::None},  // 43
    {"prepareDownloadedTemplate", &PovaDesktop::prepareDownloadedTemplate, Lock::None},  // 44
    // {"getHttpContent", &PovaDesktop::getHttpContent, Lock::Works},  // 45
    // {"saveProxyPassword", &PovaDesktop::saveProxyPassword, Lock::None},  // 46
    // {"getProxyPassword", &PovaDesktop::getProxyPassword, Lock::None},  // 47
    // {"getCloudServiceList", &PovaDesktop::getCloudServiceList, Lock::None},  // 48
    // {"authorizeCloudService", &PovaDesktop::authorizeCloudService, Lock::None},  // 49
    // {"getCloudDataList", &PovaDesktop::getCloudDataList, Lock::Works},  // 50
    // {"getCloudContent", &PovaDesktop::getCloudContent, Lock::Works},  // 51
    // {"logoutCloudService", &PovaDesktop::logoutCloudService, Lock::None},  // 52
    // {"getUserId", &PovaDesktop::getUserId, Lock::None},  // 53
    // {"cancelGetCloudContent", &PovaDesktop::cancelGetCloudContent, Lock::None},  // 54
    // {"getFilePickerUrl", &PovaDesktop::getFilePickerUrl, Lock::None},  // 55
    // {"sendGA", &PovaDesktop::sendGA, Lock::None},  // 56
    // {"removeCollectedGAData", &PovaDesktop::removeCollectedGAData, Lock::None},  // 57
    {"startStatusMonitor", &PovaDesktop::startStatusMonitor, Lock::None},  // 58
    {"splitPNG", &PovaDesktop::splitPNG, Lock::None},  // 59
    {"setCollageType", &PovaDesktop::setCollageType, Lock::None},  // 60
    {"initializeCollagePrint", &PovaDesktop::initializeCollagePrint, Lock::None},  // 61
    {"getImageNumOnOnePrint", &PovaDesktop::getImageNumOnOnePrint, Lock::None},  // 62
    {"addCollageImage", &PovaDesktop::addCollageImage, Lock::None},  // 63
    {"calculateCollageLayoutWithCheckResult", &PovaDesktop::calculateCollageLayoutWithCheckResult, Lock::None},  // 64
    {"getCollageLayout", &PovaDesktop::getCollageLayout, Lock::None},  // 65
    {"resetCollageCounter", &PovaDesktop::resetCollageCounter, Lock::None},  // 66
  };
  return kTable;
}

}  // namespace orvane::workshelf
