/**
 * The print SDK add-on: loads the print SDK library from a path that script
 * gives to {@link initSDK} and forwards each call, with its JSON argument text,
 * to the SDK on a worker thread. Every answer reaches the callback as one text;
 * the functions return nothing. Answers arrive in the order the calls finish.
 *
 * The SDK answers JSON objects with the keys in ascending order and no spaces;
 * "result" is "true" on success. A failure is a {@link FailureBody} that also
 * carries the request's own keys with empty values. Calls whose export the
 * library lacks answer the empty text.
 *
 * The add-on prints its own troubles on the standard output: "LoadLibrary(PATH)",
 * "Error : N", "Printkitlink : Failed to load Dll" (also for every call before
 * {@link initSDK}) and "Printkitlink : Failed to load Method".
 */

/** Receives one answer text. */
export type Callback = (answer: string) => void;

/** The add-on's own answers (with spaces, as written). */
export type Loaded = '{ "result" : "true" }';
export type InitError = '{ "result" : "false", "code" : 2001, "message" : "Init error" }';
export type TerminateError = '{ "result" : "false", "code" : 2099, "message" : "Terminate error" }';

/**
 * The SDK's failure answer: for example code 2001 "Init error" (before
 * {@link initSDK}, or "Not Ready" while its first clean-up of the work folders
 * runs), 2002 "Argument error", 2020 "Start discovery error", 2021 "System error".
 */
export interface FailureBody {
  result: 'false';
  code: number;
  message: string;
}

/** The configuration of {@link initSDK}; every key may be left out. */
export interface SdkConfig {
  /** The SDK's base folder (its "image", "svgs", "settings" and log folders), made when missing. */
  basePath?: string;
  /** Settings version: a stored version lower than this drops the stored printer data. */
  Version?: number;
  /** Non-zero: `cleanUpGarbage` cleans nothing. */
  disableCleanUpGarbageAPI?: number;
  krelLogger?: { logLevel?: number; logChannels?: number; logFileName?: string };
  imagepress?: { cancelRenderingFilePath?: string };
  createImage?: { diskFullLimit?: number; sizeLimitDefault?: number; jpegSubSampling?: number; jpegQuality?: number };
}

/** Argument of the printer requests: {"printerId": ...}. */
export interface PrinterIdArgument { printerId: string }
/** Argument of the job requests: {"jobId": ...}. */
export interface JobIdArgument { jobId: string }
/** Argument of the two job-creating requests. */
export interface JobArgument {
  printerId: string;
  /** The print images, in page order; one text stands for a list of one. */
  printImage: string | string[];
}
/** Argument of the image-correction requests: the print image and the correction. */
export interface CorrectionArgument {
  'print-image-id': string;
  /** 1001 for the correction of a print image. */
  processType?: number;
  /** Red-eye level 1..3, art filter 0..11, or 0 for sepia. */
  data?: number;
  autoRedEyeFlag?: boolean;
  expWBFlag?: boolean;
  crFlag?: boolean;
  /** -1 lets the fix decide the scene. */
  sceneManualSetting?: number;
}
/** Argument of {@link createImage}. */
export interface CreateImageArgument {
  /** The user's photo. */
  url: string;
  /** Short side of the preview in pixels; 0 keeps it whole. */
  shortSize: number;
  /** Pixel limit of the print image: 0 the configured default, 1 none, else that many pixels. */
  imageSizeUpperLimit?: number;
  /** The photo's EXIF: {"image": {...}, "exif": {...}} with their tags by name. */
  exifData?: object;
}
/** Success answer of {@link createImage}. */
export interface CreatedImage {
  result: 'true';
  /** The print image id, for the correction requests and the jobs. */
  id: string;
  /** "data:image/jpeg;base64," and the preview. */
  imageData: string;
  width: number;
  height: number;
}

/**
 * Loads the SDK library at `libraryPath` (libprintkit.so) and starts it with
 * `config` ({@link SdkConfig} as JSON). Answers {@link Loaded} on success or at
 * once while loaded (the configuration is then ignored), {@link InitError}
 * when the library cannot be loaded or the SDK refuses to start.
 */
export function initSDK(config: string, callback: Callback, libraryPath: string): void;
/** Ends the SDK and unloads the library. Answers {@link Loaded}, or {@link TerminateError} when unloading fails. No other call may be pending. */
export function termSDK(unused: string, callback: Callback): void;

