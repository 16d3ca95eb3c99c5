/*
 * Reads command line words against a table of option rows, and words the same rows as usage and
 * error texts. read() looks a "--" word up with find() and, unless the row is a flag, hands the
 * next word to value(), which splits number values at commas and has readNumber() check each part.
 * A returned string is an error text; nullopt means success. shape() and rangeText() word a row
 * for both the errors and usage(). Each Given points at its row inside the table, so the table
 * must outlive it.
 */
#include "platform/cli/Options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::cli {

namespace {

constexpr size_t kHelpColumn = 22;
constexpr size_t kUsageWidth = 100;

// Keeps a field's name on the line of its range when the usage breaks its lines.
constexpr char kTie = '\x01';

// A field without bounds is skipped, so the result is empty when no field has any. A lone field
// gives its bare range, "0..600000"; one of several is named, "T 1..3".
std::string fieldRanges(const Option& o, char gap = ' ') {
  std::string out;
  for (const Field& f : o.fields) {
    const std::string range = rangeText(f);
    if (range.empty()) continue;
    out += (out.empty() ? "" : ", ") + (o.fields.size() == 1 ? range : f.name + gap + range);
  }
  return out;
}

// The help's lines, each broken at a blank before kUsageWidth, every line after the
// first under the help's column.
std::string wrapped(const std::string& help, const std::string& indent) {
  std::string out;
  // The caller has already filled the first line up to the help's column, so counting starts there
  // and not at 0.
  size_t column = indent.size();
  for (size_t at = 0; at < help.size();) {
    if (help[at] == '\n') {
      out += "\n" + indent;
      column = indent.size();
      ++at;
      continue;
    }
    // At a blank the word is empty and the blank itself is taken further down, so the loop still
    // advances and runs of blanks inside a line are kept.
    const size_t end = std::min(help.find_first_of(" \n", at), help.size());
    const std::string word = help.substr(at, end - at);
    // At column 90 a word of 10 still fits and one of 11 moves down. A line that holds nothing yet
    // is not broken, so a word too wide for any line goes out whole.
    if (column > indent.size() && column + word.size() > kUsageWidth) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += "\n" + indent;
      column = indent.size();
    }
    out += word;
    // Ties turn into blanks only after the word was measured and placed as one piece; done
    // earlier, they would be places to break.
    std::replace(out.end() - static_cast<std::ptrdiff_t>(word.size()), out.end(), kTie, ' ');
    column += word.size();
    at = end;
    if (at < help.size() && help[at] == ' ') {
      out += ' ';
      ++column;
      ++at;
    }
  }
  return out;
}

// "a, b or c": the words of a choice as the usage and the messages list them.
std::string wordsText(const std::vector<std::string>& words) {
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) out += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  return out;
}

// "--fisheye takes T,X,Y (T 1..3)": what a bad value of the option is told.
std::string takes(const Option& o) {
  const std::string ranges = fieldRanges(o);
  return o.name + " takes " + o.shape() + (ranges.empty() ? "" : " (" + ranges + ")");
}

}  // namespace

// The rows are built by position: name, kind, help, fields, required, choices. Reordering Option's
// members means changing each of these factories.
Option Option::flag(std::string name, std::string help) {
  return {std::move(name), Kind::Flag, std::move(help), {}, 0, {}};
}

// The one field only lends shape() a name for the value; value() accepts any text for this kind.
Option Option::text(std::string name, std::string value, std::string help) {
  return {std::move(name), Kind::Text, std::move(help), {Field{std::move(value)}}, 0, {}};
}

Option Option::number(std::string name, Field field, std::string help) {
  return {std::move(name), Kind::Numbers, std::move(help), {std::move(field)}, 0, {}};
}

Option Option::numbers(std::string name, std::vector<Field> fields, std::string help, size_t required) {
  return {std::move(name), Kind::Numbers, std::move(help), std::move(fields), required, {}};
}

Option Option::list(std::string name, Field field, std::string help) {
  return {std::move(name), Kind::List, std::move(help), {std::move(field)}, 0, {}};
}

Option Option::choice(std::string name, std::string value, std::vector<std::string> words, std::string help) {
  return {std::move(name), Kind::Choice, std::move(help), {Field{std::move(value)}}, 0, std::move(words)};
}

std::string Option::shape() const {
  if (kind == Kind::List) return fields[0].name + "[," + fields[0].name + "...]";
  std::string out;
  // With C,M,Y,D,MODE and required 4, the bracket opens before the fifth field's comma:
  // "C,M,Y,D[,MODE]". A flag has no fields and gives an empty shape.
  const size_t must = required ? required : fields.size();
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k == must) out += "[";
    out += (k ? "," : "") + fields[k].name;
  }
  if (must < fields.size()) out += "]";
  return out;
}

