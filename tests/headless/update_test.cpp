// Updates end to end on the headless backend: the shell's two commands
// against a local HTTPS server (a throwaway certificate authority that only
// these settings trust), packages signed by the minisign tool, a temporary
// install folder whose program is a stand-in that records each start.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "shellkit/services/updater.h"
#include "src/updates/updates.h"
#include "tests/headless/shell_fixture.h"
#include "tests/support/minisign_tool.h"
#include "tests/support/update_server.h"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the update check and install commands of a whole shell against a local HTTPS server and a
// temporary installation. The suite shares one key pair, server and work folder, while SetUp gives
// each test a case folder with its own installation. A test typically signs a package, publishes a
// manifest pointing to it, starts the shell with updater_settings() and sends commands, which
// command() drains until they reply. Results are read from replies, the log, fingerprint() and the
// record that a started program writes. A successful install replaces the process, so those tests
// run it inside EXPECT_EXIT.
constexpr char running_version[] = "1.9.3";

// What a folder holds, entry by entry: type, mode, contents or link target;
// and the folder's own inode.
std::map<std::string, std::string> fingerprint(const fs::path& folder) {
  std::map<std::string, std::string> found;
  // lstat reports on a link itself instead of following it, so a link that replaces a file changes
  // the recorded mode.
  struct stat info {};
  ::lstat(folder.c_str(), &info);
  // The inode tells the same folder from a copy put in its place: equal contents under a new inode
  // still compare as different.
  found["."] = "inode " + std::to_string(info.st_ino);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ::lstat(entry.path().c_str(), &info);
    // st_mode holds the file type as well as the permissions. Devices and FIFOs are described by
    // it alone and never opened, since reading a FIFO could block.
    std::string what = std::to_string(info.st_mode) + " ";
    // Asked before is_regular_file(), which follows links and would record a link to a file by its
    // target's contents.
    if (entry.is_symlink()) {
      what += "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      what += read_file(entry.path());
    }
    found[fs::relative(entry.path(), folder).string()] = what;
  }
  return found;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted to compare with a fixed list.
  std::ranges::sort(names);
  return names;
}

