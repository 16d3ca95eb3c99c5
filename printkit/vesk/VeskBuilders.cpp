/*
 * Turns parameter structures into one-line XML commands for a printer. Each public maker checks
 * its parameters, starts a Command with the operation name, service type and size limit, adds
 * elements in the order they are sent, and calls finish(), which measures, renders and copies the
 * text to the caller's buffer. Most fields are row numbers into value-name tables: VESK_ROW_NONE
 * or, for most fields, 0 leaves the element out. Failures while elements are added are remembered
 * in the Command and come out of finish(), so the makers need no check after each element. Refused
 * parameters leave the output buffer as it was.
 */
#include "printkit/vesk/VeskBuilders.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/text/Utf.h"
#include "printkit/vesk/VeskCapability.h"
#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskNamespaces.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"

namespace {

// The two heads differ only in the zun namespace declaration. Command starts with this one and
// finish() swaps in the other when an element needs the prefix.
const char kHeadCommon[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008
    "\"><oxel:contents><oxel:operation>%s</oxel:operation>";
const char kHeadVendor[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008 "\" xmlns:zun=\"" VESK_NS_VENDOR_2008
    "\"><oxel:contents><oxel:operation>%s</oxel:operation>";
const char kParamSet[] = "<oxel:param_set servicetype=\"%s\">";
// Closes what the head and kParamSet opened, so it has to be the last item.
const char kClose[] = "</oxel:param_set></oxel:contents></cmd>";

// Counts the head, the param_set tag and the closing item as well, which leaves room for 45
// elements.
constexpr int kMaxItems = 48;
constexpr int kMaxNumbers = 16;

// Decides whether a row is written: row 0 counts as unset, like VESK_ROW_NONE.
bool isSet(uint16_t row) { return row != VESK_ROW_NONE && row != 0; }
// Used for range checks and for fields where 0 is a real value. Unlike isSet(), it lets 0 through.
bool given(uint16_t row) { return row != VESK_ROW_NONE; }
size_t textLength(const char* t) { return t ? strlen(t) : 0; }

// A row past the table gives null, and Command::element() then leaves the element out instead of
// reporting an error. The makers therefore check ranges before they call this.
const char* word(const VESK_VALUE_NAME* table, uint16_t rows, uint16_t row) {
  return row < rows ? table[row].name : nullptr;
}

// Must match the format string: Cdata for a %s inside a CDATA section, Escaped for plain element
// text. Entities are not decoded inside CDATA, so escaping there would show up in the value.
enum class TextForm { Escaped, Cdata };

// One command being built: its item list, the escaped copies of the texts
// and the number texts it refers to.
class Command {
 public:
  // Fills the first two items directly, so elements begin at index 2. The service row must be in
  // range, because a null word is stored here as an argument without a check. The limit is in
  // bytes and includes the terminator.
  Command(const char* operation, uint16_t service, int32_t limit) : limit_(limit) {
    items_[0].format = kHeadCommon;
    items_[0].args[0] = operation;
    items_[0].argCount = 1;
    items_[1].format = kParamSet;
    items_[1].args[0] = word(VESK_TABLE(SERVICETYPE), service);
    items_[1].argCount = 1;
    count_ = 2;
  }
  // A copy would free the owned texts twice, and its items would still point into the number texts
  // of the source object.
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() {
    for (int i = 0; i < ownedCount_; ++i) VESK_Free(owned_[i]);
  }

  // Asks for the vendor head outright; add() does the same for a format that contains "<zun:".
  void vendorHead() { vendor_ = true; }

  // An element with one value; a null value leaves it out.
  void element(const char* format, const char* value, TextForm form = TextForm::Escaped) {
    // Also covers a number that could not be converted: the null skips the element here, and the
    // failure already recorded makes finish() refuse the command.
    if (!value) return;
    add(format, protect(value, form));
  }
  // Markup without a value, or a value-free form such as an empty element.
  void fixed(const char* format) { add(format, nullptr); }
  // For formats with two %s places. If either value is null the whole element is left out, so
  // half-filled markup is not sent.
  void element2(const char* format, const char* a, const char* b) {
    if (!a || !b) return;
    int i = add(format, protect(a, TextForm::Escaped));
    if (i < 0) return;
    // If this fails the slot stays null, but the recorded failure stops finish() before anything
    // is rendered.
    items_[i].args[1] = protect(b, TextForm::Escaped);
    items_[i].argCount = 2;
  }
  // The text stays in numbers_ so that the item can point to it until finish(). The longest value,
  // -2147483648, takes 12 bytes with its terminator and fits the 16-byte slot.
  const char* signedNumber(int32_t v) {
    if (numberCount_ >= kMaxNumbers || VESK_IntToText(v, numbers_[numberCount_], 16) < 0) return fail(-4);
    return numbers_[numberCount_++];
  }
  // The printer reads these fields as unsigned: a negative value would arrive
  // as a number near 2^32, so it is refused.
  const char* unsignedNumber(int64_t v) {
    // The 64-bit parameter keeps the sign of a signed field and still holds the full unsigned
    // 32-bit range. A refused value fails the whole command, not just its element.
    if (v < 0 || v > UINT32_MAX) return fail(VESK_ERROR_PARAMETER);
    if (numberCount_ >= kMaxNumbers || VESK_UIntToText(static_cast<uint32_t>(v), numbers_[numberCount_], 16) < 0)
      return fail(-4);
    return numbers_[numberCount_++];
  }

  // Answers 0 and the length without terminator, or the first failure. When the command is too
  // long, outLength receives the measured size, terminator included, and out is not touched.
  int32_t finish(char* out, int32_t* outLength) {
    if (failure_) return failure_;
    // The head is settled only now because a vendor element may be added at any point before this.
    if (vendor_) items_[0].format = kHeadVendor;
    if (count_ >= kMaxItems) return VESK_ERROR_BUFFER;
    // add() keeps this last slot free, so a full list can still be closed.
    items_[count_++].format = kClose;
    // The measure is an upper bound, since it counts the %s marks as well as the values that
    // replace them. A command close to the limit can be refused although its final text would be
    // slightly shorter.
    int32_t measure = VESK_MeasureCommandItems(items_, count_);
    if (measure > limit_) {
      *outLength = measure;
      return VESK_ERROR_TOO_LONG;
    }
    // Rendering goes to a scratch block so that a failure leaves the caller's buffer unchanged.
    vesk::Block<char> scratch(VESK_Alloc(measure));
    if (!scratch) return VESK_ERROR_MEMORY;
    int32_t n = VESK_RenderCommandItems(scratch.get(), measure, items_, count_);
    if (n < 0) return VESK_ERROR_BUFFER;
    // Clears the full limit, not just the command's length, so the caller's buffer must hold at
    // least limit_ bytes. The zeros also terminate the text, because the copy below leaves the
    // terminator out.
    memset(out, 0, static_cast<size_t>(limit_));
    memcpy(out, scratch.get(), static_cast<size_t>(n));
    *outLength = n;
    return 0;
  }

 private:
  // Answers the index of the new item, or -1 once the command has failed. The format pointer is
  // kept, not copied, so it must outlive the command; the callers pass string literals.
  int add(const char* format, const char* arg) {
    if (failure_) return -1;
    // Stops one short of the array to reserve the slot for kClose.
    if (count_ + 1 >= kMaxItems) {
      fail(VESK_ERROR_BUFFER);
      return -1;
    }
    if (strstr(format, "<zun:")) vendor_ = true;
    VESK_COMMAND_ITEM& item = items_[count_];
    item.format = format;
    item.args[0] = arg;
    // With no argument the format is copied as it stands, which is what fixed() relies on.
    item.argCount = arg ? 1 : 0;
    return count_++;
  }

  // Keeps the first failure, since later ones may only follow from it. The null result lets
  // callers fail and return in one statement.
  const char* fail(int32_t code) {
    if (!failure_) failure_ = code;
    return nullptr;
  }

  // Escaped element text, or CDATA content whose "]]>" is split so that the
  // section cannot be closed from inside. What XML 1.0 cannot carry does not
  // travel: control characters (line breaks included, a command is one line)
  // are dropped, broken UTF-8 and non-characters become U+FFFD. Text that
  // needs none of this is used as it is.
  const char* protect(const char* value, TextForm form) {
    bool changed = false;
    // First pass: only measures and finds out whether anything has to change. The extra byte is
    // for the terminator.
    const size_t n = carry(value, form, nullptr, &changed) + 1;
    // The item then points at the caller's own string, which has to stay alive and unchanged until
    // finish().
    if (!changed) return value;
    if (n > INT32_MAX || ownedCount_ >= kMaxItems) return fail(VESK_ERROR_BUFFER);
    char* copy = static_cast<char*>(VESK_Alloc(static_cast<int32_t>(n)));
    if (!copy) return fail(VESK_ERROR_MEMORY);
    // Recorded at once so that the destructor frees the copy whatever happens later.
    owned_[ownedCount_++] = copy;
    // Second pass over the same input, so it writes exactly the number of bytes measured before.
    carry(value, form, copy, &changed);
    copy[n - 1] = '\0';
    return copy;
  }

  // Writes value as it travels (into out, or only measures when out is null)
  // and answers its length.
  static size_t carry(const char* value, TextForm form, char* out, bool* changed) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const std::string_view text(value);
    size_t n = 0;
    auto put = [&](const char* bytes, size_t count) {
      if (out) memcpy(out + n, bytes, count);
      n += count;
    };
    // Each branch moves i past one unit and sets rep if that unit is replaced. The unit's original
    // bytes are those from start to i.
    for (size_t i = 0; i < text.size();) {
      const size_t start = i;
      const auto byte = static_cast<unsigned char>(text[i]);
      const char* rep = nullptr;
      // Tab is kept. The empty replacement is not null, so the byte is dropped and the text still
      // counts as changed.
      if (byte < 0x20 && byte != '\t') {
        rep = "";
        ++i;
      } else if (byte >= 0x80) {
        // This branch does not step i itself; it depends on nextUtf8 moving it past the sequence,
        // or the loop would not end.
        const char32_t c = platform::text::nextUtf8(text, i);
        // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE gives 0xFFFE.
        if (c == 0xFFFD || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) rep = kReplacement;
      } else if (form == TextForm::Cdata) {
        // The split puts "]]" at the end of one section and ">" at the start of the next: a]]>b
        // becomes a]]]]><![CDATA[>b. The step of 2 and the common one below skip all three
        // characters.
        if (text.compare(i, 3, "]]>") == 0) {
          rep = "]]]]><![CDATA[>";
          i += 2;
        }
        ++i;
      } else {
        switch (byte) {
          case '&': rep = "&amp;"; break;
          case '<': rep = "&lt;"; break;
          case '>': rep = "&gt;"; break;
          case '"': rep = "&quot;"; break;
          case '\'': rep = "&apos;"; break;
          default: break;
        }
        ++i;
      }
      if (rep) {
        put(rep, strlen(rep));
        *changed = true;
      } else {
        put(text.data() + start, i - start);
      }
    }
    return n;
  }

  // The items only hold pointers: to literals, table names, caller strings, owned_ copies or
  // numbers_ slots. All of these must stay valid until finish() has rendered.
  VESK_COMMAND_ITEM items_[kMaxItems] = {};
  int count_ = 0;
  char* owned_[kMaxItems] = {};
  int ownedCount_ = 0;
  char numbers_[kMaxNumbers][16] = {};
  int numberCount_ = 0;
  bool vendor_ = false;
  int32_t failure_ = 0;
  int32_t limit_;
};

bool outputOk(const void* param, const char* out, const int32_t* outLength) { return param && out && outLength; }

// Shared by the three query commands. A null jobID is not an error here; its element is just left
// out.
int32_t makeRequest(const VESK_REQUEST_PARAM* p, const char* operation, bool withJob, char* out, int32_t* outLength) {
  if (!outputOk(p, out, outLength) || p->servicetype >= VESK_ROWS_SERVICETYPE) return VESK_ERROR_PARAMETER;
  Command c(operation, p->servicetype, VESK_COMMAND_LIMIT_SHORT);
  if (withJob) c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  return c.finish(out, outLength);
}

}  // namespace

// Gives a size that is enough for rendering, terminator included, so an empty list measures 1. The
// sum is kept in 64 bits and capped at INT32_MAX instead of wrapping.
int32_t VESK_MeasureCommandItems(const VESK_COMMAND_ITEM* items, int32_t count) {
  if (!items || count <= 0) return 1;
  int64_t total = 1;
  for (int32_t i = 0; i < count; ++i) {
    total += static_cast<int64_t>(textLength(items[i].format));
    // Stops at ten arguments, the same cap VESK_RenderCommandItems applies, so that the measure
    // and the rendering agree.
    for (int a = 0; a < items[i].argCount && a < 10; ++a) total += static_cast<int64_t>(textLength(items[i].args[a]));
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// Writes to destination only after every item has rendered, and answers the length without
// terminator. It asks for the measured size, even if the finished text would fit in less.
int32_t VESK_RenderCommandItems(char* destination, int32_t size, const VESK_COMMAND_ITEM* items, int32_t count) {
  if (!destination || !items || size <= 0 || count <= 0) return VESK_ERROR_PARAMETER;
  int32_t measure = VESK_MeasureCommandItems(items, count);
  if (size < measure) return VESK_ERROR_BUFFER;
  vesk::Block<char> out(VESK_Alloc(measure));
  if (!out) return VESK_ERROR_MEMORY;
  int32_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    const VESK_COMMAND_ITEM& item = items[i];
    // An empty item is skipped, but arguments without a format have nowhere to go and fail the
    // call.
    if (!item.format) {
      if (item.argCount == 0) continue;
      return VESK_ERROR_BUFFER;
    }
    size_t fl = strlen(item.format);
    // The format is copied first because VESK_RenderFormat gets no format of its own and fills in
    // the places in this buffer. The terminator has to come along to mark where the format ends.
    memcpy(out.get() + pos, item.format, fl + 1);
    int32_t n = static_cast<int32_t>(fl);
    if (item.argCount > 0) {
      int32_t argc = item.argCount > 10 ? 10 : item.argCount;
      n = VESK_RenderFormat(out.get() + pos, measure - pos, item.args, argc);
      if (n < 0) return VESK_ERROR_BUFFER;
    }
    // Leaves pos on the terminator, so the next item overwrites it and the texts join up.
    pos += n;
  }
  out[pos] = '\0';
  memcpy(destination, out.get(), static_cast<size_t>(pos) + 1);
  return pos;
}

int32_t VESK_MakeCommand_StartJob(const VESK_STARTJOB_PARAM* p, char* out, void*, int32_t* outLength) {
  if (!outputOk(p, out, outLength)) return VESK_ERROR_PARAMETER;
  // jobID and bidi are required, and the job ID may have at most 8 bytes.
  if (!p->jobID || strlen(p->jobID) > 8 || !p->bidi || p->servicetype >= VESK_ROWS_SERVICETYPE) {
    return VESK_ERROR_PARAMETER;
  }
  // VESK_ROW_NONE passes these checks as "not given", and a null text has length 0. Text limits
  // are in bytes of the raw value, before escaping makes it longer.
  if ((given(p->key_misdetection) && p->key_misdetection > 2) ||
      (given(p->forcepmdetection) && p->forcepmdetection > 2) || textLength(p->job_description) > VESK_STARTJOB_DESCRIPTION_LIMIT ||
      (given(p->host_environment) && p->host_environment >= VESK_ROWS_HOST_ENVIRONMENT) ||
      (given(p->job_execution_mode) && p->job_execution_mode >= VESK_ROWS_JOB_EXECUTION_MODE) ||
      (given(p->job_execution_timing) && p->job_execution_timing >= VESK_ROWS_JOB_EXECUTION_TIMING) ||
      textLength(p->jobname) > VESK_STARTJOB_JOBNAME_LIMIT || textLength(p->username) > VESK_STARTJOB_USERNAME_LIMIT ||
      textLength(p->computername) > VESK_STARTJOB_COMPUTERNAME_LIMIT ||
      (given(p->host_application_id) && p->host_application_id >= 10000)) {
    return VESK_ERROR_PARAMETER;
  }
  Command c("StartJob", p->servicetype, VESK_COMMAND_LIMIT_LONG);
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  c.element("<oxel:bidi>%s</oxel:bidi>", p->bidi);
  if (isSet(p->key_misdetection))
    c.element("<zun:key_misdetection>%s</zun:key_misdetection>",
              word(VESK_TABLE(KEY_MISDETECTION), p->key_misdetection));
  if (isSet(p->forcepmdetection))
    c.element("<zun:forcepmdetection>%s</zun:forcepmdetection>",
              word(VESK_TABLE(FORCEPMDETECTION), p->forcepmdetection));
  // With a host environment set, the job, user and computer names are all sent, as empty elements
  // if they are missing. Without one, a missing name is left out.
  const bool host = isSet(p->host_environment);
  if (p->jobname) c.element("<oxel:jobname><![CDATA[%s]]></oxel:jobname>", p->jobname, TextForm::Cdata);
  else if (host) c.fixed("<oxel:jobname/>");
  if (p->username) c.element("<oxel:username><![CDATA[%s]]></oxel:username>", p->username, TextForm::Cdata);
  else if (host) c.fixed("<oxel:username/>");
  if (p->computername)
    c.element("<oxel:computername><![CDATA[%s]]></oxel:computername>", p->computername, TextForm::Cdata);
  else if (host) c.fixed("<oxel:computername/>");
  c.element("<oxel:job_description><![CDATA[%s]]></oxel:job_description>", p->job_description, TextForm::Cdata);
  if (host)
    c.element("<zun:host_environment>%s</zun:host_environment>",
              word(VESK_TABLE(HOST_ENVIRONMENT), p->host_environment));
  if (isSet(p->job_execution_mode))
    c.element("<oxel:job_execution_mode>%s</oxel:job_execution_mode>",
              word(VESK_TABLE(JOB_EXECUTION_MODE), p->job_execution_mode));
  if (isSet(p->job_execution_timing))
    c.element("<oxel:job_execution_timing>%s</oxel:job_execution_timing>",
              word(VESK_TABLE(JOB_EXECUTION_TIMING), p->job_execution_timing));
  // Box 0 is a real value and is sent, hence given() and not isSet().
  if (given(p->box)) c.element("<oxel:box>%s</oxel:box>", c.unsignedNumber(p->box));
  c.element("<zun:jkey1>%s</zun:jkey1>", p->jkey1);
  // Sent as a number from 1 to 9999, not looked up in a table; 0 leaves it out.
  if (isSet(p->host_application_id))
    c.element("<zun:host_application_id>%s</zun:host_application_id>", c.unsignedNumber(p->host_application_id));
  return c.finish(out, outLength);
}

int32_t VESK_MakeCommand_SetPageConfiguration(const VESK_PAGECONFIG_PARAM* p, char* out, void*, int32_t* outLength) {
  if (!outputOk(p, out, outLength)) return VESK_ERROR_PARAMETER;
  if (textLength(p->jobID) > 8 || (given(p->nextpage) && p->nextpage >= 3) ||
      (given(p->printpreparation) && p->printpreparation >= 3)) {
    return VESK_ERROR_PARAMETER;
  }
  // The operation in the head is the generic VendorCmd; the actual one travels in the wjoperation
  // element below.
  Command c("VendorCmd", 0, VESK_COMMAND_LIMIT_LONG);
  c.vendorHead();
  // An empty string keeps the element in the command, where a null would drop it.
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID ? p->jobID : "");
  c.element("<zun:wjoperation>%s</zun:wjoperation>", "SetPageConfiguration");
  if (isSet(p->nextpage)) c.element("<zun:nextpage>%s</zun:nextpage>", word(VESK_TABLE(NEXTPAGE), p->nextpage));
  if (isSet(p->printpreparation))
    c.element("<zun:printpreparation>%s</zun:printpreparation>",
              word(VESK_TABLE(PRINTPREPARATION), p->printpreparation));
  return c.finish(out, outLength);
}

int32_t VESK_MakeCommand_EndJob(const VESK_ENDJOB_PARAM* p, char* out, void*, int32_t* outLength) {
  if (!outputOk(p, out, outLength) || !p->jobID || p->servicetype >= VESK_ROWS_SERVICETYPE) {
    return VESK_ERROR_PARAMETER;
  }
  Command c("EndJob", p->servicetype, VESK_COMMAND_LIMIT_LONG);
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  // VESK_NUM_NONE leaves the count out; another negative value fails the command in
  // unsignedNumber().
  if (p->impression_num != VESK_NUM_NONE)
    c.element("<oxel:impression_num>%s</oxel:impression_num>",
              c.unsignedNumber(p->impression_num));
  return c.finish(out, outLength);
}

int32_t VESK_MakeCommand_SendData(const VESK_SENDDATA_PARAM* p, char* out, void*, int32_t* outLength) {
  if (!outputOk(p, out, outLength) || !p->jobID || p->format >= VESK_ROWS_FORMAT) return VESK_ERROR_PARAMETER;
  // Row 1 sends width, length and a size computed from them; rows 2 to 4 send the caller's
  // datasize. Any other row sends no size at all.
  const bool raw = p->format == 1;
  const bool sized = p->format >= 2 && p->format <= 4;
  // Sizes announce the bytes that follow: a negative or overflowing size
  // would desynchronise the data stream, so only real sizes pass.
  uint64_t rawSize = 0;
  if (raw) {
    if (p->datawidth < 0 || p->datalength < 0) return VESK_ERROR_PARAMETER;
    // Three bytes per pixel: 100 by 50 gives 15000. The product is formed in 64 bits so that 40000
    // by 40000, 4800000000 bytes, is seen to exceed 32 bits instead of wrapping to a smaller size.
    rawSize = static_cast<uint64_t>(p->datawidth) * static_cast<uint64_t>(p->datalength) * 3u;
    if (rawSize > UINT32_MAX) return VESK_ERROR_PARAMETER;
  }
  if (sized && p->datasize < 0) return VESK_ERROR_PARAMETER;
  Command c("SendData", 0, VESK_COMMAND_LIMIT_SHORT);
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  c.element("<oxel:format>%s</oxel:format>", word(VESK_TABLE(FORMAT), p->format));
  if (raw) {
    c.element("<oxel:datasize>%s</oxel:datasize>", c.unsignedNumber(rawSize));
    c.element("<oxel:datawidth>%s</oxel:datawidth>", c.unsignedNumber(p->datawidth));
    c.element("<oxel:datalength>%s</oxel:datalength>", c.unsignedNumber(p->datalength));
  } else if (sized) {
    c.element("<oxel:datasize>%s</oxel:datasize>", c.unsignedNumber(p->datasize));
  }
  return c.finish(out, outLength);
}

int32_t VESK_MakeCommand_GetCapability(const VESK_REQUEST_PARAM* p, char* out, void*, int32_t* outLength) {
  return makeRequest(p, "GetCapability", false, out, outLength);
}

int32_t VESK_MakeCommand_GetConfiguration(const VESK_REQUEST_PARAM* p, char* out, void*, int32_t* outLength) {
  return makeRequest(p, "GetConfiguration", false, out, outLength);
}

// The only one of the three queries that passes on the job ID.
int32_t VESK_MakeCommand_GetStatus(const VESK_REQUEST_PARAM* p, char* out, void*, int32_t* outLength) {
  return makeRequest(p, "GetStatus", true, out, outLength);
}

namespace {

// Checks every row before an element is built, so that printConfiguration() can index the tables
// directly. Paper size, paper type and borderless printing are required; the other rows may be
// missing.
int32_t checkPrintSettings(const VESK_PRINT_SETTINGS* s, const VESK_PAPERSIZE_TABLE* sizes) {
  // The limit is a row count, so a row equal to it is already out of range.
  auto above = [](uint16_t row, uint16_t limit) { return given(row) && row >= limit; };
  // The size table comes from the caller and may have rows without a name; such a row is refused
  // like a missing one.
  if (!isSet(s->papersize) || s->papersize >= sizes->rowCount || !sizes->rows[s->papersize].name) return VESK_NOTHING;
  if (!isSet(s->papertype) || s->papertype >= VESK_ROWS_PAPERTYPE || !VESK_TABLE_PAPERTYPE[s->papertype].name)
    return VESK_NOTHING;
  if (s->borderlessprint != 1 && s->borderlessprint != 2) return VESK_NOTHING;
  if (above(s->printcolormode, VESK_ROWS_PRINTCOLORMODE) || above(s->duplexprint, VESK_ROWS_DUPLEXPRINT))
    return VESK_NOTHING;
  // Both fields end up in the same printquality element, so only one of them may be set.
  if (isSet(s->printquality) && isSet(s->printquality_level)) return VESK_ERROR_VERSION;
  if (above(s->printquality, VESK_ROWS_PRINTQUALITY) || above(s->printquality_level, VESK_ROWS_PRINTQUALITY_LEVEL) ||
      above(s->inputbin, VESK_ROWS_INPUTBINID) || above(s->papergap_capm, VESK_ROWS_PAPERGAP_CAPM) ||
      above(s->loadingmediatype_capm, VESK_ROWS_LOADINGMEDIATYPE_CAPM) ||
      above(s->multitray_type, VESK_ROWS_MULTITRAY_TYPE) ||
      above(s->multitray_object_pos, VESK_ROWS_MULTITRAY_OBJECT_POS) ||
      above(s->custom_papertype, VESK_ROWS_CUSTOM_PAPERTYPE) || above(s->print_purpose, VESK_ROWS_PRINT_PURPOSE) ||
      above(s->printcolormode_intent, VESK_ROWS_PRINTCOLORMODE_INTENT) ||
      above(s->paper_orient, VESK_ROWS_PAPER_ORIENT) || above(s->rollfit, VESK_ROWS_ROLLFIT) ||
      above(s->grayscale_through_mode, VESK_ROWS_GRAYSCALE_THROUGH_MODE) ||
      above(s->rendering_resolution, VESK_ROWS_RENDERING_RESOLUTION) ||
      above(s->printscaling, VESK_ROWS_PRINTSCALING) || above(s->paper_save, VESK_ROWS_PAPER_SAVE) ||
      above(s->rotate, VESK_ROWS_ROTATE) || above(s->fit_page, VESK_ROWS_FIT_PAGE) ||
      above(s->imagecorrection, VESK_ROWS_IMAGECORRECTION) || above(s->sharpness, VESK_ROWS_SHARPNESS) ||
      above(s->borderlessextension, VESK_ROWS_BORDERLESSEXTENSION)) {
    return VESK_NOTHING;
  }
  // A spot colour filter is accepted only together with row 8 of printcolormode_intent.
  if (s->spotcolor_filter != VESK_NUM_NONE && s->printcolormode_intent != 8) return VESK_NOTHING;
  return 0;
}

// Joins the literals into one format, for example "<oxel:rollfit>%s</oxel:rollfit>", and writes it
// if the row is set. It expects a local named s and expands to a bare if, so an else must not
// follow it.
#define ROW_ELEMENT(c, field, tag, TABLE, prefix) \
  if (isSet(s->field))                           \
  c.element("<" prefix ":" tag ">%s</" prefix ":" tag ">", word(VESK_TABLE(TABLE), s->field))

// Adds the print settings in sending order. On an error the elements added so far stay in the
// Command, and the caller drops it without calling finish(). The capability text is optional
// unless an input bin is set.
int32_t printConfiguration(Command& c, const VESK_SETCONFIG_PARAM* p, const VESK_PAPERSIZE_TABLE* sizes,
                           const char* cap, uint32_t capLength) {
  const VESK_PRINT_SETTINGS* s = p->printSettings;
  if (!sizes || !sizes->rows || !sizes->rowCount || !p->jobID || !s) return VESK_ERROR_PARAMETER;
  if (s->version != 7) return VESK_ERROR_VERSION;
  int32_t r = checkPrintSettings(s, sizes);
  if (r < 0) return r;
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  c.element("<oxel:papersize>%s</oxel:papersize>", sizes->rows[s->papersize].name);
  c.element("<oxel:papertype>%s</oxel:papertype>", VESK_TABLE_PAPERTYPE[s->papertype].name);
  ROW_ELEMENT(c, custom_papertype, "custom_papertype", CUSTOM_PAPERTYPE, "oxel");
  c.element("<oxel:borderlessprint>%s</oxel:borderlessprint>", word(VESK_TABLE(BORDERLESSPRINT), s->borderlessprint));
  ROW_ELEMENT(c, printcolormode, "printcolormode", PRINTCOLORMODE, "oxel");
  ROW_ELEMENT(c, printcolormode_intent, "printcolormode_intent", PRINTCOLORMODE_INTENT, "oxel");
  if (isSet(s->duplexprint)) {
    c.element("<oxel:duplexprint>%s</oxel:duplexprint>", word(VESK_TABLE(DUPLEXPRINT), s->duplexprint));
    // Duplex rows from 3 up also carry a staple side, found two rows lower in its own table: row 3
    // gives staple row 1.
    if (s->duplexprint >= 3)
      c.element("<oxel:stapleside>%s</oxel:stapleside>",
                word(VESK_TABLE(STAPLESIDE), static_cast<uint16_t>(s->duplexprint - 2)));
  }
  if (isSet(s->printquality))
    c.element("<oxel:printquality>%s</oxel:printquality>", word(VESK_TABLE(PRINTQUALITY), s->printquality));
  else if (isSet(s->printquality_level))
    c.element("<oxel:printquality>%s</oxel:printquality>",
              word(VESK_TABLE(PRINTQUALITY_LEVEL), s->printquality_level));
  if (isSet(s->inputbin)) {
    // The field holds a bin id, and only the printer's capability text tells which input bin row
    // it stands for.
    if (!cap || !capLength) return VESK_ERROR_PARAMETER;
    int32_t bin = VESK_InputbinIdToInputbin(cap, capLength, s->inputbin) & 0xFFFF;
    // Bounds the table index at 9 and refuses ids that the capability text does not resolve to a
    // named bin.
    if (bin == VESK_ROW_NONE || bin > 9 || !VESK_TABLE_INPUTBIN[bin].name) return VESK_NOTHING;
    c.element("<oxel:inputbin>%s</oxel:inputbin>", VESK_TABLE_INPUTBIN[bin].name);
  }
  const char* gap = isSet(s->papergap_capm) ? word(VESK_TABLE(PAPERGAP_CAPM), s->papergap_capm) : nullptr;
  const char* loading =
      isSet(s->loadingmediatype_capm) ? word(VESK_TABLE(LOADINGMEDIATYPE_CAPM), s->loadingmediatype_capm) : nullptr;
  // Both values share one capm_info parent, so they have to be written in a single item when both
  // are present.
  if (gap && loading) {
    c.element2("<zun:capm_info><zun:papergap_capm>%s</zun:papergap_capm><zun:loadingmediatype_capm>%s"
               "</zun:loadingmediatype_capm></zun:capm_info>",
               gap, loading);
  } else if (gap) {
    c.element("<zun:capm_info><zun:papergap_capm>%s</zun:papergap_capm></zun:capm_info>", gap);
  } else if (loading) {
    c.element("<zun:capm_info><zun:loadingmediatype_capm>%s</zun:loadingmediatype_capm></zun:capm_info>", loading);
  }
  // The position is written only inside multitray_detail next to the type, so it is refused
  // without one.
  if (isSet(s->multitray_object_pos) && !isSet(s->multitray_type)) return VESK_ERROR_PARAMETER;
  if (isSet(s->multitray_type)) {
    const char* type = word(VESK_TABLE(MULTITRAY_TYPE), s->multitray_type);
    if (isSet(s->multitray_object_pos)) {
      c.element2("<zun:multitray_detail><zun:multitray_type>%s</zun:multitray_type><zun:multitray_object_pos >%s"
                 "</zun:multitray_object_pos></zun:multitray_detail>",
                 type, word(VESK_TABLE(MULTITRAY_OBJECT_POS), s->multitray_object_pos));
    } else {
      c.element("<zun:multitray_detail><zun:multitray_type>%s</zun:multitray_type></zun:multitray_detail>", type);
    }
  }
  ROW_ELEMENT(c, print_purpose, "print_purpose", PRINT_PURPOSE, "oxel");
  ROW_ELEMENT(c, paper_orient, "paper_orient", PAPER_ORIENT, "oxel");
  // Print area origins may be negative, so they have their own "none" value and go out signed.
  // Width and height go out unsigned, and a negative one fails the command.
  if (s->printarea_left != VESK_ORIGIN_NONE)
    c.element("<oxel:printarea_left>%s</oxel:printarea_left>", c.signedNumber(s->printarea_left));
  if (s->printarea_top != VESK_ORIGIN_NONE)
    c.element("<oxel:printarea_top>%s</oxel:printarea_top>", c.signedNumber(s->printarea_top));
  if (s->printarea_width != VESK_NUM_NONE)
    c.element("<oxel:printarea_width>%s</oxel:printarea_width>",
              c.unsignedNumber(s->printarea_width));
  if (s->printarea_height != VESK_NUM_NONE)
    c.element("<oxel:printarea_height>%s</oxel:printarea_height>",
              c.unsignedNumber(s->printarea_height));
  ROW_ELEMENT(c, rollfit, "rollfit", ROLLFIT, "oxel");
  ROW_ELEMENT(c, paper_save, "paper_save", PAPER_SAVE, "oxel");
  ROW_ELEMENT(c, grayscale_through_mode, "grayscale_through_mode", GRAYSCALE_THROUGH_MODE, "oxel");
  ROW_ELEMENT(c, rotate, "rotate", ROTATE, "oxel");
  ROW_ELEMENT(c, fit_page, "fit_page", FIT_PAGE, "oxel");
  ROW_ELEMENT(c, rendering_resolution, "rendering_resolution", RENDERING_RESOLUTION, "oxel");
  if (s->papersize_custom_width != VESK_NUM_NONE)
    c.element("<oxel:papersize_custom_width>%s</oxel:papersize_custom_width>",
              c.unsignedNumber(s->papersize_custom_width));
  if (s->papersize_custom_height != VESK_NUM_NONE)
    c.element("<oxel:papersize_custom_height>%s</oxel:papersize_custom_height>",
              c.unsignedNumber(s->papersize_custom_height));
  ROW_ELEMENT(c, imagecorrection, "imagecorrection", IMAGECORRECTION, "zun");
  ROW_ELEMENT(c, sharpness, "sharpness", SHARPNESS, "zun");
  // Only row 2 is written; other valid rows are accepted but leave the element out.
  if (s->printscaling == 2)
    c.element("<oxel:printscaling>%s</oxel:printscaling>", word(VESK_TABLE(PRINTSCALING), s->printscaling));
  // Goes out only with borderlessprint row 2; with row 1 the extension is dropped without an
  // error.
  if (isSet(s->borderlessextension) && s->borderlessprint == 2)
    c.element("<oxel:borderlessextension>%s</oxel:borderlessextension>",
              word(VESK_TABLE(BORDERLESSEXTENSION), s->borderlessextension));
  if (s->spotcolor_filter != VESK_NUM_NONE)
    c.element("<oxel:spotcolor_filter>%s</oxel:spotcolor_filter>",
              c.unsignedNumber(s->spotcolor_filter));
  // Derived from the capability text and the paper type, not from a setting of its own. Without
  // capability text the element is left out.
  if (cap && capLength && VESK_IsPapergapWideRecommended(cap, capLength, s->papertype) == 1)
    c.element("<oxel:papergap>%s</oxel:papergap>", "wide");
  return 0;
}

#undef ROW_ELEMENT

int32_t deviceConfiguration(Command& c, const VESK_SETCONFIG_PARAM* p) {
  const VESK_DEVICE_SETTINGS* d = p->deviceSettings;
  if (!p->jobID || !d) return VESK_ERROR_PARAMETER;
  if (d->version != 2) return VESK_ERROR_VERSION;
  // The four fields share one bound: rows 0 to 3 or VESK_ROW_NONE.
  for (uint16_t v : {d->selfPLIagreement, d->webservice_agreement, d->questionnaire_state, d->auto_printer_rom_update}) {
    if (given(v) && v >= 4) return VESK_NOTHING;
  }
  // One command may carry at most one of these three. Setting selfPLIagreement and
  // questionnaire_state together gives 2 and is refused, while auto_printer_rom_update is not
  // counted and may go with any of them.
  int agreements = (isSet(d->selfPLIagreement) ? 1 : 0) + (isSet(d->webservice_agreement) ? 1 : 0) +
                   (isSet(d->questionnaire_state) ? 1 : 0);
  if (agreements > 1) return VESK_ERROR_PARAMETER;
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  if (isSet(d->selfPLIagreement))
    c.element("<zun:selfPLIagreement>%s</zun:selfPLIagreement>",
              word(VESK_TABLE(SELFPLIAGREEMENT), d->selfPLIagreement));
  if (isSet(d->webservice_agreement))
    c.element("<zun:webservice_agreement>%s</zun:webservice_agreement>",
              word(VESK_TABLE(WEBSERVICE_AGREEMENT), d->webservice_agreement));
  if (isSet(d->questionnaire_state))
    c.element("<zun:questionnaire_state>%s</zun:questionnaire_state>",
              word(VESK_TABLE(QUESTIONNAIRE_STATE), d->questionnaire_state));
  if (isSet(d->auto_printer_rom_update))
    c.element("<zun:auto_printer_rom_update>%s</zun:auto_printer_rom_update>",
              word(VESK_TABLE(AUTO_PRINTER_ROM_UPDATE), d->auto_printer_rom_update));
  return 0;
}

}  // namespace

int32_t VESK_MakeCommand_SetConfiguration(const VESK_SETCONFIG_PARAM* p, const VESK_PAPERSIZE_TABLE* paperSizes,
                                          const char* capability, uint32_t capabilityLength, char* out, void*,
                                          int32_t* outLength) {
  if (!outputOk(p, out, outLength) || p->servicetype >= VESK_ROWS_SERVICETYPE) return VESK_ERROR_PARAMETER;
  Command c("SetConfiguration", p->servicetype, VESK_COMMAND_LIMIT_LONG);
  int32_t r = 0;
  // Row 0 sends print settings and row 1 device settings. Any other valid row adds no elements and
  // gives an empty param_set.
  if (p->servicetype == 0) r = printConfiguration(c, p, paperSizes, capability, capabilityLength);
  else if (p->servicetype == 1) r = deviceConfiguration(c, p);
  // Returns before finish(), so out and outLength keep their old contents.
  if (r < 0) return r;
  return c.finish(out, outLength);
}

int32_t VESK_MakeCommand_SetJobConfiguration(const VESK_SETJOB_PARAM* p, const char* capability,
                                             uint32_t capabilityLength, char* out, void*, int32_t* outLength) {
  if (!outputOk(p, out, outLength) || !p->jobID) return VESK_ERROR_PARAMETER;
  if ((given(p->mismatch_mode) && p->mismatch_mode >= VESK_ROWS_MISMATCH_MODE) ||
      (given(p->disc_guide) && p->disc_guide >= 5) || (given(p->mediadetection) && p->mediadetection >= 3)) {
    return VESK_ERROR_PARAMETER;
  }
  Command c("SetJobConfiguration", 0, VESK_COMMAND_LIMIT_LONG);
  c.element("<oxel:jobID>%s</oxel:jobID>", p->jobID);
  // A set row is sent as it is. VESK_ROW_NONE lets the capability text decide, and 0 leaves the
  // element out without asking.
  if (isSet(p->mismatch_mode)) {
    c.element("<oxel:mismatch_mode>%s</oxel:mismatch_mode>", word(VESK_TABLE(MISMATCH_MODE), p->mismatch_mode));
  } else if (p->mismatch_mode == VESK_ROW_NONE && capability && capabilityLength) {
    VESK_VALUE_LIST_REQUEST req =
        VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "mismatch_mode", VESK_LIST_MODE_VALUES, VESK_TABLE(MISMATCH_MODE));
    // Only the answer 2 adds the fixed value "none"; after any other answer the element is left
    // out.
    if (VESK_CheckCapabilityValue(capability, capabilityLength, 2, &req, 0) == 2)
      c.fixed("<oxel:mismatch_mode>none</oxel:mismatch_mode>");
  }
  c.element("<oxel:datetime>%s</oxel:datetime>", p->datetime);
  // The element name stays the same and the item name tells the guides apart, so each needs its
  // own format. Their order follows rows 2 to 4 of the table.
  static const char* const kGuides[3] = {
      "<zun:device_side_guide><zun:item name=\"disc\">%s</zun:item></zun:device_side_guide>",
      "<zun:device_side_guide><zun:item name=\"disc2\">%s</zun:item></zun:device_side_guide>",
      "<zun:device_side_guide><zun:item name=\"disc3\">%s</zun:item></zun:device_side_guide>"};
  // Row 2 picks kGuides[0], "disc", and row 4 picks kGuides[2], "disc3". Rows 0 and 1 pass the
  // check above but write nothing.
  if (p->disc_guide >= 2 && p->disc_guide <= 4)
    c.element(kGuides[p->disc_guide - 2], word(VESK_TABLE(DEVICE_SIDE_GUIDE), p->disc_guide));
  if (isSet(p->mediadetection))
    c.element("<oxel:mediadetection>%s</oxel:mediadetection>", word(VESK_TABLE(MEDIADETECTION), p->mediadetection));
  // Uses given(), so a copy count of 0 is sent rather than left out.
  if (given(p->jobcopies)) c.element("<oxel:jobcopies>%s</oxel:jobcopies>", c.signedNumber(p->jobcopies));
  return c.finish(out, outLength);
}
