// Developer tool for the printer command library:
//   veskcmd build <Command> [key=value ...]        print one command
//   veskcmd parse capability <file>                 capability lists and records as JSON
//   veskcmd parse configuration <file> <capability> default settings as JSON
//   veskcmd parse status <file>                     status record as JSON
//   veskcmd conflict <settings.json> <capability>   conflict check of a settings file
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/text/BoundedJson.h"
#include "printkit/vesk/Vesk.h"

using nlohmann::json;

namespace {

// Describes one member of VESK_PRINT_SETTINGS, so that reading and writing the record as JSON can
// share a single loop.
struct Field {
  const char* name;
  size_t offset;
  // Must match the member's real type. A wrong flag would make the loops read or write two bytes
  // instead of four, or run into the neighbouring member.
  bool wide;  // int32 rather than a u16 row
};

// The member name gives both the JSON key and the offset, so the two cannot drift apart.
#define F16(f) {#f, offsetof(VESK_PRINT_SETTINGS, f), false}
#define F32(f) {#f, offsetof(VESK_PRINT_SETTINGS, f), true}
// The one list behind both directions of the JSON conversion. A member that is not listed is
// neither printed nor read from a settings file; version is absent, since settingsFromJson sets it
// itself.
const Field kSettingsFields[] = {
    F16(papersize), F16(papertype), F16(borderlessprint), F16(printcolormode), F16(duplexprint), F16(printquality),
    F16(inputbin), F16(papergap_capm), F16(loadingmediatype_capm), F16(multitray_type), F16(multitray_object_pos),
    F16(printquality_level), F16(custom_papertype), F16(print_purpose), F16(printcolormode_intent),
    F16(paper_orient), F32(printarea_left), F32(printarea_top), F32(printarea_width), F32(printarea_height),
    F16(rollfit), F16(paper_save), F16(grayscale_through_mode), F16(rotate), F16(fit_page),
    F16(rendering_resolution), F32(papersize_custom_width), F32(papersize_custom_height), F16(imagecorrection),
    F16(sharpness), F16(printscaling), F16(borderlessextension), F32(spotcolor_filter)};
#undef F16
#undef F32

// Reports a failure itself, so callers just return their exit code. An empty file is a success
// with empty text, and out is left untouched if the file cannot be opened.
bool readFile(const std::string& path, std::string& out) {
  // Binary mode keeps line ends as they are, so the lengths passed to the library match the bytes
  // in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "veskcmd: cannot read " << path << "\n";
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

json settingsJson(const VESK_PRINT_SETTINGS& s) {
  json j = json::object();
  for (const Field& f : kSettingsFields) {
    // The offset counts bytes, so the record is addressed through a char pointer before the cast
    // to the member's own type.
    const char* p = reinterpret_cast<const char*>(&s) + f.offset;
    if (f.wide) j[f.name] = *reinterpret_cast<const int32_t*>(p);
    else j[f.name] = *reinterpret_cast<const uint16_t*>(p);
  }
  return j;
}

// Starts from an initialised record, so keys missing from the JSON keep the library's unset
// values. On false the record may be half filled, because members before the bad one are already
// written; callers drop it then.
bool settingsFromJson(const json& j, VESK_PRINT_SETTINGS& s) {
  s = VESK_PRINT_SETTINGS{};
  // The version has to be set before the initialiser runs, because it decides which members are
  // written.
  s.version = 7;
  VESK_InitPrintSettings(&s);
  if (!j.is_object()) return false;
  for (const Field& f : kSettingsFields) {
    // The lookup below may not be made on a const object for a key that is missing, so absent ones
    // are skipped first.
    if (!j.contains(f.name)) continue;
    // A number written as 3.0 is a floating-point value in JSON terms and is refused too.
    if (!j[f.name].is_number_integer()) {
      std::cerr << "veskcmd: " << f.name << " must be an integer\n";
      return false;
    }
    char* p = reinterpret_cast<char*>(&s) + f.offset;
    if (f.wide) *reinterpret_cast<int32_t*>(p) = j[f.name].get<int32_t>();
    else *reinterpret_cast<uint16_t*>(p) = j[f.name].get<uint16_t>();
  }
  return true;
}

// Taking the array by reference keeps its size N, so the loop ends at the array's end when no
// VESK_ROW_NONE closes it. The values 4, 7, VESK_ROW_NONE give [4,7], whatever follows.
template <size_t N>
json rows(const uint16_t (&r)[N]) {
  json a = json::array();
  for (uint16_t v : r) {
    if (v == VESK_ROW_NONE) break;
    a.push_back(v);
  }
  return a;
}

// Collects everything the library can read from one capability answer. Each part is parsed on its
// own and a failing part does not stop the others, so a damaged answer still shows what could be
// read.
json capabilityJson(const std::string& cap) {
  const VESK_PAPERSIZE_TABLE* sizes = VESK_BuiltinPaperSizeTable();
  const char* t = cap.c_str();
  const uint32_t n = static_cast<uint32_t>(cap.size());
  json out;
  // The check is only recorded here. The exit code comes from answersKind, which main calls after
  // printing.
  out["check"] = VESK_CheckResponseResult(t, n, VESK_ROW_GETCAPABILITY_RESPONSE);
  json lists = json::object();
  for (int32_t kind = 0; kind < VESK_CAP_KIND_LAST; ++kind) {
    if (kind == 27 || kind == 28) continue;
    uint16_t* list = nullptr;
    int32_t count = 0;
    // On success the list belongs to this function and is freed once copied into the JSON.
    int32_t r = VESK_GetCapabilityList(sizes, t, n, kind, &list, &count);
    if (r == 0) {
      json a = json::array();
      for (int32_t i = 0; i < count; ++i) a.push_back(list[i]);
      lists[std::to_string(kind)] = a;
      VESK_FreeList(list);
    } else {
      // A failed kind holds the bare error code instead of an array, so a reader tells the two
      // apart by JSON type.
      lists[std::to_string(kind)] = r;
    }
  }
  out["lists"] = lists;
  int32_t count = -1;
  json papersizes = json::array();
  // Called without a record, the function answers with the number of entries through count. With a
  // record, the same argument picks the entry to read.
  if (VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes, t, n, &count, nullptr) == 0) {
    for (int32_t i = 0; i < count; ++i) {
      VESK_PAPERSIZE_DEPENDENT_INFO d;
      // As with the settings, the version goes in before the initialiser is called.
      d.version = 4;
      VESK_InitPapersizeDependentInfo(&d);
      // The parser gets a pointer to the index, so it is given a copy and cannot disturb the loop.
      int32_t index = i;
      // An unreadable entry is left out, so the array can be shorter than count.
      if (VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes, t, n, &index, &d) != 0) continue;
      // Pairs that start with a string become object members, while a list of two numbers such as
      // the border stays an array.
      papersizes.push_back({{"papersize", d.papersize},
                            {"namespace", d.nameSpace},
                            {"border", {d.printarea_border_width, d.printarea_border_height}},
                            {"borderless", {d.printarea_borderless_width, d.printarea_borderless_height}},
                            {"duplex", {d.printarea_duplex_width, d.printarea_duplex_height}},
                            {"margin_border", d.margin_border},
                            {"margin_borderless", d.margin_borderless},
                            {"margin_duplex", d.margin_duplex},
                            {"inputbins", rows(d.availableinputbin)}});
    }
  }
  out["papersizes"] = papersizes;
  // count still holds the number of paper sizes, so it goes back to the -1 the first query started
  // from.
  count = -1;
  json papertypes = json::array();
  if (VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(t, n, &count, nullptr) == 0) {
    for (int32_t i = 0; i < count; ++i) {
      VESK_PAPERTYPE_DEPENDENT_INFO d;
      d.version = 4;
      VESK_InitPapertypeDependentInfo(&d);
      int32_t index = i;
      if (VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(t, n, &index, &d) != 0) continue;
      json quality = json::object();
      // Quality rows depend on mode and border. They are stored under "mode/border", for example
      // "2/1", and empty combinations are left out to keep the output short.
      for (int m = 0; m < VESK_QUALITY_MODES; ++m) {
        for (int b = 0; b < VESK_QUALITY_BORDER; ++b) {
          json cell = rows(d.printquality[m][b]);
          if (!cell.empty()) quality[std::to_string(m) + "/" + std::to_string(b)] = cell;
        }
      }
      papertypes.push_back({{"papertype", d.papertype},
                            {"namespace", d.nameSpace},
                            {"borderless_off", d.borderless_off},
                            {"borderless_on", d.borderless_on},
                            {"printcolormodes", rows(d.printcolormode)},
                            {"duplexprints", rows(d.duplexprint)},
                            {"printqualities", quality},
                            {"inputbins", rows(d.availableinputbin)}});
    }
  }
  out["papertypes"] = papertypes;
  // Unlike the paper queries, this one hands over all entries in a single array, which has to be
  // freed after a successful call.
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t binCount = 0;
  json inputbins = json::array();
  if (VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(t, n, &bins, &binCount) == 0) {
    for (int32_t i = 0; i < binCount; ++i) {
      const VESK_INPUTBIN_DEPENDENT_INFO& b = bins[i];
      inputbins.push_back({{"inputbin", b.inputbin},
                           {"inputbinid", b.inputbinid},
                           {"namespace", b.nameSpace},
                           {"custom_height_recommended",
                            {b.papersize_custom_height_recommended_min, b.papersize_custom_height_recommended_max}},
                           {"margin_border", b.margin_border},
                           {"margin_borderless", b.margin_borderless},
                           {"custom_width", {b.papersize_custom_width_min, b.papersize_custom_width_max}},
                           {"custom_height", {b.papersize_custom_height_min, b.papersize_custom_height_max}}});
    }
    VESK_FreeList(bins);
  }
  out["inputbins"] = inputbins;
  VESK_STARTJOB_CAPABILITY_INFO sj;
  int32_t r = VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(t, n, &sj);
  // The record is not initialised beforehand. It is read only in the branch for r == 0; any other
  // result puts the error code in its place.
  out["startjob"] = r != 0 ? json(r)
                           : json{{"job_execution_mode", rows(sj.job_execution_mode)},
                                  {"job_execution_timing", rows(sj.job_execution_timing)},
                                  {"box", {sj.box_min, sj.box_max}},
                                  {"jobname", sj.jobname},
                                  {"username", sj.username},
                                  {"computername", sj.computername},
                                  {"job_description", sj.job_description},
                                  {"jkey1", sj.jkey1}};
  VESK_SETJOB_CAPABILITY_INFO setJob;
  r = VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(t, n, &setJob);
  out["setjob"] = r != 0 ? json(r)
                         : json{{"jobcopies", {setJob.jobcopies_min, setJob.jobcopies_max}},
                                {"mismatch_mode", rows(setJob.mismatch_mode)}};
  VESK_ENDJOB_INFO end{1, 1};
  r = VESK_ParseCapabilityResponsePrint_EndJobInfo(t, n, &end);
  out["endjob"] = r != 0 ? json(r) : json{{"continue", end.continue_supported}};
  return out;
}

