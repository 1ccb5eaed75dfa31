// The page API's global is named by the application's settings: the window
// is built with that name, the framework's services' page scripts refer to
// it, and a name that is no script identifier builds no window.

#include <string>

#include "shellkit/services/opener.h"
#include "tests/framework/framework_fixture.h"

namespace shellkit::testing {
namespace {

void add_opener(AppBuilder& builder) {
  builder.add_service(std::make_unique<services::Opener>(services::LinkScript::on));
}

TEST_F(FrameworkTest, TheSettingsNameReachesEveryScript) {
  start(add_opener);
  ASSERT_EQ(status, 0) << errors.str();
  const auto& blueprint = driver->window("main")->blueprint;
  EXPECT_EQ(blueprint.page_api_name, "__FIXTURE_IPC");
  std::string scripts;
  for (const auto& script : blueprint.document_start_scripts) {
    scripts += script;
  }
  EXPECT_NE(scripts.find("window['__FIXTURE_IPC']"), std::string::npos);
  EXPECT_EQ(scripts.find("@PAGE_API@"), std::string::npos);
}

TEST_F(FrameworkTest, ANameThatIsNoIdentifierBuildsNoWindow) {
  for (const std::string name : {"", "1st", "a'b", "a b", "x;alert(1)//", "\xc3\xa9t\xc3\xa9"}) {
    app.reset();
    errors.str("");
    start(add_opener, [&](Settings& settings) { settings.page_api_name = name; });
    EXPECT_EQ(status, 1) << name;
    EXPECT_NE(errors.str().find("invalid page API name: " + name), std::string::npos) << errors.str();
    EXPECT_EQ(driver->window("main"), nullptr) << name;
  }
}

}  // namespace
}  // namespace shellkit::testing
