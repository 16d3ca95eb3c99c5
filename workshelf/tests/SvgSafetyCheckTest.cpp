/*
 * Runs a checker over small SVG pages and compares the code it returns, and in places the line it
 * reports. Most pages are a short body set between a shared start tag and its end, kept in tables
 * with the expected code; zero means the page passes. The tables pair refused pages with similar
 * ones that must still pass, so a change to a rule has to satisfy both sides. Further tests cover
 * files on disk, limits on page size and attribute count, and the text helpers behind the address
 * rules.
 */
#include "workshelf/works/svg/SvgSafetyCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "workshelf/works/svg/SvgPageLimits.h"
#include "workshelf/works/svg/SvgUrlRules.h"

using namespace orvane::workshelf::svg;

namespace {

const std::string kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";

struct Case {
  const char* name;
  std::string body;  // between the svg start tag (line 1) and its end
  int code;
  int line;  // -1: not checked
};

SvgCheckResult check(const std::string& text) {
  SvgCheckResult r;
  // The verdict is read from the result object, so the call's return value is not needed here.
  checkSvgMemory(text.data(), text.size(), r);
  return r;
}

std::string page(const std::string& body) { return kHead + body + "\n</svg>\n"; }

// One rect with `n` attributes.
std::string manyAttributes(int n) {
  std::string rect = "<rect";
  // Numbered names keep the attributes distinct. A repeated name would make the page malformed,
  // and it would then fail for that reason instead of the limit.
  for (int i = 0; i < n; ++i) rect += " a" + std::to_string(i) + "=''";
  return rect + "/>";
}

// The page in UTF-16 with its byte order mark, little-endian.
std::string utf16(const std::string& ascii) {
  // Works for ASCII alone: each character becomes its own byte followed by a zero high byte.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

}  // namespace

TEST(SvgSafetyCheck, CorpusOfPagesAndTheirCodes) {
  // Some rows differ in one detail. A reference to an .svg file is refused while images/a.PNG
  // passes, so suffixes are compared without regard to case. The word myurl( is not a url(
  // reference, so its .bmp address goes unchecked, while the same address in a real url( is
  // refused. A schema location fails once one of its tokens has a scheme. An event attribute
  // counts in a foreign namespace too.
  const Case cases[] = {
      {"plain page", "<rect width='1' height='1'/>", 0, -1},
      {"script element", "<g/>\n<script>x()</script>", kSvgScriptElement, 3},
      {"webview element", "<webview/>", kSvgEmbeddingElement, 2},
      {"onload attribute", "<rect onload='x()'/>", kSvgEventAttribute, 2},
      {"event attribute in another namespace", "<rect xmlns:e='urn:e' e:onclick='x()'/>", kSvgEventAttribute, -1},
      {"javascript href", "<a href='javascript:x'/>", kSvgScriptUrl, -1},
      {"fragment href", "<use xlink:href='#g1'/>", 0, -1},
      {"raster data href", "<image xlink:href='data:image/png;base64,AAAA'/>", 0, -1},
      {"image path in capitals", "<image xlink:href='images/a.PNG'/>", 0, -1},
      {"svg file reference", "<image xlink:href='images/a.svg'/>", kSvgNotAnImage, -1},
      {"blank href", "<image xlink:href=' '/>", 0, -1},
      {"other site", "<image xlink:href='https://example.com/a.png'/>", kSvgForeignScheme, -1},
      {"style fragments", "<rect style='fill:url(#a);stroke:url(#b)'/>", 0, -1},
      {"style with bitmap file", "<rect style='fill:url(#a);stroke:url(img/x.bmp)'/>", kSvgNotAnImage, -1},
      {"empty url", "<rect style='fill:url()'/>", 0, -1},
      {"spaced quoted url", "<rect style=\"fill: url ( 'img/a.png' )\"/>", 0, -1},
      {"url inside a word", "<rect fill='myurl(img/x.bmp)'/>", 0, -1},
      {"schema location with scheme", "<g xsi:schemaLocation='a.xsd http://x/b.xsd'/>", kSvgSchemaLocation, -1},
      {"schema location of files", "<g xsi:schemaLocation='a.xsd b.xsd'/>", 0, -1},
      {"script url in style text", "<style>\n.a{fill:url(javascript:x)}</style>", kSvgScriptUrl, 2},
      {"script url in a later text", "<style>.a{}\n\n.b{fill:url( javascript:x)}</style>", kSvgScriptUrl, 2},
      {"unterminated element", "<rect", kSvgReaderError, -1},
  };
  for (const Case& c : cases) {
    const SvgCheckResult r = check(kHead + c.body + "\n</svg>\n");
    EXPECT_EQ(r.code, c.code) << c.name;
    if (c.line != -1) {
      EXPECT_EQ(r.line, c.line) << c.name;
    }
    if (c.code != 0) {
      // A refusal carries a real line number even where the row does not fix which one.
      EXPECT_GT(r.line, 0) << c.name;
    }
  }
}

// Pages that the rules as first written let through.
TEST(SvgSafetyCheck, ClosesTheKnownBypasses) {
  // An animation aimed at href is refused whatever its value, even for the fragment #a, which an
  // ordinary link may use. The page with both foreignObject and script gets the embedding code,
  // because the outer element is met first. The tab written as a character reference is ignored
  // when the scheme is read, so the address counts as a script one. A relative style sheet is
  // refused as well, since an import is held to the rule for images.
  const Case cases[] = {
      {"script in no namespace", "", kSvgScriptElement, -1},  // replaced below
      {"xhtml script in foreignObject",
       "<foreignObject><div xmlns='http://www.w3.org/1999/xhtml'><script>x()</script></div></foreignObject>",
       kSvgEmbeddingElement, -1},
      {"xhtml img onerror", "<h:img xmlns:h='http://www.w3.org/1999/xhtml' src='x' onerror='x()'/>",
       kSvgEventAttribute, -1},
      {"iframe", "<h:iframe xmlns:h='http://www.w3.org/1999/xhtml' src='https://x'/>", kSvgEmbeddingElement, -1},
      {"set href to script", "<a><set attributeName='href' to='javascript:x()'/></a>", kSvgScriptUrl, -1},
      {"set xlink href", "<a><set attributeName='xlink:href' to='#a'/></a>", kSvgScriptUrl, -1},
      {"animate an event handler", "<a><animate attributeName='onclick' values='x()'/></a>", kSvgEventAttribute, -1},
      {"animate values with script", "<a><animate attributeName='fill' values='red;javascript:x'/></a>",
       kSvgScriptUrl, -1},
      {"html data url", "<image xlink:href='data:text/html;base64,AAAA'/>", kSvgForeignScheme, -1},
      {"svg data url", "<image xlink:href='data:image/svg+xml;base64,AAAA'/>", kSvgForeignScheme, -1},
      {"event attribute in capitals", "<rect ONLOAD='x()'/>", kSvgEventAttribute, -1},
      {"script url in capitals", "<a href='JavaScript:x'/>", kSvgScriptUrl, -1},
      {"script url split by a tab", "<a href='java&#9;script:x//a.png'/>", kSvgScriptUrl, -1},
      {"address without scheme", "<image xlink:href='//example.com/a.png'/>", kSvgForeignScheme, -1},
      {"import of a style sheet", "<style>@import \"https://x/a.css\";</style>", kSvgForeignScheme, -1},
      {"import of a relative sheet", "<style>@import 'a.css';</style>", kSvgNotAnImage, -1},
  };
  for (const Case& c : cases) {
    // An empty body marks the first row, whose page needs an svg element without any namespace and
    // so cannot use the shared start tag.
    const std::string page = c.body.empty() ? "<svg><script>x()</script></svg>" : kHead + c.body + "\n</svg>\n";
    EXPECT_EQ(check(page).code, c.code) << c.name;
  }
}

TEST(SvgSafetyCheck, RefusesDocumentTypesAndStyleSheetInstructions) {
  const std::string entities =
      "<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY a 'javascript:x'>]>\n" + kHead + "<a href='&a;'/></svg>";
  // A document type is refused as such, with the reader's code, so the entity's script address
  // never leads to the script code.
  EXPECT_EQ(check(entities).code, kSvgReaderError);
  const std::string external = "<!DOCTYPE svg SYSTEM 'http://example.com/x.dtd'>\n" + kHead + "</svg>";
  EXPECT_EQ(check(external).code, kSvgReaderError);
  const std::string sheet = "<?xml-stylesheet href='https://example.com/a.css'?>\n" + kHead + "</svg>";
  // The address in a style sheet instruction is judged although it stands before the root element.
  EXPECT_EQ(check(sheet).code, kSvgForeignScheme);
}

TEST(SvgSafetyCheck, FilesMissingAndPresent) {
  TempDir dir;
  SvgCheckResult r;
  EXPECT_FALSE(checkSvgFile(dir.str("missing.svg"), r));
  EXPECT_EQ(r.code, kSvgCannotOpen);
  // No line was read, so the line is -1.
  EXPECT_EQ(r.line, -1);
  spit(dir.path() / "ok.svg", kHead + "<rect/></svg>");
  // The result object is reused on purpose: the code left by the missing file has to be reset to
  // 0.
  EXPECT_TRUE(checkSvgFile(dir.str("ok.svg"), r));
  EXPECT_EQ(r.code, 0);
  spit(dir.path() / "bad.svg", kHead + "\n\n<rect onclick='x'/></svg>");
  EXPECT_FALSE(checkSvgFile(dir.str("bad.svg"), r));
  EXPECT_EQ(r.code, kSvgEventAttribute);
  EXPECT_EQ(r.line, 4);
  spit(dir.path() / "empty.svg", "");
  EXPECT_FALSE(checkSvgFile(dir.str("empty.svg"), r));
  EXPECT_EQ(r.code, kSvgReaderError);
  // A folder is no page file.
  EXPECT_FALSE(checkSvgFile(dir.str(""), r));
  EXPECT_EQ(r.code, kSvgCannotOpen);
  // Refused by its size, without reading it.
  std::filesystem::resize_file(dir.path() / "ok.svg", kSvgMaxPageBytes + 1);
  EXPECT_FALSE(checkSvgFile(dir.str("ok.svg"), r));
  EXPECT_EQ(r.code, kSvgReaderError);
}

TEST(SvgUrlRules, SchemesAndSuffixes) {
  // Blanks before the scheme and before the colon are tolerated.
  EXPECT_TRUE(hasUriScheme("  a+b-c.d :x"));
  // A scheme must begin with a letter; in the next line the slash before the colon makes the text
  // a path.
  EXPECT_FALSE(hasUriScheme("1a:x"));
  EXPECT_FALSE(hasUriScheme("a/b:c"));
  EXPECT_TRUE(anyTokenHasUriScheme("a.xsd  b.xsd http://x"));
  EXPECT_FALSE(anyTokenHasUriScheme("a.xsd b.xsd"));
  EXPECT_TRUE(endsWithNoCase("a.JPEG", ".jpeg"));
  // The text is shorter than the suffix, which must give false and not a comparison before its
  // start.
  EXPECT_FALSE(endsWithNoCase("g", ".gif"));
  // Quotes and escapes inside url( references.
  EXPECT_EQ(checkUrlReferences("fill:url(\"a\\\".png\")"), 0);
  // A string left open at the end of the text is still judged by what it holds.
  EXPECT_EQ(checkUrlReferences("fill:url('x.bmp"), kSvgNotAnImage);
  EXPECT_EQ(checkUrlReferences("a:url(a.png) b:url(data:image/gif;base64,R0)"), 0);
}

// Hostile pages, each with the code it must get; the rows that pass show what
// the mends must not refuse.
TEST(SvgSafetyCheck, HostilePagesAndTheirCodes) {
  const struct {
    const char* name;
    // The text pieces of a style are joined before scanning, so u and rl( around a child element
    // form url(. White space between children has to be kept: without it, a and url( would merge
    // into aurl(, which is no reference, like myurl( in the first table. The same words in a text
    // element pass because CSS does not read them.
    std::string page;
    // The attribute limit is inclusive, so one row sits exactly on it and the next is one above.
    // The Latin-1 page holds a byte that is not valid UTF-8 on its own, and passes because the
    // declared encoding is honoured. The UTF-7 page and the one in four-byte units get the
    // reader's code. When two reasons apply, the earlier one in the page wins: the script element
    // before the oversized one decides.
    int code;
  } cases[] = {
      // CSS written in the forms a scan of the raw letters does not know.
      {"url in capitals", page("<style>.a{fill:URL(https://x/a.png)}</style>"), kSvgForeignScheme},
      {"escaped letter of url", page("<style>.a{fill:u\\72l(https://x/a.png)}</style>"), kSvgForeignScheme},
      {"escaped scheme in the address", page("<rect style=\"fill:url('\\68ttps://x/a.png')\"/>"), kSvgForeignScheme},
      {"escaped tab in the scheme", page("<rect style=\"fill:url('ht\\9 tps://x/a.png')\"/>"), kSvgForeignScheme},
      {"escaped script url", page("<rect fill='url(java\\73 cript:x.png)'/>"), kSvgScriptUrl},
      {"image-set", page("<style>.a{fill:image-set(\"https://x/a.png\" 1x)}</style>"), kSvgForeignScheme},
      {"prefixed image-set", page("<rect style=\"fill:-webkit-image-set('//x/a.png' 1x)\"/>"), kSvgForeignScheme},
      {"image inside cross-fade", page("<rect style=\"fill:cross-fade(image('a.svg'),red)\"/>"), kSvgNotAnImage},
      {"src", page("<rect style=\"fill:SRC('https://x/a.png')\"/>"), kSvgForeignScheme},
      {"address from a variable", page("<style>.a{--u:'https://x/a.png';fill:image-set(var(--u) 1x)}</style>"),
       kSvgNotAnImage},
      {"url not well-formed", page("<rect style='fill:url(a b.png)'/>"), kSvgNotAnImage},
      {"import after a comment", page("<style>@import/**/\"https://x/a.css\";</style>"), kSvgForeignScheme},
      {"escaped import", page("<style>@\\69mport 'https://x/a.css';</style>"), kSvgForeignScheme},
      {"import of URL(", page("<style>@IMPORT URL(https://x/a.css);</style>"), kSvgForeignScheme},
      {"comment marks inside a string", page("<rect style=\"fill:url('a/*.png');stroke:URL(//x/a.png) /**/\"/>"),
       kSvgForeignScheme},
      {"xml comment inside the word", page("<style>.a{fill:u<!--x-->rl(https://x/a.png)}</style>"),
       kSvgForeignScheme},
      {"child element inside the word", page("<style>.a{fill:u<g/>rl(https://x/a.png)}</style>"), kSvgForeignScheme},
      {"white space between two children", page("<style>.a{fill:a<g/> <g/>url(https://x/a.png)}</style>"),
       kSvgForeignScheme},
      {"text of a child of a style", page("<style><g>url(https://x/a.png)</g></style>"), kSvgForeignScheme},
      {"style element in capitals", page("<STYLE>.a{fill:url(https://x/a.png)}</STYLE>"), kSvgForeignScheme},
      {"style attribute in capitals", page("<rect STYLE='fill:url(https://x/a.png)'/>"), kSvgForeignScheme},
      {"href in capitals", page("<a HREF='javascript:x'/>"), kSvgScriptUrl},
      {"animation to a url", page("<rect><set attributeName='fill' to='url(https://x/a.png)'/></rect>"),
       kSvgForeignScheme},
      {"scheme split by a tab in a link", page("<image href='ht&#9;tps://x/a.png'/>"), kSvgForeignScheme},
      // What CSS does not fetch passes.
      {"text that mentions url(", page("<text>see url(https://x/a.png)</text>"), kSvgPass},
      {"text beside a style", page("<style>.a{fill:#fff}</style><text>url(x.bmp) @import 'y'</text>"), kSvgPass},
      {"type inside image-set", page("<rect style=\"fill:image-set('a.png' type('image/png') 1x)\"/>"), kSvgPass},
      {"element of a fragment", page("<rect style='fill:element(#a)'/>"), kSvgPass},
      {"escaped quote in a font name", page("<style>.a{font-family:'A\\\"b';fill:url(#g)}</style>"), kSvgPass},
      // Pages that would hold the parser for seconds, or hide markup from the
      // scan that finds them.
      {"element at the attribute limit", page(manyAttributes(kSvgMaxAttributesPerElement)), kSvgPass},
      {"element over the attribute limit", page(manyAttributes(kSvgMaxAttributesPerElement + 1)), kSvgReaderError},
      {"eighty thousand attributes", page(manyAttributes(80000)), kSvgReaderError},
      {"utf-16 page", utf16(page("<rect style='fill:url(#a)'/>")), kSvgPass},
      {"utf-16 page with a script", utf16(page("<script/>")), kSvgScriptElement},
      {"utf-16 page over the attribute limit", utf16(page(manyAttributes(300))), kSvgReaderError},
      {"latin-1 page", "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + page("<text>\xE9</text>"), kSvgPass},
      {"seven-bit encoding", "<?xml version='1.0' encoding='UTF-7'?>\n" + page("+ADw-script/+AD4-"),
       kSvgReaderError},
      {"four-byte units", std::string("\0\0\0<", 4), kSvgReaderError},
      {"page over the size limit", page("<text>" + std::string(kSvgMaxPageBytes, 'x') + "</text>"),
       kSvgReaderError},
      // A failure before the refused part keeps its own code.
      {"script before a huge element", page("<script/>" + manyAttributes(300)), kSvgScriptElement},
  };
  for (const auto& c : cases) {
    const SvgCheckResult r = check(c.page);
    // Only the code is compared; the next test covers the line of a refused element.
    EXPECT_EQ(r.code, c.code) << c.name;
  }
}

TEST(SvgSafetyCheck, RefusedElementIsReportedAtItsLine) {
  const SvgCheckResult r = check(page("<g/>\n\n" + manyAttributes(1000)));
  EXPECT_EQ(r.code, kSvgReaderError);
  EXPECT_EQ(r.line, 4);
}
