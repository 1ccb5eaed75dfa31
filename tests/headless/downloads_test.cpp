// Downloads and permission requests of the whole shell on the headless
// backend: who may, where files go, what is remembered and told.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shellkit/downloads/download_pace.h"
#include "src/downloads/download_notices.h"
#include "src/texts/ui_texts.h"
#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;
using shellkit::PermissionKind;
using shellkit::PermissionVerdict;

// The error code of a result, "" for a success.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

// Binary mode keeps the bytes as they were written. A file that cannot be opened reads as "", the
// same as an empty one.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the shell with a download folder of its own and records each notice twice: its text in
// notices and its file in files. Both grow together, so the same index means the same notice.
class DownloadsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The process id keeps test processes running at the same time apart. Leftovers under the same
    // name are removed first, because an existing file would change the unique names the tests
    // expect.
    folder = fs::temp_directory_path() / ("kestrune-downloads-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    start([this](shellkit::headless::HeadlessDriver& b) { b.set_download_folder(folder); });
    ASSERT_EQ(status, 0) << errors.str();
    install_download_notices(app, [this](const DownloadNotice& notice) {
      notices.push_back(notice.title + ": " + notice.body);
      files.push_back(notice.file);
    });
  }
  void TearDown() override {
    // The shell is torn down before its folder is deleted.
    ShellTest::TearDown();
    fs::remove_all(folder);
  }

  fs::path folder;
  std::vector<std::string> notices;
  std::vector<fs::path> files;  // of each notice
};

// Both suggested names carry a path, one climbing upwards and one absolute, and both are reduced
// to report.csv inside the folder. The second finds that name taken and gets " (1)" before the
// extension.
TEST_F(DownloadsTest, APageOfTheAppSavesUnderAUniqueSafeName) {
  load("main", "https://kestrune.com/dashboard");
  const auto first = driver->download("main", "../../report.csv", "a,b\n");
  const auto second = driver->download("main", "/etc/report.csv", "c,d\n");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, folder / "report.csv");
  EXPECT_EQ(*second, folder / "report (1).csv");
  EXPECT_EQ(read(*first), "a,b\n");
  EXPECT_EQ(read(*second), "c,d\n");
  EXPECT_EQ(notices, (std::vector<std::string>{"Download complete: report.csv", "Download complete: report (1).csv"}));
  EXPECT_EQ(files, (std::vector<fs::path>{*first, *second}));  // what a click on each opens
}

TEST_F(DownloadsTest, PagesOutsideTheAccessRulesAreRefused) {
  // Allowed as navigations, but no context of the access rules covers them.
  for (const char* page :
       {"http://kestrune.com/dashboard", "http://127.0.0.1:3000/dashboard", "https://accounts.kestrune.com/login"}) {
    load("main", page);
    EXPECT_EQ(error_of(driver->download("main", "x.txt", "x")), "download_refused") << page;
  }
  // The folder may not exist when nothing was saved, and is_empty throws on a missing path, so
  // exists has to be asked first.
  EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder));
  EXPECT_TRUE(notices.empty());
}

// user_navigate only begins a load, while load puts the page in place. A download during the
// navigation is therefore judged on the page still showing: allowed when leaving the app for
// localhost, refused when a loopback page is on its way to the app.
TEST_F(DownloadsTest, JudgedOnTheCommittedDocumentNotTheLoadUnderWay) {
  load("main", "https://kestrune.com/dashboard");
  ASSERT_EQ(driver->user_navigate("main", "http://localhost:3000/file"), shellkit::NavigationVerdict::allow);
  EXPECT_TRUE(driver->download("main", "a.txt", "a")) << "the app's page started it";

  load("main", "http://127.0.0.1:3000/dashboard");
  ASSERT_EQ(driver->user_navigate("main", "https://kestrune.com/dashboard"), shellkit::NavigationVerdict::allow);
  EXPECT_EQ(error_of(driver->download("main", "b.txt", "b")), "download_refused");
}

