/*
 * Checks reading and editing of theme, layout and SVG markup, with string constants as input. The
 * static readers take raw XML text on each call and hand back a value or fill the caller's vector,
 * so those checks share nothing but the constants. The writers work on an Xml object instead:
 * parse must come first, edits then accumulate in the held document, and dumpDocument turns the
 * result into text that is searched for exact fragments. Those fragments depend on attribute order
 * and on self-closing of empty elements, so a change in serialization breaks them too.
 */
#include "workshelf/base/TextUtil.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/calendar/CalendarSvg.h"
#include "workshelf/works/model/DiscLabelMask.h"
#include "workshelf/works/template/TemplateXml.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TempDir.h"

using namespace orvane::workshelf;

namespace {

// The rows differ in how their text converts: a trailing unit, no digits at all, a leading space,
// and a number too large for a 32-bit int.
const char* kFonts = R"(<fontDefs><DefaultFontSize>
  <size paperSize="L" paperOrientation="portrait">12pt</size>
  <size paperSize="A4" paperOrientation="portrait">pt</size>
  <size paperSize="A4" paperOrientation="landscape"> 20</size>
  <size paperSize="A5" paperOrientation="portrait">99999999999</size>
</DefaultFontSize></fontDefs>)";

// Paper size L is split over two layoutInfo blocks, landscape in one and portrait in the next,
// while A4 occurs only in the second. That split is what shows where a lookup stops.
const char* kTheme = R"(<theme>
  <layoutInfo><paperSize size="L"><paperOrientation orientation="landscape"><layoutList><layout data="first.xml"/></layoutList></paperOrientation></paperSize></layoutInfo>
  <layoutInfo><paperSize size="L"><paperOrientation orientation="portrait"><layoutList><layout data="later.xml"/></layoutList></paperOrientation></paperSize>
              <paperSize size="A4"><paperOrientation orientation="portrait"><layoutList><layout data="a4.xml"/></layoutList></paperOrientation></paperSize></layoutInfo>
  <type category="cal" subCategory="x"/>
  <printImgList><printImg data="images/Photo01.png" printData="print/Photo01.jpg"/><printImg data="b.c/d" /></printImgList>
</theme>)";

// displayName has a language entry but no default, and secret holds a default string that only a
// query reaching beyond its own item would return.
const char* kInfo = R"(<themeExInfo>
  <themeName><stringList><string default="yes">Default</string><string lang="de">Deutsch</string></stringList></themeName>
  <displayName><stringList><string lang="fr">Seul</string></stringList></displayName>
  <secret><stringList><string default="yes">Hidden</string></stringList></secret>
</themeExInfo>)";

// Every element sits in the default SVG namespace, where a plain XPath name such as g matches
// nothing. The cell group has two display sub-groups, and one text outside the inner g that edits
// must leave alone.
const char* kSvg = R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">
  <g id="g1"><g><text x="1">old</text></g><image xlink:href="images/Photo01.png"/></g>
  <image id="img2" href="plain.png"/>
  <g id="cell"><g display="x"><g><text/><text x="1">a</text><text x="2">b</text></g><use xlink:href="#old"/></g>
               <g display="x"><g><text x="1">c</text></g><text x="9">not in a g</text></g></g>
  <g id="maskdisclabel_foreground"><g><circle id="outsidediameter" r="1"/></g></g>
</svg>)";

}  // namespace

TEST(Xml, NumberReaders) {
  EXPECT_EQ(TemplateXml::getDefaultFontSize(kFonts, "L", "portrait"), 12);
  EXPECT_EQ(TemplateXml::getDefaultFontSize(kFonts, "A4", "landscape"), 20);
  EXPECT_EQ(TemplateXml::getDefaultFontSize(kFonts, "B5", "portrait"), 0);
  EXPECT_EQ(TemplateXml::getDefaultFontSize("", "L", "portrait"), 0);
  EXPECT_EQ(TemplateXml::getDefaultFontSize("<fontDefs", "L", "portrait"), 0);
  // A missing row or unparsable XML gives 0, but a row that is present with bad text throws, with
  // the exception types std::stoi uses. Callers therefore have to expect both outcomes.
  EXPECT_THROW(TemplateXml::getDefaultFontSize(kFonts, "A4", "portrait"), std::invalid_argument);
  EXPECT_THROW(TemplateXml::getDefaultFontSize(kFonts, "A5", "portrait"), std::out_of_range);

  const char* layout = R"(<WorkSettings><PageSettings><Page><PrintSettings height="7"/><PrintSettings width="300" height="9"/></Page></PageSettings></WorkSettings>)";
  // The first PrintSettings has no width, so the answer 300 comes from the second; height is on
  // both, and the first one's 7 wins.
  EXPECT_EQ(TemplateXml::getPrintSettings(layout, "width"), 300);
  EXPECT_EQ(TemplateXml::getPrintSettings(layout, "height"), 7);
  EXPECT_EQ(TemplateXml::getPrintSettings(layout, "paperwidth"), 0);
}