// Runs `body` in a child process (the test's state copied, one thread) and
// returns its exit status.
int in_child(const std::function<int()>& body) {
  // The child works on a copy of the memory, so what body changes in the fixture or the
  // environment does not reach the parent; only the exit status comes back.
  const pid_t child = ::fork();
  if (child == 0) {
    std::cout.flush();
    // _Exit runs no destructors or exit handlers, so the child does not tear down the server and
    // folders the parent still uses. Of body's result only the low 8 bits survive, which makes 0
    // to 255 the usable range.
    std::_Exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and gives -1, a value no exiting child can
  // produce.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives this (single-threaded) process mount points of its own: a mount
// namespace, inside a user namespace of its own when not root.
bool own_mount_namespace() {
  if (::geteuid() != 0) {
    // Read before unshare: inside a new user namespace these ids appear as the overflow ids until
    // the maps are written.
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    // Without root, the user namespace is what grants the right to mount inside the new mount
    // namespace. Linux refuses CLONE_NEWUSER to a process with several threads, so this belongs in
    // the child that in_child forks.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return false;
    }
    // An unprivileged process may write gid_map only after setgroups is denied, so this comes
    // before it. Each map line keeps one id as it is: user 1000 writes "1000 1000 1". The
    // temporary streams are flushed when their statements end, so a map arrives in a single write,
    // as the kernel demands.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  // Makes every mount below the root private, so that what is mounted afterwards does not spread
  // to the namespace this one was copied from.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class UpdateTest : public ShellTest {
 protected:
  static void SetUpTestSuite() {
    s_work = fs::temp_directory_path() / ("kestrune-update-" + std::to_string(::getpid()));
    // A former run with the same process id may have left files here.
    fs::remove_all(s_work);
    s_keys = make_minisign_keys(s_work / "keys");
    s_server = std::make_unique<UpdateServer>(s_work / "served", s_work / "server");
  }

  static void TearDownTestSuite() {
    // The server goes before the folders it was given are removed.
    s_server.reset();
    fs::remove_all(s_work);
  }

  void SetUp() override {
    ShellTest::SetUp();
    // Each test is a fresh run of the application.
    UPDATE_SEEN.store(false);
    // The counter runs on through the suite, so case-1, case-2 and so on are never shared between
    // tests.
    m_case = s_work / ("case-" + std::to_string(++s_cases));
    m_apps = m_case / "apps";
    m_folder = m_apps / "kestrune-desktop";
    m_record = m_case / "started.txt";
    make_installation();
    // The server outlives each test. Tests that expect no request at all rely on this fresh start.
    s_server->clear_requests();
  }

  // The installation the updater replaces: version 0.2.2 with a stand-in program.
  void make_installation() {
    // Also called by the small-disk test, after a mount has hidden the installation that SetUp
    // made.
    fs::create_directories(m_folder / "bin");
    fs::create_directories(m_folder / "share");
    // The shell takes the folder for its own by this marker's identifier; UnsupportedInstallations
    // leaves the marker out or names another application in it.
    std::ofstream(m_folder / "install-folder.json") << R"({"identifier": "com.kestrune.desktop", "version": "0.2.2"})";
    std::ofstream(m_folder / "share" / "version.txt") << "0.2.2\n";
    const fs::path program = m_folder / "bin" / "kestrune_desktop";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s %s\\n' '0.2.2' \"$0\" >> '" << m_record.string() << "'\n";
    // Mode 0750. fingerprint() records it, so an install that merely changed permissions would be
    // noticed.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  // The updater settings of these tests: the local server, the throwaway key
  // and authority, the temporary installation, short time-outs and a small
  // unpacking limit.
  json updater_settings(const std::vector<std::string>& endpoint_paths) const {
    json endpoints = json::array();
    for (const auto& path : endpoint_paths) {
      endpoints.push_back(s_server->url(path));
    }
    // 16 << 20 is 16 MiB: the package that expands to 64 MiB goes past it, while the 8 MiB one of
    // the small-disk test stays below and fails for lack of space instead. The low-speed time of 1
    // second keeps the server that stops answering from holding up the suite.
    return {{"endpoints", endpoints},          {"pubkey", s_keys.pubkey_setting},
            {"installDir", m_folder.string()}, {"caFile", s_server->ca_file().string()},
            {"connectTimeoutSeconds", 2},      {"lowSpeedTimeSeconds", 1},
            {"maxUnpackedBytes", 16 << 20}};
  }

  // (Re)starts the shell at the running version with these updater settings;
  // the main window shows the app and has the focus.
  void start_shell(const json& updater, const std::string& version = running_version) {
    app.reset();
    start({}, [&](shellkit::Settings& settings) {
      settings.version = version;
      settings.service_settings["updater"] = updater;
    });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", "https://kestrune.com/dashboard");
    driver->user_focus("main");
    backend->drain();
  }

  // The first of the updater's keys is the bare platform with "-app" after it, such as
  // linux-x86_64-app.
  std::string platform_key() const { return app->service<shellkit::services::Updater>()->platform_keys()[0]; }
  // linux-<arch>, as scripts/release names the platform.
  std::string bare_platform_key() const { return app->service<shellkit::services::Updater>()->platform_keys()[1]; }
  // The trusted comment scripts/release signs a package of `version` with.
  std::string release_comment(const std::string& version) const {
    // Three words, for example "kestrune-desktop 2.0.0 linux-x86_64". The version tests vary the
    // number, the platform and the count of words.
    return "kestrune-desktop " + version + " " + bare_platform_key();
  }

  // The reply to a command from the main window, waiting for the network.
  // Real: update work runs on the updater's own worker thread against a real
  // HTTPS server, so it is waited for in real time (so in the tests below).
  json command(std::string_view name, std::string_view label = "main") {
    const auto id = driver->invoke(label, name, json::object());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      backend->drain();
      if (auto reply = driver->reply(label, id)) {
        return *reply;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << name << " never replied";
    return nullptr;
  }

  json check() { return ok(command("desktop_update_check")); }
  // check() expects a reply that succeeded and this one a refusal. A successful install has no
  // reply to unwrap, because the restart replaces the process.
  std::string install(std::string_view label = "main") { return error(command("desktop_update_install", label)); }

  // A package made by make_package.py, served as /files/<name>; its path.
  fs::path make_package(const std::string& name, const std::string& version, std::vector<std::string> options = {}) {
    const fs::path package = s_work / "served" / name;
    std::vector<std::string> argv{python(),         support_script("make_package.py").string(),
                                  package.string(), "--version",
                                  version,          "--record",
                                  m_record.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto made = run_process(argv);
    EXPECT_EQ(made.status, 0) << made.output;
    return package;
  }

  static json entry(const fs::path& package, const std::string& signature) {
    // Only the file's name goes into the URL, and the file itself is not read. An entry can
    // therefore name a package that does not exist, which is how the failed download is provoked.
    return {{"url", s_server->url("/files/" + package.filename().string())}, {"signature", signature}};
  }

  // Serves `manifest` as /files/<name>.
  static void publish(const std::string& name, const json& manifest) {
    // Replaces an earlier manifest of that name, so a test can change the offer while the shell
    // runs. The temporary stream closes at the end of the statement, so the file is complete
    // before the next request.
    std::ofstream(s_work / "served" / name) << manifest.dump();
  }

  static inline fs::path s_work;
  static inline MinisignKeys s_keys;
  static inline std::unique_ptr<UpdateServer> s_server;
  static inline int s_cases = 0;
  fs::path m_case, m_apps, m_folder, m_record;
};

TEST_F(UpdateTest, StatusReachesThePageInTheOrderTheShellBuildsIt) {
  start_shell(updater_settings({}));
  const auto id = driver->invoke("main", "desktop_update_check", json::object());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!driver->reply("main", id) && std::chrono::steady_clock::now() < deadline) {
    backend->drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(driver->reply("main", id));
  // The text the page received, not a re-read of it.
  const auto& texts = driver->window("main")->delivered_text;
  const auto reply = std::ranges::find_if(texts, [&](const std::string& text) {
    return text.find("\"id\":" + std::to_string(id) + ",") != std::string::npos;
  });
  ASSERT_NE(reply, texts.end());
  EXPECT_EQ(*reply, "{\"kind\":\"reply\",\"id\":" + std::to_string(id) +
                        ",\"ok\":true,\"value\":{\"currentVersion\":\"1.9.3\",\"availableVersion\":null,"
                        "\"supported\":false,\"checkFailed\":false}}");
}

TEST_F(UpdateTest, CheckOutcomes) {
  start_shell(updater_settings({}));
  const auto package = make_package("check.tar.gz", "2.0.0");
  const auto signature = minisign_sign(s_keys, package, MinisignAlgorithm::prehashed);
  const json good = entry(package, signature);
  const auto platforms = [&](const std::string& key) { return json{{key, good}}; };
  // Cuts the 4 characters of "-app" off the end: linux-x86_64-app gives linux-x86_64.
  const std::string bare_key = platform_key().substr(0, platform_key().size() - std::string("-app").size());
  // Published once for the rows with a second endpoint, while case.json is rewritten by each row
  // that carries a manifest.
  publish("good.json", {{"version", "2.0.0"}, {"platforms", platforms(platform_key())}});
  std::ofstream(s_work / "served" / "garbage.json") << "<html>not a manifest</html>";

  struct Case {
    const char* what;
    json manifest;  // served as /files/case.json unless null
    std::vector<std::string> endpoints;
    json available;  // "availableVersion"
    bool check_failed;
  };
  const std::vector<std::string> one = {"/files/case.json"};
  // Versions compare by semantic versioning once leading v's are gone: 1.9.3-rc.1 comes before
  // 1.9.3 and is no update, while 2.0.0-beta.1 comes after it and is one. Finding nothing newer is
  // a successful check with a null version; a manifest without this platform, with a malformed
  // pub_date or with an http package URL makes the check fail.
  const Case cases[] = {
      {"a newer version with a leading v",
       {{"version", "v2.0.0"}, {"platforms", platforms(platform_key())}},
       one,
       "2.0.0",
       false},
      {"leading v's", {{"version", "vvv2.0.0"}, {"platforms", platforms(platform_key())}}, one, "2.0.0", false},
      {"the same version",
       {{"version", running_version}, {"platforms", platforms(platform_key())}},
       one,
       nullptr,
       false},
      {"a downgrade", {{"version", "1.9.2"}, {"platforms", platforms(platform_key())}}, one, nullptr, false},
      {"a pre-release of a newer version",
       {{"version", "2.0.0-beta.1"}, {"platforms", platforms(platform_key())}},
       one,
       "2.0.0-beta.1",
       false},
      {"a pre-release of the running version",
       {{"version", "1.9.3-rc.1"}, {"platforms", platforms(platform_key())}},
       one,
       nullptr,
       false},
      {"\"name\" in place of \"version\"",
       {{"name", "2.0.0"}, {"platforms", platforms(platform_key())}},
       one,
       "2.0.0",
       false},
      {"only the bare platform key", {{"version", "2.0.0"}, {"platforms", platforms(bare_key)}}, one, "2.0.0", false},
      {"the flat url and signature",
       {{"version", "2.0.0"}, {"url", good["url"]}, {"signature", signature}},
       one,
       "2.0.0",
       false},
      {"a valid pub_date",
       {{"version", "2.0.0"},
        {"pub_date", "2026-12-14T09:00:00Z"},
        {"notes", "n"},
        {"platforms", platforms(platform_key())}},
       one,
       "2.0.0",
       false},
      {"another platform only",
       {{"version", "2.0.0"}, {"platforms", platforms("darwin-aarch64-app")}},
       one,
       nullptr,
       true},
      {"a pub_date that is not RFC 3339",
       {{"version", "2.0.0"}, {"pub_date", "2026-12-14 09:00"}, {"platforms", platforms(platform_key())}},
       one,
       nullptr,
       true},
      {"a package URL over http",
       {{"version", "2.0.0"}, {"platforms", {{platform_key(), {{"url", "http://localhost/p"}, {"signature", "s"}}}}}},
       one,
       nullptr,
       true},
      {"204", nullptr, {"/status/204"}, nullptr, false},
      {"204 before a good endpoint", nullptr, {"/status/204", "/files/good.json"}, nullptr, false},
      {"a failing first endpoint and a good second", nullptr, {"/status/500", "/files/good.json"}, "2.0.0", false},
      {"no manifest first and a good second", nullptr, {"/files/garbage.json", "/files/good.json"}, "2.0.0", false},
      {"a missing file first and a good second", nullptr, {"/files/none.json", "/files/good.json"}, "2.0.0", false},
      {"only failing endpoints", nullptr, {"/status/500", "/files/garbage.json"}, nullptr, true},
      {"endless redirects", nullptr, {"/redirect-loop"}, nullptr, true},
      {"a server that stops answering", nullptr, {"/stall"}, nullptr, true},
  };
  // The rows with several endpoints show the order of trial: a 500, a missing file or an
  // unreadable manifest passes the check on to the next endpoint, but a 204 settles it as "no
  // update" even with a good endpoint behind it.
  for (const auto& c : cases) {
    if (!c.manifest.is_null()) {
      publish("case.json", c.manifest);
    }
    // Endpoints are settings of the build, so each row needs a shell of its own.
    start_shell(updater_settings(c.endpoints));
    const json expected = {{"availableVersion", c.available},
                           {"checkFailed", c.check_failed},
                           {"currentVersion", running_version},
                           {"supported", true}};
    EXPECT_EQ(check(), expected) << c.what;
    // The flag that allows an install goes up only when a version was offered, not whenever a
    // check succeeds.
    EXPECT_EQ(UPDATE_SEEN.load(), !c.available.is_null()) << c.what;
    // The flag is global and outlives the shell. Left at true, it would fail the next row that
    // offers nothing.
    UPDATE_SEEN.store(false);
  }
  // Every manifest request asks for JSON and names the product, version and platform.
  const auto requests = s_server->requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    EXPECT_EQ(request["accept"], "application/json") << request.dump();
    EXPECT_EQ(request["userAgent"], std::string("Kestrune/1.9.3 (") + bare_key + "; updater)") << request.dump();
  }
}

TEST_F(UpdateTest, ADeeplyNestedManifestIsAFailedCheck) {
  // "platforms" nested 100,000 levels deep: about 600 KB, under the size cap.
  std::string deep = R"({"version": "2.0.0", "platforms": )";
  for (int i = 0; i < 100'000; ++i) {
    deep += R"({"a": )";
  }
  deep += "1" + std::string(100'000, '}') + "}";
  std::ofstream(s_work / "served" / "deep.json") << deep;
  start_shell(updater_settings({"/files/deep.json"}));
  const json failed = {
      {"availableVersion", nullptr}, {"checkFailed", true}, {"currentVersion", running_version}, {"supported", true}};
  EXPECT_EQ(check(), failed);
  EXPECT_EQ(check(), failed);  // and again: the shell is still there
}

TEST_F(UpdateTest, UnsupportedInstallations) {
  const fs::path unmarked = m_case / "unmarked";
  fs::create_directories(unmarked / "bin");
  const fs::path other_app = m_case / "other-app";
  fs::create_directories(other_app / "bin");
  // This marker differs from a good one in whose it is, so its mere presence does not make the
  // folder acceptable.
  std::ofstream(other_app / "install-folder.json") << R"({"identifier": "com.example.other"})";
  struct Case {
    const char* what;
    json updater;
  };
  // Each lambda starts from complete settings and spoils one thing, so the row's result can be put
  // down to that. An installation that cannot be updated is no failed check: supported is false
  // and checkFailed stays false.
  const Case cases[] = {
      {"no endpoint", updater_settings({})},
      {"no key",
       [&] {
         auto s = updater_settings({"/files/latest.json"});
         s.erase("pubkey");
         return s;
       }()},
      {"a folder without an install marker",
       [&] {
         auto s = updater_settings({"/files/latest.json"});
         s["installDir"] = unmarked.string();
         return s;
       }()},
      {"another application's folder",
       [&] {
         auto s = updater_settings({"/files/latest.json"});
         s["installDir"] = other_app.string();
         return s;
       }()},
      {"no folder",
       [&] {
         auto s = updater_settings({"/files/latest.json"});
         s["installDir"] = (m_case / "none").string();
         return s;
       }()},
      // The test program itself sits in no install folder.
      {"the running program's own folder",
       [&] {
         auto s = updater_settings({"/files/latest.json"});
         s.erase("installDir");
         return s;
       }()},
  };
  for (const auto& c : cases) {
    start_shell(c.updater);
    EXPECT_EQ(check(), (json{{"availableVersion", nullptr},
                             {"checkFailed", false},
                             {"currentVersion", running_version},
                             {"supported", false}}))
        << c.what;
    UPDATE_SEEN.store(true);  // as if an earlier check had offered a version
    // The flag was just set, and the answer is still update_unavailable rather than a later
    // refusal: support is judged whatever an earlier check offered.
    EXPECT_EQ(install(), "update_unavailable") << c.what;
  }
  // None of the rows, neither its check nor its install, sent a request.
  EXPECT_TRUE(s_server->requests().empty());
}

TEST_F(UpdateTest, MalformedSettingsFailTheBuild) {
  struct Case {
    const char* what;
    const char* key;
    json value;
  };
  const Case cases[] = {
      {"an endpoint over http", "endpoints", json::array({"http://localhost/latest.json"})},
      {"an endpoint that is no URL", "endpoints", json::array({"latest.json"})},
      {"endpoints that are no list", "endpoints", "https://localhost/latest.json"},
      {"a key that is no minisign public key", "pubkey", base64("untrusted comment: x\nRWQ=\n")},
      {"a time-out that is no number", "connectTimeoutSeconds", "30"},
      {"a time-out of zero", "lowSpeedTimeSeconds", 0},
  };
  for (const auto& c : cases) {
    auto updater = updater_settings({"/files/latest.json"});
    updater[c.key] = c.value;
    app.reset();
    start({}, [&](shellkit::Settings& settings) { settings.service_settings["updater"] = updater; });
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_NE(errors.str().find("updater"), std::string::npos) << c.what << ": " << errors.str();
    errors.str("");
  }
}

TEST_F(UpdateTest, InstallBeforeAnyCheckAsksNobody) {
  start_shell(updater_settings({"/files/latest.json"}));
  // The settings are complete, so this refusal is due to the missing offer alone, and it comes
  // before any request.
  EXPECT_EQ(install(), "update_not_offered");
  EXPECT_TRUE(s_server->requests().empty());
}

TEST_F(UpdateTest, InstallNeedsTheFocusedWindow) {
  const auto package = make_package("focus.tar.gz", "2.0.0");
  start_shell(updater_settings({"/files/latest.json"}));
  publish("latest.json",
          {{"version", "2.0.0"},
           {"platforms",
            {{platform_key(), entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed))}}}});
  ASSERT_EQ(check()["availableVersion"], "2.0.0");
  s_server->clear_requests();

  driver->window("main")->focused = false;
  EXPECT_EQ(install(), "update_not_focused");
  driver->window("main")->focused = true;
  driver->failures().is_focused = true;  // the focus state cannot be read
  EXPECT_EQ(install(), "update_not_focused");
  EXPECT_TRUE(s_server->requests().empty());
  EXPECT_EQ(read_file(m_folder / "share" / "version.txt"), "0.2.2\n");
}

TEST_F(UpdateTest, InstallChecksAfresh) {
  start_shell(updater_settings({"/files/latest.json"}));
  const auto package = make_package("fresh.tar.gz", "2.0.0");
  const json platforms = {
      {platform_key(), entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed))}};
  publish("latest.json", {{"version", "2.0.0"}, {"platforms", platforms}});
  ASSERT_EQ(check()["availableVersion"], "2.0.0");

  // The page was offered 2.0.0, but the install fetches the manifest again and goes by what it
  // says now. An offer that has fallen back to the running version gives update_gone, and a
  // manifest cut to "{" gives update_check_failed.
  publish("latest.json", {{"version", running_version}, {"platforms", platforms}});
  EXPECT_EQ(install(), "update_gone");
  std::ofstream(s_work / "served" / "latest.json") << "{";
  EXPECT_EQ(install(), "update_check_failed");
  EXPECT_EQ(read_file(m_folder / "share" / "version.txt"), "0.2.2\n");
}