std::string rangeText(const Field& f) {
  // The limits of long long stand for "no bound" on their side.
  if (f.min == LLONG_MIN && f.max == LLONG_MAX) return "";
  if (f.max == LLONG_MAX) return std::to_string(f.min) + " or more";
  if (f.min == LLONG_MIN) return std::to_string(f.max) + " or less";
  return std::to_string(f.min) + ".." + std::to_string(f.max);
}

std::optional<std::string> readNumber(const Field& field, std::string_view text, long long& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no leading blank or plus sign, and fails on empty or overflowing text. The
  // test of `at` against `end` refuses leftovers such as "12x". `value` may have been written even
  // when the range then refuses it.
  const auto [at, ec] = std::from_chars(begin, end, value);
  const std::string range = rangeText(field);
  if (ec == std::errc() && at == end && at != begin && value >= field.min && value <= field.max) return std::nullopt;
  return field.name + " takes " + (range.empty() ? "a whole number" : range) + ", not \"" + std::string(text) + "\"";
}

const Option* OptionTable::find(std::string_view name) const {
  for (const Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

std::optional<std::string> OptionTable::value(const Option& o, std::string_view text, Given& out) const {
  // Filled in before any check, so after an error `out` holds the refused text and perhaps some of
  // its numbers.
  out.option = &o;
  out.text = std::string(text);
  out.numbers.clear();
  if (o.kind == Kind::Choice) {
    for (const std::string& word : o.choices)
      if (word == text) return std::nullopt;
    return o.name + " takes " + wordsText(o.choices) + ", not \"" + std::string(text) + "\"";
  }
  if (o.kind != Kind::Numbers && o.kind != Kind::List) return std::nullopt;
  std::vector<std::string_view> parts;
  // Empty parts are kept: "1,,2" gives three and "" gives one, so readNumber() refuses the gap
  // instead of it being skipped.
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    parts.push_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  const bool list = o.kind == Kind::List;
  // A list needs one part and has no upper limit. Numbers with five fields and required 4 take
  // four or five parts.
  const size_t must = list ? 1 : o.required ? o.required : o.fields.size();
  if (parts.size() < must || (!list && parts.size() > o.fields.size()))
    return takes(o) + ", not \"" + std::string(text) + "\"";
  for (size_t k = 0; k < parts.size(); ++k) {
    long long v = 0;
    // A lone field is the option's own value: the message names the option alone.
    const Field& f = o.fields[list ? 0 : k];
    // Renaming the field gives "--wait takes 0..600000, not ..." where one of several fields gives
    // "--fisheye: T takes 1..3, not ...".
    const bool alone = o.fields.size() == 1 && !list;
    if (auto bad = readNumber(alone ? Field{o.name, f.min, f.max} : f, parts[k], v))
      return alone ? *bad : o.name + ": " + *bad;
    out.numbers.push_back(v);
  }
  return std::nullopt;
}

std::optional<std::string> OptionTable::read(int& i, int argc, char** argv, std::vector<Given>& given,
                                             std::vector<std::string>* operands) const {
  for (; i < argc; ++i) {
    const char* word = argv[i];
    // A lone "--", and words with a single dash such as "-5", count as operands too.
    if (std::strncmp(word, "--", 2) != 0 || word[2] == '\0') {
      if (!operands) return std::nullopt;
      operands->push_back(word);
      continue;
    }
    const Option* o = find(word);
    if (!o) return "unknown option " + std::string(word);
    Given g;
    if (o->kind == Kind::Flag) {
      g.option = o;
      given.push_back(std::move(g));
      continue;
    }
    if (i + 1 >= argc) return o->name + " needs a value " + o->shape();
    // The next word is the value whatever it looks like, even one beginning with "--". On an error
    // `i` stays at the refused value, and the options read before it remain in `given`.
    if (auto bad = value(*o, argv[++i], g)) return bad;
    given.push_back(std::move(g));
  }
  return std::nullopt;
}

std::string OptionTable::usage() const {
  std::string out;
  for (const Option& o : options_) {
    std::string head = "  " + o.name + (o.kind == Kind::Flag ? "" : " " + o.shape());
    std::string help = o.help;
    const std::string ranges = o.kind == Kind::Numbers || o.kind == Kind::List ? fieldRanges(o, kTie)
                               : o.kind == Kind::Choice                        ? wordsText(o.choices)
                                                                               : "";
    // Help that ends in a line break gets its ranges at the start of the new line, without a stray
    // blank.
    if (!ranges.empty()) help += (help.empty() || help.back() == '\n' ? "" : " ") + ("(" + ranges + ")");
    const std::string indent(kHelpColumn, ' ');
    // Heads of up to 20 characters are padded to column 22, leaving at least two blanks: "  --wait
    // MS" has 11 and gets 11 more. From 21 on, the help starts on the next line.
    head += head.size() + 1 < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : "\n" + indent;
    out += head + wrapped(help, indent) + "\n";
  }
  return out;
}

}  // namespace platform::cli