TEST(Xml, LayoutInfoStopsAtTheFirstLayoutInfoWithThePaperSize) {
  EXPECT_EQ(TemplateXml::getLayoutInfo(kTheme, "L", "landscape"), "first.xml");
  // The first layoutInfo already has size L, so the search ends there although it lacks portrait,
  // and later.xml is not reached.
  EXPECT_EQ(TemplateXml::getLayoutInfo(kTheme, "L", "portrait"), "");
  EXPECT_EQ(TemplateXml::getLayoutInfo(kTheme, "A4", "portrait"), "a4.xml");
  EXPECT_EQ(TemplateXml::getLayoutInfo(kTheme, "A4", ""), "a4.xml");
}

TEST(Xml, LocalizedStringNeedsTheDefaultAndPrefersTheLanguage) {
  EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, "themeName", "de"), "Deutsch");
  EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, "themeName", "ja"), "Default");
  // The requested language fr is present, yet without a default="yes" entry the result is empty.
  EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, "displayName", "fr"), "");
  EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, "nothing", "de"), "");
}

// Values are bound, never pasted into the expression: a quote cannot end the
// literal and widen what the query selects.
TEST(Xml, ValuesFromDocumentsCannotChangeAQuery) {
  // Pasted between quotes, the first value would make the condition true for any element and the
  // second would add the secret element to the result. Compared as plain names, they match
  // nothing.
  for (const char* item : {"x' or '1'='1", "themeName']|//*[name()='secret", "*"})
    EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, item, "de"), "") << item;
  // No string has this whole text as its language, so the default is returned; a pasted value
  // would have selected Deutsch.
  EXPECT_EQ(TemplateXml::getLocalizedString(kInfo, "themeName", "x' or @lang='de"), "Default");

  Xml doc;
  ASSERT_TRUE(doc.parse(kSvg));
  setGroupText(doc, "nope' or name()='g", "INJECTED", "red", "");
  std::vector<std::string> names;
  TemplateXml::tagTemplateImages(kSvg, {"x' or '1'='1"}, names);
  EXPECT_TRUE(names.empty());
  std::string out;
  doc.dumpDocument(out);
  EXPECT_EQ(out.find("INJECTED"), std::string::npos);
  // XPath 1.0 literals have no escape character, so a name with an apostrophe is put in double
  // quotes. A name with both kinds of quote fits neither form, and the whole path becomes empty.
  EXPECT_EQ(Xml::toNameXPath("a/it's"), "/*[name()='a']/*[name()=\"it's\"]");
  EXPECT_EQ(Xml::toNameXPath("a/'\""), "");
}

TEST(Xml, ParsingLoadsNoExternalEntity) {
  TempDir dir;
  spit(dir.path() / "secret.txt", "TOPSECRET");
  const std::string xml = "<!DOCTYPE themeExInfo [<!ENTITY ext SYSTEM \"file://" + dir.str("secret.txt") +
                          "\">]><themeExInfo><themeName><stringList><string default=\"yes\">&ext;x</string>"
                          "</stringList></themeName></themeExInfo>";
  EXPECT_EQ(TemplateXml::getLocalizedString(xml, "themeName", "en").find("TOPSECRET"), std::string::npos);
  Xml doc;
  // Parsing has to succeed here: the entity declaration is tolerated and merely not loaded, so the
  // dump check runs on a real document.
  ASSERT_TRUE(doc.parse(xml));
  std::string out;
  doc.dumpDocument(out);
  EXPECT_EQ(out.find("TOPSECRET"), std::string::npos);
}