TEST_F(UpdateTest, RefusedPackagesLeaveTheInstallationAsItWas) {
  start_shell(updater_settings({"/files/latest.json"}));
  // Made inside the case folder, which is why other-keys is expected beside apps when m_case is
  // listed below.
  const auto other_keys = make_minisign_keys(m_case / "other-keys");
  // Lies outside the installation but inside the case folder, so a file that escaped to it would
  // show in that listing.
  const fs::path escaped_absolute = m_case / "escaped-absolute";
  const auto sign = [](const fs::path& package) {
    return minisign_sign(s_keys, package, MinisignAlgorithm::prehashed);
  };

  // A good package, and a different one to swap in after signing.
  const auto good = make_package("good.tar.gz", "2.0.0");
  const auto good_signature = sign(good);
  const auto other = make_package("other.tar.gz", "2.0.1");
  const auto other_signature = sign(other);

  // Each failure gives the page one code, and the log one line naming its step.
  struct Case {
    const char* what;
    fs::path package;
    std::string signature;
    const char* step;
  };
  // These rows stop before unpacking. A genuine signature does not help if it belongs to other
  // bytes, nor does a signature over the right bytes by another key.
  std::vector<Case> cases = {
      {"a signature of another package", good, other_signature, "signature"},
      {"a signature by another key", good, minisign_sign(other_keys, good, MinisignAlgorithm::prehashed), "signature"},
      {"a signature that is no minisign signature", good, base64("untrusted comment: x\n"), "signature"},
      {"a package that is not there", s_work / "served" / "missing.tar.gz", good_signature, "download"},
  };
  // These are signed with the key the settings trust, so the signature step passes and it is the
  // unpacking that has to refuse them.
  const std::pair<const char*, std::vector<std::string>> hostile[] = {
      {"an entry with ../", {"--hostile", "dotdot"}},
      {"an entry with an absolute path", {"--hostile", "absolute", "--target", escaped_absolute.string()}},
      {"a symbolic link out of the folder and a file through it", {"--hostile", "symlink-out"}},
      {"a link that reads as inside but leads out through a link to its own folder", {"--hostile", "link-chain"}},
      {"a hard link", {"--hostile", "hardlink"}},
      {"a device file", {"--hostile", "device"}},
      {"a FIFO", {"--hostile", "fifo"}},
      {"an entry outside the package's folder", {"--hostile", "outside-folder"}},
      {"a huge expansion", {"--hostile", "zeros", "--zeros", "64"}},
      {"no program", {"--hostile", "no-program"}},
      {"another application's marker", {"--hostile", "other-app"}},
      {"a tar that is not compressed", {"--hostile", "plain-tar"}},
  };
  int index = 0;
  for (const auto& [what, options] : hostile) {
    const auto package = make_package("hostile-" + std::to_string(++index) + ".tar.gz", "2.0.0", options);
    cases.push_back({what, package, sign(package), "unpacking"});
  }

  publish("latest.json", {{"version", "2.0.0"}, {"platforms", {{platform_key(), entry(good, good_signature)}}}});
  // One check offering a good package opens the way for all the installs below; each then reads
  // the manifest of its own row.
  ASSERT_EQ(check()["availableVersion"], "2.0.0");

  // Taken once before the loop, so every row is measured against the first state and small changes
  // could not add up unnoticed.
  const auto before = fingerprint(m_folder);
  for (const auto& c : cases) {
    publish("latest.json", {{"version", "2.0.0"}, {"platforms", {{platform_key(), entry(c.package, c.signature)}}}});
    // Emptied for each row, so that the prefix and the line count below concern one install.
    errors.str("");
    EXPECT_EQ(install(), "update_install_failed") << c.what;
    const std::string logged = errors.str();
    EXPECT_TRUE(logged.starts_with("update install failed (" + std::string(c.step) + "): "))
        << c.what << ": " << logged;
    EXPECT_EQ(std::ranges::count(logged, '\n'), 1) << c.what << ": " << logged;
    EXPECT_EQ(fingerprint(m_folder), before) << c.what;
    // Nothing beside the installation: no new folder left, nothing escaped.
    EXPECT_EQ(names_in(m_apps), std::vector<std::string>{"kestrune-desktop"}) << c.what;
    EXPECT_EQ(names_in(m_case), (std::vector<std::string>{"apps", "other-keys"})) << c.what;
  }
  // No refused package got as far as a restart: neither the old program nor a new one was run.
  EXPECT_FALSE(fs::exists(m_record));
  // The download asked for the package's bytes.
  const auto requests = s_server->requests();
  EXPECT_TRUE(std::ranges::any_of(requests, [](const json& r) {
    return r["path"] == "/files/good.tar.gz" && r["accept"] == "application/octet-stream";
  }));
}