// The record only after a successful parse: a failed one may leave it unset.
json statusJson(const std::string& text) {
  VESK_STATUS_INFO st;
  int32_t r = VESK_ParseStatusResponsePrint(VESK_BuiltinPaperSizeTable(), text.c_str(),
                                            static_cast<uint32_t>(text.size()), &st);
  if (r != 0) return {{"result", r}};
  json out{{"result", r},          {"status", st.status},
           {"status_detail", st.status_detail}, {"jobID", st.jobID},
           {"jobprogress", st.jobprogress},    {"current_support_code", st.current_support_code},
           {"ink_tca", st.ink_tca},           {"battery_icon", st.battery_icon},
           {"battery_level", st.battery_level}};
  json paper = json::array();
  // The bound is tested before the array is read. The first bin without a paper type ends the
  // list, so later bins are not shown.
  for (int i = 0; i < VESK_STATUS_BINS && st.currentpapertype[i] != VESK_ROW_NONE; ++i) {
    paper.push_back({{"papertype", st.currentpapertype[i]},
                     {"papersize", st.currentpapersize[i]},
                     {"roll", st.rollpaper[i]},
                     {"width", st.current_papersize_width[i]},
                     {"inputbin", st.inputbin[i]}});
  }
  out["paper"] = paper;
  json items = json::array();
  for (int i = 0; i < st.itemCount; ++i) {
    const VESK_STATUS_DETAIL_ITEM& it = st.items[i];
    items.push_back({{"id", it.id},
                     {"severity", it.severity},
                     {"summary", it.summary},
                     {"error_code", it.error_code},
                     {"suffix_code", it.suffix_code}});
  }
  out["details"] = items;
  json inks = json::array();
  for (int i = 0; i < st.inkCount; ++i) {
    const VESK_INK_INFO& ink = st.inks[i];
    inks.push_back({{"model", ink.model},
                    {"color", ink.color},
                    {"icon", ink.icon},
                    {"level", ink.level},
                    {"order", ink.order}});
  }
  out["inks"] = inks;
  return out;
}

