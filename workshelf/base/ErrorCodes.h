#pragma once
// The data manager's answer codes, each named once: start-up's refusal, the
// dispatcher's (1001xxxx) and those of the works and template operations
// (1002xxxx).
namespace orvane::workshelf::ErrorCode {

// Start-up: a name in the initialisation text that would leave its root.
inline constexpr char kInitError[] = "0001";

// The dispatcher.
inline constexpr char kNoSuchMethod[] = "10019001";
inline constexpr char kUnexpectedException[] = "10019999";

// createWork: a file of the resources or the template is missing, the theme
// names no layout, or a folder for an image copy cannot be made.
inline constexpr char kCreateWorkNoFontSizes[] = "10020101";
inline constexpr char kCreateWorkNoTheme[] = "10020102";
inline constexpr char kCreateWorkNoThemeExInfo[] = "10020103";
inline constexpr char kCreateWorkLayoutName[] = "10020104";
inline constexpr char kCreateWorkNoPageSvg[] = "10020105";
inline constexpr char kCreateWorkNoWorkInfo[] = "10020106";
inline constexpr char kCreateWorkNoTemplateInfo[] = "10020107";
inline constexpr char kCreateWorkViewImageFolder[] = "10020108";
inline constexpr char kCreateWorkPrintImageFolder[] = "10020109";

inline constexpr char kSaveWorkWrite[] = "10020201";
inline constexpr char kSaveWorkThumbnail[] = "10020202";
inline constexpr char kGetWorkRead[] = "10020300";
inline constexpr char kCopyWorkRead[] = "10020400";
inline constexpr char kCopyWorkTemplates[] = "10020401";
inline constexpr char kPrepareDownloadedTemplate[] = "10020500";
inline constexpr char kSetFavorite[] = "10020600";

// splitPNG.
inline constexpr char kSplitPngParameter[] = "10020701";
inline constexpr char kSplitPngImageSize[] = "10020702";
inline constexpr char kSplitPngResize[] = "10020703";

inline constexpr char kFinishConvertWorkWrite[] = "10021401";
inline constexpr char kInvalidSvg[] = "10021402";

// The template image commands.
inline constexpr char kRegistImageSize[] = "10027330";
inline constexpr char kDecodeTemplateImages[] = "10027340";

}  // namespace orvane::workshelf::ErrorCode