// A server may offer any signed package under any number: an older release
// offered as a newer version would roll users back to it. The package's own
// marker, and the trusted comment scripts/release signs it with, must name
// the offered version.
TEST_F(UpdateTest, PackagesOfAnotherVersionThanOfferedAreRefused) {
  start_shell(updater_settings({"/files/latest.json"}));
  struct Case {
    const char* what;
    std::string offered;               // the manifest's version
    std::string version;               // the package's (its program and marker)
    std::vector<std::string> options;  // make_package.py's further options
    std::string comment;               // the signature's trusted comment
  };
  // Every signature here is valid, so only a disagreement about the version or platform can refuse
  // the package. In the first three rows the package's own marker contradicts the offer. In the
  // row with the comment for 1.0.0 the marker does say 2.0.0, as offered, and the comment alone is
  // at odds.
  const Case cases[] = {
      {"an older release, signed as such, offered as a newer version", "9.9.9", "0.2.2", {}, release_comment("0.2.2")},
      {"an older release under a comment that names no release", "9.9.9", "0.2.2", {}, "kestrune test package"},
      {"a package of the running version offered as newer", "2.0.0", running_version, {}, "kestrune test package"},
      {"a marker that names no version", "2.0.0", "2.0.0", {"--marker-version", "none"}, release_comment("2.0.0")},
      {"a marker of another version than its release comment",
       "2.0.0",
       "2.0.0",
       {"--marker-version", "2.0.1"},
       release_comment("2.0.0")},
      {"a release comment of another version than the marker", "2.0.0", "2.0.0", {}, release_comment("1.0.0")},
      {"a release comment of another platform", "2.0.0", "2.0.0", {}, "kestrune-desktop 2.0.0 linux-other"},
      {"a release comment with more words", "2.0.0", "2.0.0", {}, release_comment("2.0.0") + " extra"},
  };
  const auto before = fingerprint(m_folder);
  int index = 0;
  for (const auto& c : cases) {
    const auto package = make_package("versions-" + std::to_string(++index) + ".tar.gz", c.version, c.options);
    const auto signature = minisign_sign(s_keys, package, MinisignAlgorithm::prehashed, c.comment);
    publish("latest.json", {{"version", c.offered}, {"platforms", {{platform_key(), entry(package, signature)}}}});
    // The check reads only the manifest and so offers the version. The mismatch comes to light
    // when the install has the package itself.
    ASSERT_EQ(check()["availableVersion"], c.offered) << c.what;
    EXPECT_EQ(install(), "update_install_failed") << c.what;
    EXPECT_EQ(fingerprint(m_folder), before) << c.what;
    EXPECT_EQ(names_in(m_apps), std::vector<std::string>{"kestrune-desktop"}) << c.what;
  }
  EXPECT_FALSE(fs::exists(m_record));
}