// A value of a build that is no number where the command needs one.
struct BadValue {
  // Message from readNumber. Args::checked throws it from deep inside the record setup, and main
  // turns it into a usage error.
  std::string what;
};

// Arguments of a build: key=value pairs.
struct Args {
  std::map<std::string, std::string> values;
  // Returns null for a missing key but an empty string for "key=". The pointer refers to the map's
  // own text, so the command records filled with it depend on the Args object staying alive and
  // unchanged.
  const char* text(const char* key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : it->second.c_str();
  }
  // A missing key gives the caller's unset value, and any int32 is accepted otherwise.
  int32_t number(const char* key, int32_t unset) const { return checked({key, INT32_MIN, INT32_MAX}, unset); }
  // A row of the command's tables: what fits the record's 16 bits.
  uint16_t row(const char* key) const { return static_cast<uint16_t>(checked({key, 0, UINT16_MAX}, VESK_ROW_NONE)); }

 private:
  // The unset value is returned without a range check, so it may lie outside the limits in field.
  // A given value is held against them: row passes 0 to 65535, so "box=70000" is refused instead
  // of being cut to 4464.
  int32_t checked(const platform::cli::Field& field, int32_t unset) const {
    const char* t = text(field.name.c_str());
    if (!t) return unset;
    long long v = 0;
    // readNumber returns a message only when the text is bad; otherwise the number is in v.
    if (auto bad = platform::cli::readNumber(field, t, v)) throw BadValue{*bad};
    return static_cast<int32_t>(v);
  }
};