/** {"cleanUpMode": 0 or 1}: empties the "image" and "svgs" work folders of what no saved layout names (1 keeps the originals), on a thread of its own. Answers {"result":"true"} at once. */
export function cleanUpGarbage(argument: string, callback: Callback): void;
/** {"lang": "en_US", "ja_JP", ...; empty: the user's language}. Answers {"result":"true"}, or code 2002 for an unknown code (then "en_US" is stored). */
export function setLanguage(argument: string, callback: Callback): void;
/** The argument is not passed on. Answers {"result":"true","version":"4.0.2"}. */
export function getVersion(unused: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers {"printerName": the printer's display name, "result": "true"}. */
export function getPrinterName(argument: string, callback: Callback): void;
/** {"printerId", "printerName"}: renames a registered printer. */
export function setPrinterName(argument: string, callback: Callback): void;
/** Not read. Always answers code 2019 with an empty "ipAddress": no address is read. */
export function getIpAddress(unused: string, callback: Callback): void;
/** Not read. Always answers code 2019 with an empty "macAddress". */
export function getMacAddress(unused: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the printer's capability lists (the names ending in "List"), "SupportInfo" (each list name: "true" or "false") and "lang". */
export function getCapability(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument} of the companion application's virtual printer; answers as {@link getCapability}. */
export function getVirtualCapability(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the current photo print settings (media, borderless, colorMode, copies, ...). */
export function getCurrentImgSettings(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the current document print settings. */
export function getCurrentDocSettings(argument: string, callback: Callback): void;
/** {"printerId", and the setting keys of {@link getCurrentImgSettings}}: stores the photo print settings. */
export function setCurrentImgSettings(argument: string, callback: Callback): void;
/** {"printerId", and the setting keys of {@link getCurrentDocSettings}}: stores the document print settings. */
export function setCurrentDocSettings(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}: the photo print settings back to the printer's defaults. */
export function setCurrentImgSettings2Default(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}: the document print settings back to the printer's defaults. */
export function setCurrentDocSettings2Default(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument} with the settings chosen so far. Answers the lists of values still available with them. */
export function getAvailableSettingsList(argument: string, callback: Callback): void;
/** Not read. Always answers {"result":"true"}: no live status is read. */
export function getPrinterStatus(unused: string, callback: Callback): void;
/** {@link PrinterIdArgument} with the roll paper. Answers the printable area for fitting to the roll width. */
export function getPrintableAreaForRollFit(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the roll widths the printer takes. */
export function getRollWidthList(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the printer's internal information. */
export function getInternalInfo(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument}. Answers the version of the printer's driver. */
export function getDriverVersion(argument: string, callback: Callback): void;
/** {@link JobIdArgument}. Prints the job and answers its status body ("jobId", "jobStatus", "jobStatusId", "isFinished", "printerStatus", ..., "lang"); code 2008 when printing failed. */
export function executePrint(argument: string, callback: Callback): void;
/** {@link JobIdArgument}. Cancels a job that has not finished. */
export function cancelPrint(argument: string, callback: Callback): void;
/**
 * {"time": seconds, 0 or more}. Calls the callback once per text found: one
 * JSON text per printer, then one whose "isComplete" is "true"; once with the
 * empty text when nothing came. Before {@link initSDK}: code 2020.
 */
export function startDiscovery(argument: string, callback: Callback): void;
/** The argument is not passed on. Stops a discovery. */
export function stopDiscovery(unused: string, callback: Callback): void;
/** As {@link startDiscovery}, for the companion application's virtual printer. */
export function startDiscoveryVirtualPrinterKwix(argument: string, callback: Callback): void;
/** The argument is not passed on. Stops that discovery. */
export function stopDiscoveryVirtualPrinterKwix(unused: string, callback: Callback): void;
/** {@link PrinterIdArgument} of a discovered printer: registers it. */
export function addPrinter(argument: string, callback: Callback): void;
/** {@link PrinterIdArgument} of a registered printer: removes it. */
export function removePrinter(argument: string, callback: Callback): void;
/** The argument is not passed on. Answers {"printers": [{"printerId", "printerModelName"}, ...], "result": "true"}. */
export function getRegisteredPrinterList(unused: string, callback: Callback): void;
/** The argument is not passed on. Answers "printerId" and "printerModelName" of the default printer. */
export function getDefaultPrinter(unused: string, callback: Callback): void;
/** {@link PrinterIdArgument}: makes that printer the default one. */
export function setDefaultPrinter(argument: string, callback: Callback): void;
/** The argument is not passed on. Answers {"number": count, "result": "true"}. */
export function getRegisteredPrinterNumber(unused: string, callback: Callback): void;
/** {@link JobArgument}. Answers {"jobId": ..., "result": "true"} of the new photo print job. */
export function createImgJob(argument: string, callback: Callback): void;
/** {@link JobArgument}. Answers {"jobId": ..., "result": "true"} of the new document print job. */
export function createDocJob(argument: string, callback: Callback): void;
/** {@link JobIdArgument}: drops a job from the job list. */
export function destroyJob(argument: string, callback: Callback): void;
/** Three texts, not read. Always answers code 2021 with empty "path" and "thumbnailData". */
export function rendering(first: string, second: string, third: string, callback: Callback): void;
/**
 * {"targetSize": {"maxPixelSize", "maxImageNum", "shrinkRatio", ...}, "imageList": [{"imageId", "imagePath"}],
 * "paperPixelSize"}. Answers {"imageList": one entry per photo, reduced (and split where needed) for the
 * page, "totalSize", "result": "true"}; code 2002 names a missing part.
 */
export function getShrinkImages(argument: string, callback: Callback): void;
/** {@link CreateImageArgument}. Answers {@link CreatedImage}: the print image, its preview and size. */
export function createImage(argument: string, callback: Callback): void;
/** The layout as JSON. Answers the bare text "1" when it was saved, else "0". */
export function saveSVG(argument: string, callback: Callback): void;
/** {"offset", "count"}. Answers {"offset", "count", "totalCount", "items": [{"name", "thumbnailPath", "metaData"}], "result"}. */
export function getSavedSVGList(argument: string, callback: Callback): void;
/** {"svgName"}. Answers the saved layout, or the bare text "svg doesn't exist". */
export function loadSVG(argument: string, callback: Callback): void;
/** {"svgName"}. Deletes the saved layout; answers the bare text "svg doesn't exist" when there is none. */
export function deleteSavedSVG(argument: string, callback: Callback): void;
/** Not read. Always answers {"result":"true"}: the job status is the answer of the print run. */
export function checkJobStatus(unused: string, callback: Callback): void;
/** {"print-image-id"}. Runs the corrections entered so far on the preview; answers {"result":"true","path": "data:image/jpeg;base64,..."}. */
export function exec(argument: string, callback: Callback): void;
/** The print image id itself (not JSON). Runs the corrections on the whole print image, into its BMP; answers {"ret":"OK"}, code 1008 when rendering was cancelled. */
export function execFinal(printImageId: string, callback: Callback): void;
/** {@link CorrectionArgument} with "processType", "autoRedEyeFlag", "expWBFlag", "crFlag", "sceneManualSetting": the automatic fix. Answers {"ret":"OK"}. */
export function setAutoImageFixParam(argument: string, callback: Callback): void;
/** {@link CorrectionArgument} with "processType" and "data" (level 1..3): red-eye removal. Answers {"ret":"OK"}. */
export function setAutoRedeyeRemovalParam(argument: string, callback: Callback): void;
/** {@link CorrectionArgument} with "processType" and "data" (0): sepia toning. Answers {"ret":"OK"}. */
export function setSepiaTransParam(argument: string, callback: Callback): void;
/** {@link CorrectionArgument} with "processType" and "data" (filter 0..11): an art filter. Answers {"ret":"OK"}. */
export function setArtFilterParam(argument: string, callback: Callback): void;
/** {"print-image-id"}. Reading the parameters back is not offered: answers code 2003 "Getting values error". */
export function getAutoImageFixParam(argument: string, callback: Callback): void;
/** {"print-image-id"}. As {@link getAutoImageFixParam}: code 2003. */
export function getAutoRedeyeRemovalParam(argument: string, callback: Callback): void;
/** {"print-image-id"}. As {@link getAutoImageFixParam}: code 2003. */
export function getArtFilterParam(argument: string, callback: Callback): void;
