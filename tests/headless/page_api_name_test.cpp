// The page API's global is named by the application's settings: the window
// is built with that name, every page script of the framework's services
// refers to it, and a name that is no script identifier builds no window.

#include <string>

#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

class PageApiNameTest : public ShellTest {};

TEST_F(PageApiNameTest, TheProductsPagesKeepTheirGlobal) {
  start();
  ASSERT_EQ(status, 0) << errors.str();
  const auto& blueprint = driver->window("main")->blueprint;
  EXPECT_EQ(blueprint.page_api_name, "__QV_DESKTOP_IPC");
  bool opener_script = false;
  for (const auto& script : blueprint.document_start_scripts) {
    EXPECT_EQ(script.find("@PAGE_API@"), std::string::npos) << script;
    opener_script = opener_script || script.find("window['__QV_DESKTOP_IPC']") != std::string::npos;
  }
  EXPECT_TRUE(opener_script);
}

TEST_F(PageApiNameTest, AnotherApplicationsNameReachesEveryScript) {
  start({}, [](shellkit::Settings& settings) { settings.page_api_name = "__LANTERN_IPC"; });
  ASSERT_EQ(status, 0) << errors.str();
  const auto& blueprint = driver->window("main")->blueprint;
  EXPECT_EQ(blueprint.page_api_name, "__LANTERN_IPC");
  std::string scripts;
  for (const auto& script : blueprint.document_start_scripts) {
    scripts += script;
  }
  EXPECT_NE(scripts.find("window['__LANTERN_IPC']"), std::string::npos);
  EXPECT_EQ(scripts.find("__QV_DESKTOP_IPC"), std::string::npos);
  EXPECT_EQ(scripts.find("@PAGE_API@"), std::string::npos);
}

TEST_F(PageApiNameTest, ANameThatIsNoIdentifierBuildsNoWindow) {
  for (const std::string name : {"", "1st", "a'b", "a b", "x;alert(1)//", "\xc3\xa9t\xc3\xa9"}) {
    app.reset();
    errors.str("");
    start({}, [&](shellkit::Settings& settings) { settings.page_api_name = name; });
    EXPECT_EQ(status, 1) << name;
    EXPECT_NE(errors.str().find("invalid page API name: " + name), std::string::npos) << errors.str();
    EXPECT_EQ(driver->window("main"), nullptr) << name;
  }
}

}  // namespace
}  // namespace kestrune::testing