TEST(Xml, IdsAttributesAndCalendarItems) {
  std::vector<std::string> ids{"stale"};
  // The old content of the vector is replaced, even for an empty document. Ids come from both a
  // elements in document order, and c, which has no id, adds no entry.
  Xml::getChildIds("<r><a><b id='1'/><c/><d id='2'/></a><a><e id='3'/></a></r>", "r//a/", ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  Xml::getChildIds("", "r/a", ids);
  EXPECT_TRUE(ids.empty());

  EXPECT_EQ(Xml::getAttributeValues(kTheme, "/theme/type", "category"), "cal");
  // The type element has no category, so the value is taken from its sibling.
  EXPECT_EQ(Xml::getAttributeValues("<t><type/><other category='sib'/></t>", "t/type", "category"), "sib");
  EXPECT_EQ(Xml::toNameXPath("/theme/type"), "/*[name()='theme']/*[name()='type']");
  EXPECT_EQ(Xml::toNameXPath(""), "");

  std::vector<std::string> objects{"kept"};
  // Unlike getChildIds, this appends: "kept" survives, and the bound query below adds one more id
  // to make four.
  Xml::getObjectIds("<r><i objectid='o1'/><i/><i objectid='o2'/></r>", "//*[name()='i']", objects);
  EXPECT_EQ(objects, (std::vector<std::string>{"kept", "o1", "o2"}));
  Xml::getObjectIds("<r><i objectid='o1' id='a'/><i objectid='o2' id='b'/></r>", "//*[@id=$id]", objects,
                    {{"id", "b"}});
  EXPECT_EQ(objects.back(), "o2");
  EXPECT_EQ(objects.size(), 4u);

  const char* layout = R"(<WorkSettings><PageSettings><Page><LayoutDefaultSettings><CalendarLayoutDefaultSettings>
    <CalendarItems basismonth="0+1"><i objectid="g1" itemtype="year"/><i objectid="" itemtype="x"/><i objectid="g2" itemtype="day01"/></CalendarItems>
    <CalendarItems><i objectid="g3" itemtype="month"/></CalendarItems>
  </CalendarLayoutDefaultSettings></LayoutDefaultSettings></Page></PageSettings></WorkSettings>)";
  std::vector<std::shared_ptr<TemplateXml::CalendarItems>> blocks;
  TemplateXml::getCalendarItems(layout, blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->basismonth, "0+1");
  // The item with an empty objectid is dropped, leaving two of three.
  EXPECT_EQ(blocks[0]->items, (std::vector<std::pair<std::string, std::string>>{{"g1", "year"}, {"g2", "day01"}}));
  EXPECT_EQ(blocks[1]->basismonth, "");

  std::vector<PrintImageEntry> prints;
  // An entry is matched by "templates_" plus its file name without folder or extension, so
  // images/Photo01.png answers to templates_Photo01. A requested name without a match adds
  // nothing.
  TemplateXml::getPrintImageList(kTheme, {"templates_Photo01", "templates_zzz"}, prints);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].name, "templates_Photo01");
  EXPECT_EQ(prints[0].printData, "print/Photo01.jpg");
}

TEST(Xml, NamespacedDocumentsAnswerThroughTheRetry) {
  const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:a="urn:a"><a:i objectid="o"/></svg>)";
  std::vector<std::string> ids;
  // The document itself does not declare nsTag1, yet the query finds a:i, so callers use this
  // prefix instead of the document's own.
  Xml::getObjectIds(svg, "//nsTag1:i", ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"o"}));
}

