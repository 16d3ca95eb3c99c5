#include "workshelf/works/svg/SvgPageLimits.h"

#include <cstdint>
#include <string>

namespace orvane::workshelf::svg {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The page as code units of the width libxml2 decodes it with; only ASCII
// values matter to the markup.
class Units {
 public:
  Units(std::string_view bytes, size_t width, bool bigEndian)
      : bytes_(bytes), width_(width), bigEndian_(bigEndian) {}

  size_t size() const { return bytes_.size() / width_; }
  size_t byteOffset(size_t i) const { return i * width_; }

  uint32_t at(size_t i) const {
    if (i >= size()) return kEnd;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + i * width_;
    if (width_ == 1) return p[0];
    return bigEndian_ ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
  }

  bool matches(size_t i, std::string_view ascii) const {
    for (size_t k = 0; k < ascii.size(); ++k) {
      if (at(i + k) != static_cast<unsigned char>(ascii[k])) return false;
    }
    return true;
  }

  static constexpr uint32_t kEnd = 0xFFFFFFFF;

 private:
  std::string_view bytes_;
  size_t width_;
  bool bigEndian_;
};

bool isWhite(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isQuote(uint32_t c) { return c == '"' || c == '\''; }
// What ends a name inside a tag; no XML name holds one of these.
bool endsName(uint32_t c) {
  return isWhite(c) || isQuote(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == Units::kEnd;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The markup scan. Every position is visited a bounded number of times.
class MarkupScan {
 public:
  explicit MarkupScan(const Units& units) : u_(units) {}

  // The unit index where the scan had to stop, or kNotFound when the page was
  // read to its end; line() is then the line of that place.
  size_t run(size_t from) {
    size_t i = from;
    while (i < u_.size()) {
      if (u_.at(i) != '<') {
        if (u_.at(i) == '\n') ++line_;
        ++i;
        continue;
      }
      const size_t open = i;
      const int openLine = line_;
      if (u_.matches(i, "<!--")) {
        i = skipPast(i + 4, "-->");
      } else if (u_.matches(i, "<![CDATA[")) {
        i = skipPast(i + 9, "]]>");
      } else if (u_.matches(i, "<?")) {
        i = skipPast(i + 2, "?>");
      } else if (u_.matches(i, "<!")) {
        i = kNotFound;  // a document type; the check refuses one anyway
      } else if (u_.matches(i, "</")) {
        i = skipPast(i + 2, ">");
      } else {
        i = startTag(i + 1);
      }
      if (i == kNotFound) {
        line_ = openLine;
        return open;
      }
    }
    return kNotFound;
  }

  int line() const { return line_; }

 private:
  void skipWhite(size_t& i) {
    while (isWhite(u_.at(i))) {
      if (u_.at(i) == '\n') ++line_;
      ++i;
    }
  }

  size_t skipPast(size_t i, std::string_view end) {
    for (; i < u_.size(); ++i) {
      if (u_.matches(i, end)) return i + end.size();
      if (u_.at(i) == '\n') ++line_;
    }
    return kNotFound;
  }

  // From after "<": the name, then attributes written as XML requires them,
  // each counted. kNotFound for anything else or one attribute too many.
  size_t startTag(size_t i) {
    const size_t name = i;
    while (!endsName(u_.at(i))) ++i;
    if (i == name) return kNotFound;
    int attributes = 0;
    for (;;) {
      skipWhite(i);
      const uint32_t c = u_.at(i);
      if (c == '>') return i + 1;
      if (c == '/') return u_.at(i + 1) == '>' ? i + 2 : kNotFound;
      const size_t attribute = i;
      while (!endsName(u_.at(i))) ++i;
      if (i == attribute) return kNotFound;
      skipWhite(i);
      if (u_.at(i) != '=') return kNotFound;
      ++i;
      skipWhite(i);
      const uint32_t quote = u_.at(i);
      if (!isQuote(quote)) return kNotFound;
      for (++i; u_.at(i) != quote; ++i) {
        if (u_.at(i) == Units::kEnd) return kNotFound;
        if (u_.at(i) == '\n') ++line_;
      }
      ++i;
      if (++attributes > kSvgMaxAttributesPerElement) return kNotFound;
    }
  }

  const Units& u_;
  int line_ = 1;
};

struct Decoding {
  bool readable = true;
  size_t width = 1;
  bool bigEndian = false;
  size_t firstUnit = 0;  // after a byte order mark
};

// libxml2's guess from the first bytes. Four-byte units and EBCDIC are left
// unread: no page is written in them, and this scan cannot follow them.
Decoding detectDecoding(std::string_view bytes) {
  auto byte = [&](size_t i) -> uint32_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100;
  };
  const uint32_t first4 = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (bytes.size() >= 4) {
    for (uint32_t wide : {0x0000003Cu, 0x3C000000u, 0x00003C00u, 0x003C0000u, 0x4C6FA794u}) {
      if (first4 == wide) return {false, 1, false, 0};
    }
    if (first4 == 0x003C003Fu) return {true, 2, true, 0};
    if (first4 == 0x3C003F00u) return {true, 2, false, 0};
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return {true, 1, false, 3};
  if (byte(0) == 0xFE && byte(1) == 0xFF) return {true, 2, true, 1};
  if (byte(0) == 0xFF && byte(1) == 0xFE) return {true, 2, false, 1};
  return {true, 1, false, 0};
}

// A declared encoding makes libxml2 decode the rest with it. Only those that
// keep every ASCII character as the scan saw it are let through: a stateful or
// seven-bit one, or one whose second bytes can be "]" or a quote, could hide
// markup from the scan.
bool keepsAscii(const std::string& name, const Decoding& decoding) {
  if (decoding.width == 2) {
    return name == "utf-16" || name == "utf16" || name == (decoding.bigEndian ? "utf-16be" : "utf-16le");
  }
  if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" || name == "latin-9") return true;
  // "latin" alone also starts the seven-bit Greek sets.
  if (name.starts_with("latin")) return name.size() > 5 && name[5] >= '0' && name[5] <= '9';
  for (std::string_view family : {"iso-8859-", "iso8859-", "iso_8859-", "windows-125", "cp125", "euc"}) {
    if (name.starts_with(family)) return true;
  }
  return false;
}

// The encoding named in an XML declaration at `i`, in small letters; "" when
// there is none.
std::string declaredEncoding(const Units& u, size_t i) {
  if (!u.matches(i, "<?xml") || !isWhite(u.at(i + 5))) return "";
  for (i += 5; i < u.size() && !u.matches(i, "?>"); ++i) {
    if (!u.matches(i, "encoding")) continue;
    size_t j = i + 8;
    while (isWhite(u.at(j))) ++j;
    if (u.at(j) != '=') return "";
    ++j;
    while (isWhite(u.at(j))) ++j;
    const uint32_t quote = u.at(j);
    if (!isQuote(quote)) return "";
    std::string name;
    for (++j; u.at(j) != quote && u.at(j) != Units::kEnd && name.size() < 64; ++j) {
      const uint32_t c = u.at(j);
      name.push_back(c < 0x80 ? lowerAscii(static_cast<char>(c)) : '?');
    }
    return name;
  }
  return "";
}

}  // namespace

SvgPageScan scanSvgPage(std::string_view page) {
  const Decoding decoding = detectDecoding(page);
  if (!decoding.readable) return {0, false, 1};
  const Units units(page, decoding.width, decoding.bigEndian);
  const std::string encoding = declaredEncoding(units, decoding.firstUnit);
  if (!encoding.empty() && !keepsAscii(encoding, decoding)) return {0, false, 1};
  MarkupScan scan(units);
  const size_t stop = scan.run(decoding.firstUnit);
  if (stop == kNotFound) return {page.size(), true, -1};
  return {units.byteOffset(stop), false, scan.line()};
}

}  // namespace orvane::workshelf::svg