// Inside a page of the app, the document that asked (the top frame or a
// frame, as the request's Referer names it) and the user's gesture decide.
TEST_F(DownloadsTest, TheDocumentThatAskedMustBeAdmittedAndFollowAGesture) {
  using Asker = shellkit::headless::HeadlessDriver::DownloadAsker;
  // The asker is filled in order with the referer, the source URL and whether the user made a
  // gesture.
  struct Case {
    Asker asker;
    std::string outcome;  // "" for saved
  };
  // A referer decides by itself: downloads.kestrune.com is fine as a source because the app's
  // origin asked. Without one, only a blob: URL can vouch for its maker, through the origin inside
  // it; a plain https: or data: source is refused. A referer that does not parse is refused even
  // with a source on the app's host. The last row repeats the first without the gesture.
  const Case cases[] = {
      {{"https://kestrune.com/dashboard", "https://kestrune.com/report.csv", true}, ""},
      {{"https://kestrune.com/", "https://downloads.kestrune.com/f/1", true}, ""},           // origin only
      {{"https://preview.kestrune.com/frame", "https://preview.kestrune.com/x", true}, ""},  // an admitted frame
      {{"", "blob:https://kestrune.com/6a1f", true}, ""},  // a blob the app's page made
      {{"https://ads.example/frame.html", "https://ads.example/invoice_fdp.exe", true}, "download_refused"},
      {{"http://kestrune.com/frame", "http://kestrune.com/x.exe", true}, "download_refused"},
      {{"", "blob:https://ads.example/6a1f", true}, "download_refused"},
      {{"", "https://ads.example/invoice_fdp.exe", true}, "download_refused"},  // nobody named
      {{"", "data:application/octet-stream,x", true}, "download_refused"},
      {{"not a url", "https://kestrune.com/x", true}, "download_refused"},
      {{"https://kestrune.com/dashboard", "https://kestrune.com/report.csv", false}, "download_refused"},
  };
  load("main", "https://kestrune.com/dashboard");
  for (const auto& c : cases) {
    const auto saved = driver->download_from("main", c.asker, "file.bin", "x");
    EXPECT_EQ(error_of(saved), c.outcome)
        << c.asker.referer << " " << c.asker.source_url << " " << c.asker.user_gesture;
    // A second passes between cases so that the limit on downloads per second cannot replace the
    // outcome a case expects.
    backend->advance(std::chrono::seconds(1));
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Each download suggests file.bin, so "invoice" in a name could only have come from the source
    // URL of a refused one.
    EXPECT_EQ(entry.path().filename().string().find("invoice"), std::string::npos);
  }
}

TEST_F(DownloadsTest, AWindowStartsOnlyAFewDownloadsASecond) {
  load("main", "https://kestrune.com/dashboard");
  ASSERT_TRUE(open_site("torn-a"));
  int saved = 0;
  // The backend's clock is not advanced inside the loop, so all 50 attempts fall at the same
  // moment and only the limit for one second gets through.
  for (int i = 0; i < 50; ++i) {
    const auto result = driver->download("main", "burst.bin", "x");
    saved += result ? 1 : 0;
    if (!result) {
      EXPECT_EQ(result.error(), "download_too_many");
    }
  }
  EXPECT_EQ(saved, static_cast<int>(shellkit::DownloadPace::per_second));
  // Another window has its own pace; refused downloads do not use it up.
  EXPECT_EQ(
      error_of(driver->download_from("torn-a", {"https://ads.example/", "https://ads.example/x", true}, "x.bin", "x")),
      "download_refused");
  EXPECT_TRUE(driver->download("torn-a", "other.bin", "x"));
  // At 999 ms the window is still full, and one more millisecond completes the second and frees
  // it. The attempt refused at 999 ms does not push that moment back.
  backend->advance(std::chrono::milliseconds(999));
  EXPECT_EQ(error_of(driver->download("main", "burst.bin", "x")), "download_too_many");
  backend->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(driver->download("main", "burst.bin", "x"));
  // The two extra files are torn-a's other.bin and main's download after the full second. The
  // repeated burst.bin counts once per save because each gets a unique name.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), saved + 2);
}

// The failed download had already received "half", yet no partial file may stay. A failure is told
// to the user, while a cancelled download gives no notice.
TEST_F(DownloadsTest, FailedAndCancelledDownloadsLeaveNothing) {
  load("main", "https://kestrune.com/dashboard");
  EXPECT_EQ(error_of(driver->download("main", "a.txt", "half", shellkit::DownloadEnd::failed)), "download_failed");
  EXPECT_EQ(error_of(driver->download("main", "a.txt", "", shellkit::DownloadEnd::cancelled)), "download_cancelled");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(notices, (std::vector<std::string>{"Download failed: a.txt"}));
}

TEST_F(DownloadsTest, NoDownloadFolder) {
  load("main", "https://kestrune.com/dashboard");
  // Takes away the folder that SetUp gave. The page itself may download, so the error comes from
  // the missing folder and not from the access rules.
  driver->set_download_folder(std::nullopt);
  EXPECT_EQ(error_of(driver->download("main", "a.txt", "a")), "download_folder");
}

