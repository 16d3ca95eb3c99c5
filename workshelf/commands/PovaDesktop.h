/*
 * Declares the single object behind the script commands. A command reaches execute as a name and a
 * parameter text, is looked up in commandTable and runs as a member function that parses the text
 * itself and answers with a text. The handlers share one signature so that a table entry can point
 * to any of them, and each entry also says which mutex must be held while its handler runs.
 */
#pragma once
// The command layer: one handler per script command, found by exact name.
#include <functional>
#include <span>
#include <string>

namespace orvane::workshelf {

class PovaDesktop {
 public:
  // Built on first use. C++ makes the initialisation of a function-local static thread-safe, so
  // several threads may make the first call at once.
  static PovaDesktop& getInstance();

  // Compares names exactly, upper and lower case included, and the first matching entry wins. An
  // unknown name gets the no-such-method text and a throwing handler the unexpected-exception
  // text.
  std::string execute(const std::string& methodName, const std::string& params);

  // Start-up and shut-down.
  std::string initialize(const std::string& initJson);
  // Takes no parameter text, so it does not fit Handler and cannot stand in the command table as
  // it is.
  std::string terminate();

  // Application commands.
  std::string startApplication(const std::string& params);
  std::string terminateApplication(const std::string& params);
  std::string isLocalePaperLetter(const std::string& params);

  // Fonts and system information.
  std::string getFontList(const std::string& params);
  std::string getOSVersion(const std::string& params);

  // Work commands.
  std::string newWork(const std::string& params);
  std::string createWork(const std::string& params);
  std::string loadWork(const std::string& params);
  std::string saveWork(const std::string& params);
  std::string copyWork(const std::string& params);
  std::string getSaveWorkList(const std::string& params);
  std::string deleteWork(const std::string& params);
  std::string checkSVG(const std::string& params);
  std::string finishConvertWork(const std::string& params);

  // Template, preset and calendar commands.
  std::string contestsInitalize(const std::string& params);
  std::string prepareDownloadedTemplate(const std::string& params);
  std::string getTemplateSelectionList(const std::string& params);
  std::string setFavorite(const std::string& params);
  std::string getStampList(const std::string& params);
  std::string getFrameList(const std::string& params);
  std::string getCalendarDetailInfo(const std::string& params);
  std::string updateCalendarDetail(const std::string& params);
  std::string updateUserCalendar(const std::string& params);
  std::string updateDisclabelDetail(const std::string& params);

  // Template image commands.
  std::string registImages(const std::string& params);
  std::string createImageId(const std::string& params);
  std::string getTemplateImages(const std::string& params);
  std::string decodeTemplateImage(const std::string& params);
  // Writes each decoded image to the url of its list entry, where decodeTemplateImage answers with
  // the image itself as Base64.
  std::string decodeTemplateImages(const std::string& params);

  // Locale and preference commands.
  std::string getLocale(const std::string& params);
  // A missing key and a failed store both answer the same text as an escaped exception, so a
  // caller cannot tell these cases apart.
  std::string setPreferences(const std::string& params);
  std::string getPreferences(const std::string& params);
  // Answers a JSON object from key to value, where getPreferences gives the bare value of one key.
  std::string getMultPreferences(const std::string& params);

  // The companion application.
  std::string launchApplication(const std::string& params);
  std::string checkProcessingPrint(const std::string& params);
  std::string checkExistKwix(const std::string& params);

  // The printer's status monitor.
  std::string startStatusMonitor(const std::string& params);

  // The tile splitter.
  std::string splitPNG(const std::string& params);

  // Collage commands.
  std::string setCollageType(const std::string& params);
  std::string initializeCollagePrint(const std::string& params);
  std::string getImageNumOnOnePrint(const std::string& params);
  std::string addCollageImage(const std::string& params);
  std::string calculateCollageLayoutWithCheckResult(const std::string& params);
  std::string getCollageLayout(const std::string& params);
  std::string resetCollageCounter(const std::string& params);

  // Network service commands.
  std::string networkInitialize(const std::string& params);
  std::string getKavoTemplateList(const std::string& params);
  std::string getAllTypeContentDownload(const std::string& params);
  std::string downloadTemplateThumbnails(const std::string& params);
  std::string getNoticeFeed(const std::string& params);
  std::string getKavoPickupContents(const std::string& params);
  std::string downloadTemplate(const std::string& params);
  std::string cancelDownloadTemplate(const std::string& params);
  std::string getHttpContent(const std::string& params);
  std::string saveProxyPassword(const std::string& params);
  std::string getProxyPassword(const std::string& params);
  std::string getCloudServiceList(const std::string& params);
  std::string authorizeCloudService(const std::string& params);
  std::string getCloudDataList(const std::string& params);
  std::string getCloudContent(const std::string& params);
  std::string cancelGetCloudContent(const std::string& params);
  std::string getFilePickerUrl(const std::string& params);
  std::string logoutCloudService(const std::string& params);
  std::string getUserId(const std::string& params);
  std::string sendGA(const std::string& params);
  std::string removeCollectedGAData(const std::string& params);

  // The mutex execute holds while the handler runs: Works takes worksMutex, Preferences takes
  // preferenceMutex. Two commands with the same named lock run one after the other, while commands
  // with different values may overlap. Neither mutex is recursive, so a handler run under a lock
  // must not call execute for a command with that same lock.
  enum class Lock { None, Works, Preferences };
  using Handler = std::string (PovaDesktop::*)(const std::string& params);
  // One row of the table. execute compares name with a std::string and calls handler without
  // testing it, so neither may be null.
  struct Command {
    const char* name;
    Handler handler;
    Lock lock;
  };
  // In the order execute tests the names.
  static std::span<const Command> commandTable();

  // Runs a command; an exception that escapes it becomes the
  // unexpected-exception text (logged when it is a std::exception).
  static std::string runGuarded(const std::function<std::string()>& command);

 private:
  // Private, so that code outside the class gets the object from getInstance and does not
  // construct its own.
  PovaDesktop() = default;
  // The handlers' first step: "PovaDesktop::<command>  : arg : <params>" at level 2.
  static void logArg(int line, const char* command, const std::string& params);
};

}  // namespace orvane::workshelf