constexpr char kUsage[] =
    "usage: veskcmd build COMMAND [KEY=VALUE ...]\n"
    "       veskcmd parse capability|configuration|status FILE [CAPABILITY-FILE]\n"
    "       veskcmd conflict SETTINGS.json CAPABILITY-FILE\n"
    "  Builds a printer command, reads a printer's answer as JSON, or checks print\n"
    "  settings against a capability answer.\n";
// Returns the exit code, so callers can write return usage(...).
int usage(const std::string& what) { return platform::cli::usageError("veskcmd", what, kUsage); }

// Fills the record for one command from the KEY=VALUE pairs, lets the library write the command
// into out and prints it. Keys that a command does not use are ignored. May throw BadValue for a
// number that cannot be read.
int build(const std::string& command, const Args& a) {
  char out[VESK_COMMAND_LIMIT_LONG];
  int32_t length = 0;
  int32_t r = -2;
  std::string cap;
  if (const char* f = a.text("capability")) {
    if (!readFile(f, cap)) return platform::cli::kFailed;
  }
  // An empty capability file is treated like none at all: null and length 0.
  const char* capText = cap.empty() ? nullptr : cap.c_str();
  const uint32_t capLength = static_cast<uint32_t>(cap.size());
  const uint16_t service = static_cast<uint16_t>(a.number("servicetype", 0));
  if (command == "StartJob") {
    VESK_STARTJOB_PARAM p;
    p.version = 2;
    // The initialiser comes before the assignments, which would otherwise be overwritten.
    VESK_InitStartJobParam(&p);
    p.jobID = a.text("jobID");
    p.bidi = a.text("bidi");
    p.servicetype = service;
    p.key_misdetection = a.row("key_misdetection");
    p.forcepmdetection = a.row("forcepmdetection");
    p.host_environment = a.row("host_environment");
    p.job_description = a.text("job_description");
    p.job_execution_mode = a.row("job_execution_mode");
    p.job_execution_timing = a.row("job_execution_timing");
    p.box = a.row("box");
    p.jobname = a.text("jobname");
    p.username = a.text("username");
    p.computername = a.text("computername");
    p.jkey1 = a.text("jkey1");
    p.host_application_id = a.row("host_application_id");
    r = VESK_MakeCommand_StartJob(&p, out, nullptr, &length);
  } else if (command == "SetJobConfiguration") {
    // The values are given by position, so their order must follow the members of the struct. The
    // same holds for the other records filled with braces below.
    VESK_SETJOB_PARAM p{1, a.text("jobID"), a.text("datetime"), a.row("disc_guide"), a.row("mediadetection"),
                        a.row("jobcopies"), a.row("mismatch_mode")};
    r = VESK_MakeCommand_SetJobConfiguration(&p, capText, capLength, out, nullptr, &length);
  } else if (command == "SetConfiguration") {
    // Without a settings file the command is built from the initialised record, in which nothing
    // has been chosen.
    VESK_PRINT_SETTINGS s{};
    s.version = 7;
    VESK_InitPrintSettings(&s);
    if (const char* f = a.text("settings")) {
      std::string text;
      if (!readFile(f, text)) return platform::cli::kFailed;
      // Bad JSON comes back as a discarded value, so it is tested before the object is used.
      json j = platform::text::parseJson(text);
      if (j.is_discarded() || !settingsFromJson(j, s)) {
        return platform::cli::failure("veskcmd", std::string(f) + " is not a settings object");
      }
    }
    VESK_DEVICE_SETTINGS d{2, a.row("selfPLIagreement"), a.row("webservice_agreement"), a.row("questionnaire_state"),
                           a.row("auto_printer_rom_update")};
    // The parameter record only points to s and d, which therefore have to live until the command
    // is made.
    VESK_SETCONFIG_PARAM p{1, service, a.text("jobID"), &s, &d};
    r = VESK_MakeCommand_SetConfiguration(&p, VESK_BuiltinPaperSizeTable(), capText, capLength, out, nullptr, &length);
  } else if (command == "SetPageConfiguration") {
    VESK_PAGECONFIG_PARAM p{1, a.text("jobID"), a.row("nextpage"), a.row("printpreparation")};
    r = VESK_MakeCommand_SetPageConfiguration(&p, out, nullptr, &length);
  } else if (command == "SendData") {
    // Sizes are full numbers with -1 for unset, while format is a table row and uses
    // VESK_ROW_NONE.
    VESK_SENDDATA_PARAM p{1, a.text("jobID"), a.row("format"), a.number("datasize", -1), a.number("datawidth", -1),
                          a.number("datalength", -1)};
    r = VESK_MakeCommand_SendData(&p, out, nullptr, &length);
  } else if (command == "EndJob") {
    VESK_ENDJOB_PARAM p{1, service, a.text("jobID"), a.number("impression_num", -1)};
    r = VESK_MakeCommand_EndJob(&p, out, nullptr, &length);
  } else if (command == "GetCapability" || command == "GetConfiguration" || command == "GetStatus") {
    // The three queries take the same record and differ only in the function called.
    VESK_REQUEST_PARAM p{1, service, a.text("jobID")};
    r = command == "GetCapability"      ? VESK_MakeCommand_GetCapability(&p, out, nullptr, &length)
        : command == "GetConfiguration" ? VESK_MakeCommand_GetConfiguration(&p, out, nullptr, &length)
                                        : VESK_MakeCommand_GetStatus(&p, out, nullptr, &length);
  } else {
    return usage("unknown command " + command);
  }
  if (r != 0) {
    // For a command that is too long, the length reported by the library is added, so the user can
    // see by how much it exceeds the limit.
    std::cerr << "veskcmd: " << command << " answered " << r << (r == VESK_ERROR_TOO_LONG ? " (measured " : "")
              << (r == VESK_ERROR_TOO_LONG ? std::to_string(length) + ")" : "") << "\n";
    return 1;
  }
  // The text is cut by the reported length rather than by looking for a terminator.
  std::cout << std::string(out, static_cast<size_t>(length)) << "\n";
  return 0;
}