TEST_F(DownloadsTest, PermissionsAreAskedOnceThenRememberedForTheOrigin) {
  load("main", "https://kestrune.com/dashboard");
  EXPECT_EQ(driver->request_permission("main", PermissionKind::camera), PermissionVerdict::ask);
  ASSERT_EQ(driver->window("main")->prompts.size(), 1u);
  // The question names the origin alone, without the page's path, and the answer is remembered for
  // that same origin.
  EXPECT_EQ(driver->window("main")->prompts[0].origin, "https://kestrune.com");
  driver->answer_prompt("main", true);
  EXPECT_TRUE(driver->window("main")->prompts.empty());

  // Another page of the same origin, and a site window on it: remembered.
  load("main", "https://kestrune.com/dashboard/websites/a/inbox");
  EXPECT_EQ(driver->request_permission("main", PermissionKind::camera), PermissionVerdict::allow);
  ASSERT_TRUE(open_site("torn-b", "https://kestrune.com/site"));
  load("torn-b", "https://kestrune.com/site");
  EXPECT_EQ(driver->request_permission("torn-b", PermissionKind::camera), PermissionVerdict::allow);
  // No question was ever answered for device_list; it is allowed here after the camera was.
  EXPECT_EQ(driver->request_permission("torn-b", PermissionKind::device_list), PermissionVerdict::allow);

  // A refusal is remembered too; other kinds and origins are asked.
  EXPECT_EQ(driver->request_permission("main", PermissionKind::geolocation), PermissionVerdict::ask);
  driver->answer_prompt("main", false);
  EXPECT_EQ(driver->request_permission("main", PermissionKind::geolocation), PermissionVerdict::deny);
  // The preview host is a different origin, so the camera answer given for kestrune.com does not
  // carry over and the user is asked again.
  load("main", "https://preview.kestrune.com/dashboard");
  EXPECT_EQ(driver->request_permission("main", PermissionKind::camera), PermissionVerdict::ask);
}

// The loopback page loads, but the access rules do not cover it, so each of these kinds is denied
// at once and the user sees no question.
TEST_F(DownloadsTest, PagesOutsideTheRulesAreRefusedWithoutAPrompt) {
  load("main", "http://127.0.0.1:3000/dashboard");
  for (const auto kind : {PermissionKind::camera, PermissionKind::microphone, PermissionKind::screen,
                          PermissionKind::geolocation, PermissionKind::notifications, PermissionKind::clipboard}) {
    EXPECT_EQ(driver->request_permission("main", kind), PermissionVerdict::deny);
  }
  EXPECT_TRUE(driver->window("main")->prompts.empty());
}

// Loading the same address again is enough to drop the open question. Nothing is remembered from
// it: the next request asks again, where a stored refusal would have given deny.
TEST_F(DownloadsTest, AQuestionLeftOpenGoesWithItsPageUnanswered) {
  load("main", "https://kestrune.com/dashboard");
  EXPECT_EQ(driver->request_permission("main", PermissionKind::microphone), PermissionVerdict::ask);
  load("main", "https://kestrune.com/dashboard");
  EXPECT_TRUE(driver->window("main")->prompts.empty());
  EXPECT_EQ(driver->request_permission("main", PermissionKind::microphone), PermissionVerdict::ask);
}

// ui_language is called again after each change of LANGUAGE, and the texts follow within the same
// process.
TEST(DownloadTexts, FollowTheUiLanguage) {
  setenv("LANGUAGE", "pl", 1);
  const auto polish = localized_ui_texts(ui_language());
  EXPECT_EQ(polish.permission_question(PermissionKind::camera, "https://kestrune.com"),
            "https://kestrune.com chce u\u017cy\u0107 Twojej kamery.");
  setenv("LANGUAGE", "sv", 1);
  const auto swedish = localized_download_notice_texts(ui_language());
  // A failed download still carries its path, but the notice leaves the file empty so that a click
  // has nothing to open. The finished one below keeps the path.
  const auto notice = download_notice(swedish, {shellkit::DownloadEnd::failed, "main", "a.txt", "/tmp/a.txt"});
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Nedladdningen misslyckades");
  EXPECT_EQ(notice->file, fs::path());  // nothing to open
  const auto saved = download_notice(swedish, {shellkit::DownloadEnd::finished, "main", "a.txt", "/tmp/a.txt"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, fs::path("/tmp/a.txt"));
  EXPECT_EQ((std::pair{saved->open_label, saved->show_label}),
            (std::pair<std::string, std::string>{"\u00d6ppna", "Visa i mapp"}));
  // A cancelled download yields no notice at all, rather than one with empty texts.
  EXPECT_FALSE(download_notice(swedish, {shellkit::DownloadEnd::cancelled, "main", "a.txt", "/tmp/a.txt"}));
  // The environment belongs to the whole process, so tests that run after this one get English
  // instead of Swedish.
  setenv("LANGUAGE", "en", 1);
}

}  // namespace
}  // namespace kestrune::testing