TEST(Xml, TagTemplateImages) {
  std::vector<std::string> names;
  EXPECT_EQ(TemplateXml::tagTemplateImages(kSvg, {}, names), kSvg);
  EXPECT_EQ(TemplateXml::tagTemplateImages("<svg", {"g1"}, names), "<svg");
  EXPECT_TRUE(names.empty());

  const std::string out = TemplateXml::tagTemplateImages(kSvg, {"g1", "img2", "none"}, names);
  // Three ids give two names: "none" matches no element and adds nothing, while img2 has only a
  // plain href and adds an empty name. Positions in names therefore do not line up with the ids
  // passed in.
  EXPECT_EQ(names, (std::vector<std::string>{"templates_Photo01", ""}));
  EXPECT_NE(out.find(R"(<image xlink:href="images/Photo01.png" enc-image-id="templates_Photo01" class="enc_image"/>)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.rfind("<?xml", 0), 0u);

  struct Case { const char* href; const char* name; };
  // The extension is cut only from the last path segment, so the dot in b.c does not count, and
  // ".png" leaves nothing after the prefix.
  for (const Case& c : {Case{"a/b.c/d", "templates_d"}, {"photo", "templates_photo"}, {".png", "templates_"}}) {
    const std::string svg = std::string(R"(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><image id="i" xlink:href=")") +
                            c.href + "\"/></svg>";
    names.clear();
    TemplateXml::tagTemplateImages(svg, {"i"}, names);
    EXPECT_EQ(names, std::vector<std::string>{c.name}) << c.href;
  }
}

TEST(Xml, WritersEditTheHeldDocument) {
  Xml none;
  // Editing without a parsed document does nothing, and the dump then overwrites the old text with
  // an empty string.
  setGroupText(none, "g1", "x", "red", "");
  std::string out = "stale";
  none.dumpDocument(out);
  EXPECT_EQ(out, "");

  Xml doc;
  ASSERT_TRUE(doc.parse(kSvg));
  setGroupText(doc, "g1", "<1 & 2>", "#f00", "Arial,Foo Sans 2");
  // The first value, colour and font go to the text at x="1", the second set to the one at x="2".
  // With the second value empty, sub-group 0 is shown and sub-group 1 hidden.
  setCellContent(doc, "cell", "1", "red", "F1", "", "blue", "F2", "tvx_svg_separator_fri");
  setDiscLabelMask(doc, "outsidediameter", "r", "42");
  doc.dumpDocument(out);
  EXPECT_NE(out.find(R"(<text x="1" fill="#f00" style="font-family:Arial,&quot;Foo Sans 2&quot;">&lt;1 &amp; 2&gt;</text>)"),
            std::string::npos)
      << out;
  // Sub-group 0 shows the single-day variant; the bare text is skipped.
  EXPECT_NE(out.find(R"(<g display="inline"><g><text/><text x="1" fill="red" style="font-family:F1">1</text><text x="2" fill="blue" style="font-family:F2"/></g>)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"(<use xlink:href="#tvx_svg_separator_fri"/>)"), std::string::npos);
  EXPECT_NE(out.find(R"(<g display="none"><g><text x="1" fill="red" style="font-family:F1">1</text></g><text x="9">not in a g</text>)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"(<circle id="outsidediameter" r="42"/>)"), std::string::npos);

  // A second value of "8" swaps the visible sub-group. The empty colour is still written, as
  // fill="".
  setCellContent(doc, "cell", "1", "", "", "8", "", "", "");
  doc.dumpDocument(out);
  EXPECT_NE(out.find(R"(<g display="none"><g><text/>)"), std::string::npos);
  EXPECT_NE(out.find(R"(<g display="inline"><g><text x="1" fill="" style="font-family:F1">1</text>)"),
            std::string::npos)
      << out;  // empty fonts keep the style that is there
}

TEST(Xml, TextHelpers) {
  struct Case { const char* in; const char* out; };
  // Of these names, only those with both a space and a digit get quotes. The list is split at
  // commas without trimming, so the space before B ends up inside the quotes, and a trailing comma
  // is lost unless it is the whole input.
  for (const Case& c : {Case{"Arial", "Arial"}, {"Foo Sans 2", "\"Foo Sans 2\""}, {"Foo Sans", "Foo Sans"},
                        {"Foo2", "Foo2"}, {"A, B 3", "A,\" B 3\""}, {",", ","}, {"", ""}, {"A,B,", "A,B"}}) {
    EXPECT_EQ(quoteFontFamilyList(c.in), c.out) << c.in;
  }
  // The replacement contains the searched text, so the scan must continue after what it inserted
  // or it would never end. An empty search string leaves the input unchanged.
  EXPECT_EQ(replaceAll("aaa", "a", "ba"), "bababa");
  EXPECT_EQ(replaceAll("w1/x/w1", "w1", "w2"), "w2/x/w2");
  EXPECT_EQ(replaceAll("abc", "", "z"), "abc");
}
