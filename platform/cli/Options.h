#pragma once
// A tool's options declared once, as a table: the parsing, the usage lines and
// the texts of a bad argument all come from the same rows, so a range written
// in the usage is the range the tool holds its callers to.
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cli {

// One whole number of a value and the range it must lie in.
struct Field {
  std::string name;  // as the usage writes it: "N", "X", "MS"
  long long min = LLONG_MIN, max = LLONG_MAX;
};

enum class Kind {
  Flag,     // no value
  Text,     // any text: a path, a name
  Choice,   // one of the words of the row
  Numbers,  // whole numbers joined by commas, one per field
  List,     // one or more whole numbers joined by commas, each in the range of the one field
};

struct Option {
  std::string name;  // "--wait"
  Kind kind = Kind::Flag;
  std::string help;
  std::vector<Field> fields;  // Numbers: the fields in order; Text: one, naming the value
  size_t required = 0;        // Numbers: the leading fields that must be given; 0 for all
  std::vector<std::string> choices;  // Choice: the words it takes

  static Option flag(std::string name, std::string help);
  static Option text(std::string name, std::string value, std::string help);
  static Option number(std::string name, Field field, std::string help);
  static Option numbers(std::string name, std::vector<Field> fields, std::string help, size_t required = 0);
  static Option list(std::string name, Field field, std::string help);
  static Option choice(std::string name, std::string value, std::vector<std::string> words, std::string help);
  // The value's shape for the usage and the messages: "N", "X,Y,R", "C,M,Y,D[,MODE]",
  // "N[,N...]".
  std::string shape() const;
};

// One option as the command line gave it.
struct Given {
  const Option* option = nullptr;
  std::string text;                 // the value as given, empty for a flag
  std::vector<long long> numbers;   // Numbers, List: the numbers given, in order

  bool is(std::string_view name) const { return option && option->name == name; }
  long long number(size_t k = 0) const { return numbers.at(k); }
};

// The number `text` holds for `field`, or why it holds none ("LEVEL takes 1..3, not 9").
std::optional<std::string> readNumber(const Field& field, std::string_view text, long long& value);

class OptionTable {
 public:
  explicit OptionTable(std::vector<Option> options) : options_(std::move(options)) {}

  const Option* find(std::string_view name) const;

  // Reads options from argv[i] on, in order, into `given`; a word that does not begin
  // with "--" is an operand: into `operands` when there is room for them, or the end of
  // the options (i then names it). Answers the usage error's text, or nothing.
  std::optional<std::string> read(int& i, int argc, char** argv, std::vector<Given>& given,
                                  std::vector<std::string>* operands = nullptr) const;

  // One option's value checked against its row, as read() does.
  std::optional<std::string> value(const Option& option, std::string_view text, Given& out) const;

  // The usage lines of the options: "  --wait MS          how long ... (0..600000)".
  std::string usage() const;

  const std::vector<Option>& options() const { return options_; }

 private:
  std::vector<Option> options_;
};

// "1..10", "-300..300", "0 or more": the range of a field as the usage words it; empty
// for a field that takes any number.
std::string rangeText(const Field& field);

}  // namespace platform::cli