// A manifest whose transfer trickles for 15 seconds, at a rate above the
// low-speed limit: the check ends at the manifest's deadline instead.
TEST_F(UpdateTest, ATricklingManifestEndsAtItsDeadline) {
  const auto package = make_package("slow.tar.gz", "2.0.0");
  auto settings = updater_settings({"/trickle/slow.json?rate=1100"});
  // The notes alone, 16384 bytes at 1100 a second, need about 15 seconds. With 2 seconds for the
  // manifest and 30 for the low-speed rule, only the manifest's deadline can end the check so
  // early.
  settings["manifestTimeoutSeconds"] = 2;
  settings["lowSpeedTimeSeconds"] = 30;
  start_shell(settings);
  publish("slow.json",
          {{"version", "2.0.0"},
           {"notes", std::string(16 * 1024, 'n')},
           {"platforms",
            {{platform_key(), entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed))}}}});
  // Running out of time counts as a failed check, not as "no update".
  EXPECT_EQ(check(), (json{{"availableVersion", nullptr},
                           {"checkFailed", true},
                           {"currentVersion", running_version},
                           {"supported", true}}));
}

// Update work has a worker of its own: while two checks wait on a trickling
// server, a notification command answers.
TEST_F(UpdateTest, ATricklingServerHoldsUpNoOtherCommand) {
  const auto package = make_package("trickled.tar.gz", "2.0.0");
  auto settings = updater_settings({"/trickle/trickled.json?rate=1100"});
  settings["lowSpeedTimeSeconds"] = 30;
  start_shell(settings);
  publish("trickled.json",
          {{"version", "2.0.0"},
           {"notes", std::string(3000, 'n')},
           {"platforms",
            {{platform_key(), entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed))}}}});
  const auto first = driver->invoke("main", "desktop_update_check", json::object());
  const auto second = driver->invoke("main", "desktop_update_check", json::object());
  const auto permission = driver->invoke("main", "desktop_notification_permission", {{"request", false}});
  std::map<std::uint64_t, json> replies;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (replies.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    backend->drain();
    for (const auto id : {first, second, permission}) {
      if (!replies.contains(id)) {
        if (auto reply = driver->reply("main", id)) {
          replies[id] = *reply;
          if (id == permission) {
            // Answered while both checks still wait on the server.
            EXPECT_FALSE(replies.contains(first));
            EXPECT_FALSE(replies.contains(second));
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(ok(replies[permission]), "unavailable");
  EXPECT_EQ(ok(replies[first])["availableVersion"], "2.0.0");
  EXPECT_EQ(ok(replies[second])["availableVersion"], "2.0.0");
}

// A package's deadline grows with the size its server announces, from a floor.
TEST_F(UpdateTest, PackageDeadlinesScaleWithTheAnnouncedSize) {
  std::ofstream(s_work / "served" / "two-kb.bin") << std::string(2000, 'x');
  using shellkit::services::update::HttpsLimits;
  HttpsLimits limits;
  limits.ca_file = s_server->ca_file();
  // Longer than either transfer may last, so a failure below comes from the overall deadline.
  limits.low_speed_time = std::chrono::seconds(30);
  // The floor: a deadline worked out from the size is never shorter than this.
  limits.deadline = std::chrono::seconds(1);
  struct Case {
    const char* what;
    std::uint64_t rate;  // the deadline's bytes per second
    std::string path;
    bool completes;
  };
  const Case cases[] = {
      // 2000 bytes at 400 B/s take 5 s; at 100 B/s they may take 20.
      {"a size that allows the time", 100, "/trickle/two-kb.bin?rate=400", true},
      // At 64 KiB/s 2000 bytes get the floor, 1 s.
      {"a size that does not", 64 * 1024, "/trickle/two-kb.bin?rate=400", false},
  };
  for (const auto& c : cases) {
    // limits keeps the last row's rate after the loop, and the calculation at the end of the test
    // uses that 64 KiB/s.
    limits.deadline_rate = c.rate;
    const auto response =
        shellkit::services::update::https_get(s_server->url(c.path), "application/octet-stream", "test", limits);
    EXPECT_EQ(response.has_value(), c.completes) << c.what << ": " << (response ? "" : response.error());
    if (response) {
      EXPECT_EQ(response->body, std::string(2000, 'x')) << c.what;
    } else {
      // The text sets a passed deadline apart from other failures, such as a refused certificate
      // or connection.
      EXPECT_NE(response.error().find("too long"), std::string::npos) << c.what << ": " << response.error();
    }
  }
  // Without an announced size, as long as the largest body allowed needs: 1 MiB at 64 KiB/s.
  EXPECT_EQ(shellkit::services::update::transfer_deadline(limits, 0), std::chrono::seconds(16));
}

// Whatever size a server announces, or leaves out, a transfer ends at the
// longest time allowed; a body past the size limit ends while it streams.
TEST_F(UpdateTest, EveryTransferEndsAtTheLongestTimeAndTheSizeLimit) {
  std::ofstream(s_work / "served" / "dribbled.bin") << std::string(2000, 'x');
  using shellkit::services::update::HttpsLimits;
  struct Case {
    const char* what;
    std::string path;
    std::size_t max_body;
    const char* error;
  };
  // At 400 B/s the 2000 bytes take 5 s; 100 B/s of deadline rate would allow
  // 20 s for them, and 10,000 s for the largest body allowed.
  const Case cases[] = {
      {"an announced size", "/trickle/dribbled.bin?rate=400", 1 << 20, "too long"},
      {"no announced size", "/dribble/dribbled.bin?rate=400", 1 << 20, "too long"},
      {"no announced size, past the size limit", "/dribble/dribbled.bin?rate=400", 500, "larger than 500 bytes"},
  };
  for (const auto& c : cases) {
    HttpsLimits limits;
    limits.ca_file = s_server->ca_file();
    limits.low_speed_time = std::chrono::seconds(30);
    limits.deadline = std::chrono::seconds(1);
    limits.deadline_rate = 100;
    limits.longest = std::chrono::seconds(2);
    limits.max_body = c.max_body;
    const auto response =
        shellkit::services::update::https_get(s_server->url(c.path), "application/octet-stream", "test", limits);
    ASSERT_FALSE(response.has_value()) << c.what;
    EXPECT_NE(response.error().find(c.error), std::string::npos) << c.what << ": " << response.error();
    EXPECT_EQ(shellkit::services::update::transfer_deadline(limits, 2000), std::chrono::seconds(2)) << c.what;
  }
  // The package defaults: 512 MiB at 64 KiB/s would be over two hours.
  HttpsLimits package;
  package.deadline = std::chrono::seconds(120);
  package.deadline_rate = 64 * 1024;
  package.max_body = std::size_t{512} << 20;
  EXPECT_EQ(shellkit::services::update::transfer_deadline(package, 0), std::chrono::minutes(5));
  EXPECT_EQ(shellkit::services::update::transfer_deadline(package, std::uint64_t{1} << 62), std::chrono::minutes(5));
  EXPECT_EQ(shellkit::services::update::transfer_deadline(package, 1000), std::chrono::seconds(120));
}

TEST_F(UpdateTest, InstallRestartsIntoTheNewVersion) {
  const auto package = make_package("new.tar.gz", "2.0.0");
  // Both architectures are listed, so the test does not depend on the machine it runs on. Each
  // signature's comment names its own platform, since a release comment for another one is
  // refused.
  publish("latest.json",
          {{"version", "v2.0.0"},
           {"platforms",
            {{"linux-x86_64-app", entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed,
                                                               "kestrune-desktop 2.0.0 linux-x86_64"))},
             {"linux-aarch64-app", entry(package, minisign_sign(s_keys, package, MinisignAlgorithm::prehashed,
                                                                "kestrune-desktop 2.0.0 linux-aarch64"))}}}});
  // The whole run happens in a child process, which the restart replaces with
  // the installed program; the stand-in records its start and ends with 0.
  EXPECT_EXIT(
      {
        start_shell(updater_settings({"/files/latest.json"}));
        const auto checked = check();
        if (checked["availableVersion"] != "2.0.0") {
          std::cerr << "the check offered no update: " << checked.dump() << std::endl;
          // Code 2 means that nothing was offered and 3 that the install replied. Either fails the
          // expected exit with 0, which the installed program gives.
          std::_Exit(2);
        }
        const auto reply = command("desktop_update_install");
        std::cerr << "the install replied instead of restarting: " << reply.dump() << std::endl;
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");

  // Resolved through canonical(), because the recorded path has no links in it, while the
  // temporary folder may be reached through one.
  const fs::path program = fs::canonical(m_folder) / "bin" / "kestrune_desktop";
  // The whole file is compared, so this also shows that the new program was started exactly once
  // and the old one not at all.
  EXPECT_EQ(read_file(m_record), "2.0.0 " + program.string() + "\n");
  EXPECT_EQ(read_file(m_folder / "share" / "version.txt"), "2.0.0\n");
  // Neither the replaced installation nor a folder used while unpacking is left beside the new
  // one.
  EXPECT_EQ(names_in(m_apps), std::vector<std::string>{"kestrune-desktop"});
  // Before the restart the services saved the window state and closed the
  // single-instance socket.
  EXPECT_TRUE(fs::exists(config_dir() / ".window-state.json"));
  EXPECT_FALSE(fs::exists(single_instance_socket()));
}

// An installation on a file system too small for the package: the install
// fails before unpacking, says that space was short, and changes nothing.
TEST_F(UpdateTest, ADiskTooSmallForThePackageFailsTheInstallAndSaysSo) {
  // 8 MiB of zeros compress to very little, so the download is small and the shortage shows only
  // for the unpacked size.
  const auto package = make_package("big.tar.gz", "2.0.0", {"--hostile", "zeros", "--zeros", "8"});
  const auto signature = minisign_sign(s_keys, package, MinisignAlgorithm::prehashed);
  // The package and its signature are made in the parent and lie outside m_apps, so the mount in
  // the child does not hide them.
  const int outcome = in_child([&] {
    // A 4 MiB file system holds the installation; the package unpacks to 8 MiB.
    if (!own_mount_namespace() || ::mount("tmpfs", m_apps.c_str(), "tmpfs", 0, "size=4m") != 0) {
      // 77 asks the parent to skip the test. The other codes name what went wrong: 2 for no offer,
      // 3 for the wrong answer or log, 4 for a changed installation.
      return 77;
    }
    // The mount covers the installation SetUp made, so another is created on the small file
    // system. The fingerprint is taken after that, since the new folder has its own inode.
    make_installation();
    const auto before = fingerprint(m_folder);
    start_shell(updater_settings({"/files/latest.json"}));
    publish("latest.json", {{"version", "2.0.0"}, {"platforms", {{platform_key(), entry(package, signature)}}}});
    if (check()["availableVersion"] != "2.0.0") {
      return 2;
    }
    errors.str("");
    const auto code = install();
    const auto logged = errors.str();
    // An expectation that failed in the child would not count in the parent, so the details go to
    // the error stream and the verdict into the exit status.
    std::cerr << "install: " << code << "; logged: " << logged;
    if (code != "update_install_failed" || !logged.starts_with("update install failed (space): ") ||
        std::ranges::count(logged, '\n') != 1) {
      return 3;
    }
    // The conditional binds more loosely than &&, so 0 is returned only if the fingerprint and the
    // listing both match.
    return fingerprint(m_folder) == before && names_in(m_apps) == std::vector<std::string>{"kestrune-desktop"} ? 0 : 4;
  });
  if (outcome == 77) {
    GTEST_SKIP() << "no mount namespace here for a small file system";
  }
  EXPECT_EQ(outcome, 0);
  // The record lies in m_case, outside the mount, so a program started in the child would have
  // left it where the parent can see it.
  EXPECT_FALSE(fs::exists(m_record));
}

// A per-user install (packaging/linux/install-for-user) of 0.2.2 updates
// itself to 0.2.3: the desktop's entry, metadata and icons are those of the
// new folder, and the command kestrune-desktop on the user's PATH runs the
// installed program. Uninstalling then leaves no varnholt: default, no
// command and no folder or group it emptied; what the user's mimeapps.list
// held before is there as it was.
TEST_F(UpdateTest, APerUserInstallIsRegisteredAgainAfterAnUpdateAndUninstallsLeavingNothing) {
  const fs::path home = m_case / "home";
  const fs::path data = home / ".local" / "share";
  const fs::path installed = data / "kestrune-desktop";
  const fs::path mimeapps = home / ".config" / "mimeapps.list";
  const fs::path command_link = home / ".local" / "bin" / "kestrune-desktop";
  const std::string associations = "[Added Associations]\ntext/plain=editor.desktop;\n";
  fs::create_directories(mimeapps.parent_path());
  std::ofstream(mimeapps) << associations;
  const auto as_user = [&](const std::vector<std::string>& command) {
    std::vector<std::string> argv{"env",
                                  "-u",
                                  "XDG_DATA_HOME",
                                  "-u",
                                  "XDG_CONFIG_HOME",
                                  "HOME=" + home.string(),
                                  "PATH=" + (home / ".local" / "bin").string() + ":/usr/bin:/bin"};
    argv.insert(argv.end(), command.begin(), command.end());
    return run_process(argv);
  };
  const auto first = make_package("user-0.2.2.tar.gz", "0.2.2", {"--installer"});
  fs::create_directories(m_case / "unpacked");
  ASSERT_EQ(run_process({"tar", "-xzf", first.string(), "-C", (m_case / "unpacked").string()}).status, 0);
  const auto install_result = as_user({(m_case / "unpacked" / "kestrune-desktop" / "install-for-user").string()});
  ASSERT_EQ(install_result.status, 0) << install_result.output;
  ASSERT_NE(read_file(data / "metainfo" / "com.kestrune.desktop.metainfo.xml").find("<release version=\"0.2.2\""),
            std::string::npos);
  ASSERT_NE(read_file(mimeapps).find("x-scheme-handler/varnholt=com.kestrune.desktop.desktop"), std::string::npos);
  // The command, by name: the installed program runs (the stand-in records its start).
  ASSERT_TRUE(fs::is_symlink(command_link)) << install_result.output;
  EXPECT_EQ(fs::read_symlink(command_link), installed / "bin" / "kestrune_desktop");
  ASSERT_EQ(as_user({"kestrune-desktop"}).status, 0);
  EXPECT_EQ(read_file(m_record), "0.2.2 " + command_link.string() + "\n");
  fs::remove(m_record);

  const auto update = make_package("user-0.2.3.tar.gz", "0.2.3", {"--installer"});
  // Restarted into the stand-in program, which records its start and ends with 0.
  EXPECT_EXIT(
      {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        auto settings = updater_settings({"/files/latest.json"});
        settings["installDir"] = installed.string();
        start_shell(settings, "0.2.2");
        const auto signature = minisign_sign(s_keys, update, MinisignAlgorithm::prehashed, release_comment("0.2.3"));
        publish("latest.json", {{"version", "0.2.3"}, {"platforms", {{platform_key(), entry(update, signature)}}}});
        if (check()["availableVersion"] != "0.2.3") {
          std::_Exit(2);
        }
        const auto reply = command("desktop_update_install");
        std::cerr << "the install replied instead of restarting: " << reply.dump() << " " << errors.str() << std::endl;
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(installed / "share" / "version.txt"), "0.2.3\n");
  EXPECT_NE(read_file(data / "metainfo" / "com.kestrune.desktop.metainfo.xml").find("<release version=\"0.2.3\""),
            std::string::npos);
  EXPECT_NE(read_file(data / "applications" / "com.kestrune.desktop.desktop")
                .find("Exec=" + (installed / "bin" / "kestrune_desktop").string() + " %u"),
            std::string::npos);

  // The update kept the command working.
  EXPECT_EQ(fs::read_symlink(command_link), installed / "bin" / "kestrune_desktop");

  const auto uninstalled = as_user({(installed / "install-for-user").string(), "--uninstall"});
  ASSERT_EQ(uninstalled.status, 0) << uninstalled.output;
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(fs::symlink_status(command_link))) << uninstalled.output;
  EXPECT_EQ(read_file(mimeapps), associations);
  // The only empty folder left is the data folder itself, which install found in place (a user's
  // ~/.local/share is no installation's to remove).
  std::vector<std::string> empty;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (entry.is_directory() && fs::is_empty(entry.path()) && entry.path() != data) {
      empty.push_back(entry.path().string());
    }
  }
  EXPECT_EQ(empty, std::vector<std::string>{});
}

// A mimeapps.list kept elsewhere (a dotfiles checkout) and linked into the
// configuration folder: install and uninstall edit the link's target in
// place, in its mode, and keep the user's comments, even those of a group
// the varnholt: default leaves empty.
TEST_F(UpdateTest, APerUserInstallEditsALinkedMimeappsListInPlace) {
  const auto package = make_package("user-0.2.2.tar.gz", "0.2.2", {"--installer"});
  fs::create_directories(m_case / "unpacked");
  ASSERT_EQ(run_process({"tar", "-xzf", package.string(), "-C", (m_case / "unpacked").string()}).status, 0);
  const fs::path home = m_case / "home-linked";
  const fs::path link = home / ".config" / "mimeapps.list";
  const fs::path real = home / "dotfiles" / "mimeapps.list";
  fs::create_directories(link.parent_path());
  fs::create_directories(real.parent_path());
  const std::string mine =
      "# my defaults\n[Default Applications]\n# browsers\ntext/html=firefox.desktop\n\n"
      "[Added Associations]\n# kept by hand\nx-scheme-handler/varnholt=com.kestrune.desktop.desktop;\n";
  std::ofstream(real) << mine;
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("../dotfiles/mimeapps.list", link);
  const auto as_user = [&](const std::vector<std::string>& argv) {
    std::vector<std::string> full{"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "HOME=" + home.string()};
    full.insert(full.end(), argv.begin(), argv.end());
    return run_process(full);
  };
  const auto still_linked = [&](const char* when) {
    EXPECT_TRUE(fs::is_symlink(link)) << when;
    EXPECT_EQ(fs::read_symlink(link), "../dotfiles/mimeapps.list") << when;
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << when;
  };
  const auto installed = as_user({(m_case / "unpacked" / "kestrune-desktop" / "install-for-user").string()});
  ASSERT_EQ(installed.status, 0) << installed.output;
  still_linked("installed");
  EXPECT_EQ(read_file(real),
            "# my defaults\n[Default Applications]\nx-scheme-handler/varnholt=com.kestrune.desktop.desktop\n"
            "# browsers\ntext/html=firefox.desktop\n\n"
            "[Added Associations]\n# kept by hand\nx-scheme-handler/varnholt=com.kestrune.desktop.desktop;\n");

  const auto uninstalled =
      as_user({(home / ".local" / "share" / "kestrune-desktop" / "install-for-user").string(), "--uninstall"});
  ASSERT_EQ(uninstalled.status, 0) << uninstalled.output;
  still_linked("uninstalled");
  EXPECT_EQ(read_file(real),
            "# my defaults\n[Default Applications]\n# browsers\ntext/html=firefox.desktop\n\n"
            "[Added Associations]\n# kept by hand\n");
  // Nothing was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

// The command's place taken by something that is not ours (the user's own
// script, a link to another program): the install says so and leaves it,
// and so does the uninstall. A mimeapps.list that held only the varnholt:
// default goes with it.
TEST_F(UpdateTest, APerUserInstallLeavesACommandThatIsNotOurs) {
  const auto package = make_package("user-0.2.2.tar.gz", "0.2.2", {"--installer"});
  fs::create_directories(m_case / "unpacked");
  ASSERT_EQ(run_process({"tar", "-xzf", package.string(), "-C", (m_case / "unpacked").string()}).status, 0);
  const auto other = m_case / "other-program";
  std::ofstream(other) << "#!/bin/sh\n";
  const std::vector<std::function<void(const fs::path&)>> places = {
      [](const fs::path& command) { std::ofstream(command) << "#!/bin/sh\necho mine\n"; },
      [&](const fs::path& command) { fs::create_symlink(other, command); },
  };
  int index = 0;
  for (const auto& place : places) {
    const fs::path home = m_case / ("home-" + std::to_string(++index));
    const fs::path command = home / ".local" / "bin" / "kestrune-desktop";
    fs::create_directories(command.parent_path());
    place(command);
    const auto before = fs::is_symlink(command) ? fs::read_symlink(command).string() : read_file(command);
    const auto as_user = [&](const std::vector<std::string>& argv) {
      std::vector<std::string> full{"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "HOME=" + home.string()};
      full.insert(full.end(), argv.begin(), argv.end());
      return run_process(full);
    };
    const auto installed = as_user({(m_case / "unpacked" / "kestrune-desktop" / "install-for-user").string()});
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_NE(installed.output.find(command.string() + " is not Kestrune's; left alone"), std::string::npos)
        << installed.output;
    const auto uninstalled =
        as_user({(home / ".local" / "share" / "kestrune-desktop" / "install-for-user").string(), "--uninstall"});
    ASSERT_EQ(uninstalled.status, 0) << uninstalled.output;
    EXPECT_NE(uninstalled.output.find(command.string() + " is not Kestrune's; left alone"), std::string::npos)
        << uninstalled.output;
    EXPECT_EQ(fs::is_symlink(command) ? fs::read_symlink(command).string() : read_file(command), before);
    EXPECT_FALSE(fs::exists(home / ".config" / "mimeapps.list"));
  }
}

}  // namespace
}  // namespace kestrune::testing
