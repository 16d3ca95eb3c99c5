#pragma once
// The printer command path: one execution of a job on a printer that speaks
// the printer command protocol, written as a raw spooler document of
// commands with each page's JPEG data after its SendData. A split print's
// parts share one document, opened by the part with startJob and closed by
// the one with endJob; only one raw document is open in the process.
#include <cstdint>
#include <string>

#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

// Prints the part (or runs the cancel when the job asks for one) and builds
// its status answer. Callers serialise it (the controller's printer lock).
JobRun StartRawPrint(CPrintJob& job, const std::string& langCode);

// Each character a base-36 digit ('A'..'Z' 10..35, any other 0): first × 36 + second.
int32_t DecodeLetterPairCode(const std::string& code);
// "CW", "CX", "CY", "DJ", or a code that decodes to at most that of "CT".
bool IsOldModelCode(const std::string& code);
// The two-character model code of a driver's files: after "DOVAD" or
// "QVMXUI" in the configuration file's path, else the last two characters of
// the first ".CAB" dependent file's name; false when there is none.
bool ModelCodeOfDriver(const std::u16string& configFile, const char16_t* dependentFiles, std::string& code);
// A regular file that starts with one whole JPEG image (what follows the
// image's end marker is never sent).
bool IsJpegFile(const std::string& path);
// Whether a raw document of an unfinished split print is open.
bool RawDocumentOpen();
// Gives up the raw document of an unfinished split print (the SDK's
// termination); nothing when none is open. Callers serialise it as StartRawPrint.
void AbortRawDocument();

}  // namespace orvane::sdk::rendering::jobs
