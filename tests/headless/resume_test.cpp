// After the machine wakes or the network comes back: a window whose web
// process does not answer is reloaded, a responsive one is left alone, and
// the offline page retries at once. Virtual time.

#include "tests/headless/shell_fixture.h"

#include <chrono>

#include "src/offline/page.h"
#include "src/offline/resume.h"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;

constexpr char app_url[] = "https://kestrune.com/dashboard";

class ResumeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_EQ(status, 0) << errors.str();
    load("main", app_url);
    make_ready("main");
  }
};

TEST_F(ResumeTest, AStuckPageIsReloadedAndAResponsiveOneLeftAlone) {
  struct Case {
    const char* name;
    bool responsive;
    int reloads;
  };
  for (const Case c : {Case{"responsive", true, 0}, Case{"stuck", false, 1}}) {
    SCOPED_TRACE(c.name);
    auto* main = driver->window("main");
    main->responsive = c.responsive;
    const int before = main->reloads;
    driver->resume();
    backend->drain();
    backend->advance(offline::responsive_wait - 1ms);
    EXPECT_EQ(main->reloads, before);  // the engine is given its time
    backend->advance(1ms);
    EXPECT_EQ(main->reloads, before + c.reloads);
    EXPECT_EQ(main->url, app_url);
    main->responsive = true;
  }
}

TEST_F(ResumeTest, TheOfflinePageRetriesAtOnce) {
  // The next document never gets ready: the offline page replaces it.
  load("main", app_url);
  backend->advance(8s);
  auto* main = driver->window("main");
  ASSERT_EQ(main->url, offline::offline_page_url(UiLanguage::en, app_url));
  driver->resume();
  backend->drain();
  EXPECT_EQ(main->url, app_url);
  EXPECT_EQ(main->history.back(), app_url);
}

TEST_F(ResumeTest, AWindowThatGoesWhileAskedIsLeftAlone) {
  ASSERT_TRUE(open_site());
  driver->window("torn-b")->responsive = false;
  driver->resume();
  backend->drain();
  ASSERT_TRUE(app->get_window("torn-b")->request_close());
  backend->drain();
  backend->advance(offline::responsive_wait);
  EXPECT_EQ(driver->window("torn-b"), nullptr);
  EXPECT_EQ(driver->window("main")->reloads, 0);
}

}  // namespace
}  // namespace kestrune::testing