// Whether text is an answer of the kind the verb reads, a refusing one included; says
// why not otherwise.
bool answersKind(const std::string& kind, const std::string& text, const char* file) {
  // Anything but status and configuration is checked as a capability answer. main has already
  // turned away unknown kinds by then.
  const uint32_t row = kind == "status"          ? VESK_ROW_GETSTATUS_RESPONSE
                       : kind == "configuration" ? VESK_ROW_GETCONFIGURATION_RESPONSE
                                                 : VESK_ROW_GETCAPABILITY_RESPONSE;
  const int32_t r = VESK_CheckResponseResult(text.c_str(), static_cast<uint32_t>(text.size()), row);
  // VESK_ERROR_RESULT is the refusing answer: still the right kind of document, so it passes.
  if (r == 0 || r == VESK_ERROR_RESULT) return true;
  platform::cli::failure("veskcmd", std::string(file) + " is not a " + kind + " answer (" + std::to_string(r) + ")");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before the arguments are counted, so it also works alone. The comma
  // expression prints the text and then returns 0.
  if (platform::cli::askedForHelp(argc, argv)) return std::cout << kUsage, 0;
  if (argc < 3) return usage("too few arguments");
  const std::string verb = argv[1];
  if (verb == "build") {
    Args a;
    for (int i = 3; i < argc; ++i) {
      std::string kv = argv[i];
      // Only the first equals sign splits, so "jobname=a=b" gives the value "a=b". If a key is
      // repeated, the last one counts.
      size_t eq = kv.find('=');
      if (eq == std::string::npos) return usage(kv + " is not KEY=VALUE");
      a.values[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    try {
      return build(argv[2], a);
    } catch (const BadValue& e) {
      return usage(e.what);
    }
  }
  if (verb == "parse" && argc >= 4) {
    std::string text, cap;
    if (!readFile(argv[3], text)) return platform::cli::kFailed;
    const std::string kind = argv[2];
    json out;
    if (kind == "capability") {
      out = capabilityJson(text);
    } else if (kind == "status") {
      out = statusJson(text);
    } else if (kind == "configuration") {
      // The capability file is optional and used for this kind alone; without it the parser gets
      // null.
      if (argc >= 5 && !readFile(argv[4], cap)) return platform::cli::kFailed;
      VESK_PRINT_SETTINGS s{};
      s.version = 7;
      int32_t r = VESK_ParseCapabilityResponsePrint_DefaultSettings(
          VESK_BuiltinPaperSizeTable(), text.c_str(), static_cast<uint32_t>(text.size()),
          cap.empty() ? nullptr : cap.c_str(), static_cast<uint32_t>(cap.size()), &s);
      // The settings are added only after a successful parse, otherwise just the result code is
      // printed.
      out = r != 0 ? json{{"result", r}} : json{{"result", r}, {"settings", settingsJson(s)}};
    } else {
      return usage("unknown answer kind " + kind);
    }
    // Texts come from the device as they are: bytes that are not UTF-8 are
    // printed as U+FFFD rather than ending the tool.
    std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    // The JSON is already printed here, so a file of the wrong kind still shows its codes, but the
    // exit code reports the failure.
    return answersKind(kind, text, argv[3]) ? 0 : platform::cli::kFailed;
  }
  if (verb == "conflict" && argc >= 4) {
    std::string settingsText, cap;
    if (!readFile(argv[2], settingsText) || !readFile(argv[3], cap)) return platform::cli::kFailed;
    json j = platform::text::parseJson(settingsText);
    VESK_PRINT_SETTINGS s;
    // s needs no preparation above: settingsFromJson sets it up, and when the JSON is discarded s
    // is not read.
    if (j.is_discarded() || !settingsFromJson(j, s)) {
      return platform::cli::failure("veskcmd", std::string(argv[2]) + " is not a settings object");
    }
    int32_t r = VESK_CheckConflict(VESK_BuiltinPaperSizeTable(), cap.c_str(), static_cast<uint32_t>(cap.size()), &s);
    // A result without a name here leaves the text empty, and then the number is printed without a
    // trailing blank.
    const char* name = r == 0                      ? "OK"
                       : r == VESK_ERROR_CONFLICT  ? "VESK_ERROR_CONFLICT"
                       : r == VESK_NOTHING         ? "VESK_NOTHING"
                       : r == VESK_ERROR_PARAMETER ? "VESK_ERROR_PARAMETER"
                                                   : "";
    std::cout << r << (*name ? " " : "") << name << "\n";
    // Only a result of 0 counts as success for scripts; VESK_NOTHING ends with 1 as well.
    return r == 0 ? 0 : 1;
  }
  // Also reached by parse and conflict with too few arguments, which is why the message mentions
  // both causes.
  return usage("unknown verb " + verb + " or too few arguments");
}
