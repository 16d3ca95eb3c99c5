/*
 * Checks the names derived from a template's layouts and images, and the theme readers on a
 * package written by the fixtures. The package's own fields serve as the expected values.
 */
#include "workshelf/works/template/TemplatePackage.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "workshelf/tests/fixtures/TemplateFixtures.h"
#include "workshelf/works/template/ThemeReaders.h"

using namespace orvane::workshelf;
namespace Package = TemplatePackage;

TEST(TemplatePackage, LayoutNamesAndTheirFiles) {
  TempDir dir;
  // The files are made in another order than expected, so the list must be sorted. The extension
  // matches in either case, and Cover.tvx.svg is out because its last extension is .svg.
  for (const char* name : {"Cover.tvx", "Back.TVX", "notes.txt", "Cover.tvx.svg"}) spit(dir.path() / name, "");
  EXPECT_EQ(Package::listLayouts(dir.str()), (std::vector<std::string>{"Back.TVX", "Cover.tvx"}));
  EXPECT_EQ(Package::layoutSvgName("Back.TVX"), "Back.TVX.svg");
  EXPECT_EQ(Package::displaySettingsName("A.tvx"), "A.tvx.settings.xml.default.xml");
  // The name is the last path part without its extension: the dot in folder "b.c" does not count,
  // and ".png" leaves nothing after the prefix.
  EXPECT_EQ(Package::printImageName("images/Photo01.png"), "templates_Photo01");
  EXPECT_EQ(Package::printImageName("a/b.c/d"), "templates_d");
  EXPECT_EQ(Package::printImageName(".png"), "templates_");
  EXPECT_EQ(Package::imagePathInPackage("/t/template", "images/a.png"), "/t/template/images/a.png");
  EXPECT_EQ(Package::imagePathInPackage("/t/template", "../../etc/passwd"), "");
  EXPECT_EQ(Package::imagePathInPackage("/t/template", "/etc/passwd"), "");
}

TEST(TemplatePackage, ThemeReadersOnAGeneratedPackage) {
  TempDir dir;
  const auto p = fixtures::writeTemplatePackage(dir.str(), fixtures::TemplateKind::Calendar);
  EXPECT_EQ(slurp(Package::themePath(p.folder)), p.theme);
  EXPECT_EQ(Package::listLayouts(Package::layoutFolder(p.folder)), std::vector<std::string>{"Calendar.tvx"});
  EXPECT_EQ(readThemeCategory(p.theme), "Calendar");
  EXPECT_EQ(readThemeSubCategory(p.theme), "CalendarSub");
  EXPECT_EQ(readThemeLayoutInfo(p.theme, "landscape", "A4"), "Calendar.tvx");
  // A paper format the theme lacks gives an empty layout name.
  EXPECT_EQ(readThemeLayoutInfo(p.theme, "portrait", "A4"), "");
  // The code "ja" finds the entry marked jp, and an unknown language falls back to the default
  // name.
  EXPECT_EQ(readThemeName(p.themeExInfo, "ja"), "Calendar theme (jp)");
  EXPECT_EQ(readThemeDisplayName(p.themeExInfo, "xx"), "Calendar display");
}
