// One running copy: a second launch hands over to the first through the
// rendezvous socket. Real: the socket, its listening thread and the other
// processes are real, so what they do is waited for in real time.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "shellkit/builder/app_builder.h"
#include "shellkit/headless/headless_backend.h"
#include "shellkit/services/single_instance.h"
#include "src/settings.h"

namespace {

using shellkit::services::LaunchMessage;
using shellkit::services::SingleInstance;

// Runs several copies of the single-instance service inside one test process and checks that one
// listens while the others pass on their launch and end. The fixture gives each test its own
// socket path, lock file and owner-only folder, and build() wraps a service in a real application,
// so that the hand-over has already been decided when it returns. Tests then look at listening(),
// socket_path() and the end callback, and call on_exit() to free the path. The later parts put
// stale sockets, foreign files, slow clients and a second user in the way of the meeting point.
TEST(LaunchMessage, EncodingAndDecoding) {
  const LaunchMessage launch{"/home/a b", {"/usr/bin/kestrune_desktop", "varnholt://x", ""}};
  const auto text = shellkit::services::encode_launch_message(launch);
  // The length is given because the text contains NULs, at which a plain C string would stop. It
  // adds up as 9 bytes of folder, 2 NULs, 25 bytes of program path, a NUL, 12 bytes of URL and a
  // last NUL: 50. The empty third argument adds no bytes of its own and shows only as that last
  // NUL, yet decoding has to bring it back.
  EXPECT_EQ(text, std::string("/home/a b\0\0/usr/bin/kestrune_desktop\0varnholt://x\0", 50));
  const auto back = shellkit::services::decode_launch_message(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cwd, launch.cwd);
  EXPECT_EQ(back->args, launch.args);
  // Text without the double NUL between folder and arguments has no valid reading, so decoding
  // yields nothing rather than a message with made-up parts.
  EXPECT_FALSE(shellkit::services::decode_launch_message("no separator"));
  EXPECT_EQ(shellkit::services::single_instance_socket_path("com.kestrune.desktop"),
            "/tmp/com_kestrune_desktop_si.sock");
  // Dashes are replaced by underscores just as dots are.
  EXPECT_EQ(shellkit::services::single_instance_socket_path("a-b.c"), "/tmp/a_b_c_si.sock");
}

// The process's umask, read without changing it.
std::string process_umask() {
  // umask() can only report the old mask by setting a new one, which would disturb the very value
  // the concurrent test watches. The kernel's status file gives it without that side effect.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      // The search starts at 6, just past "Umask:", and skips the padding, so a line "Umask:",
      // tab, "0022" gives "0022".
      return line.substr(line.find_first_not_of(" \t", 6));
    }
  }
  // Reached when the status file has no such line; the caller then compares two empty strings.
  return {};
}

// A socket at path, bound by this process and closed again: a socket file
// nobody listens on, as a crash leaves it.
void make_stale_socket(const std::filesystem::path& path) {
  // Closing a bound socket does not unlink its file, and without listen() a later connect to it is
  // refused. Together these leave the state the tests want.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short of its end, so the path stays
  // NUL-terminated; a longer one would be cut off.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // A failed assertion leaves only this helper, not the test that called it, which is why the
  // stale-file test checks for the file again itself.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// A local client that sends its bytes one at a time, a little under every
// two seconds apart, until told to stop or out of bytes.
class DribblingClient {
 public:
  // Returns only once the connection stands or the attempt is over, so a test can rely on the
  // service having this client before it goes on.
  explicit DribblingClient(const std::filesystem::path& path) {
    // The path is copied into the thread, since the reference passed in may be gone while the
    // thread still runs.
    m_thread = std::thread([this, path] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        m_connected = true;
        // Left alone the client lasts 20 times 1.5 seconds, 30 in all. That is far longer than the
        // 10 seconds a test waits, so a service that served it to the end would be noticed.
        for (int i = 0; i < 20 && !m_stop; ++i) {
          // Once the service has closed the connection, MSG_NOSIGNAL turns the write into an error
          // instead of a SIGPIPE that would kill the test process.
          if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
            break;
          }
          std::unique_lock lock(m_mutex);
          // Waiting on the condition rather than sleeping lets the destructor cut the pause short.
          m_wake.wait_for(lock, std::chrono::milliseconds(1500), [this] { return m_stop.load(); });
        }
      }
      ::close(fd);
      // Set on a failed connect too; otherwise the constructor would spin for ever.
      m_done = true;
    });
    while (!m_connected && !m_done) {
      std::this_thread::yield();
    }
  }
  ~DribblingClient() {
    // The flag goes up before the wake-up because the waiting thread checks it on waking and would
    // otherwise go back to sleep. The join has to come before the members the thread uses are
    // destroyed.
    m_stop = true;
    m_wake.notify_all();
    m_thread.join();
  }
  bool done() const { return m_done; }

 private:
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from meeting on one socket.
    m_path = std::filesystem::temp_directory_path() / ("kestrune-si-" + std::to_string(::getpid()) + ".sock");
    // A process with the same id may have left these files behind, and a leftover would change
    // what the first launch finds.
    std::filesystem::remove(m_path);
    std::filesystem::remove(m_path.string() + ".lock");
    std::string folder = (std::filesystem::temp_directory_path() / "kestrune-si-private-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, hence the modifiable string, and
    // creates the folder with access for its owner only.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    m_private = folder;
  }
  void TearDown() override {
    std::filesystem::remove(m_path);
    std::filesystem::remove(m_path.string() + ".lock");
    std::filesystem::remove_all(m_private);
  }

  // Builds an application whose only service is a single-instance service.
  std::pair<shellkit::AppHandle, SingleInstance*> build(shellkit::services::SecondLaunchHandler handler,
                                                        std::function<void()> end_process) {
    auto settings = kestrune::make_settings();
    settings->config_root = std::filesystem::temp_directory_path();
    settings->service_settings["single-instance"] = {{"socket", m_path.string()}};
    auto service = std::make_unique<SingleInstance>(
        std::move(handler), SingleInstance::Config{std::move(end_process), m_private_in_use ? m_private : ""});
    // Taken before the move, after which the unique pointer is empty. The application owns the
    // service, so the pointer is good only as long as the application lives.
    auto* raw = service.get();
    shellkit::AppBuilder builder;
    builder.add_service(std::move(service));
    auto app = builder.build(std::move(*settings), std::make_unique<shellkit::headless::HeadlessBackend>());
    // An assertion that returns cannot be used here, as the method has a return value.
    EXPECT_TRUE(app);
    return {*app, raw};
  }

  std::filesystem::path m_path;
  std::filesystem::path m_private;  // an owner-only folder, as $XDG_RUNTIME_DIR is
  // Switched off before build() to give the service an empty private folder, leaving it nowhere
  // else to meet.
  bool m_private_in_use = true;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverAndEnds) {
  std::promise<LaunchMessage> received;
  auto [first, first_service] = build(
      [&](const shellkit::AppHandle&, std::vector<std::string> args, std::string cwd) {
        // A promise accepts one value only, so this handler allows for a single hand-over.
        received.set_value({std::move(cwd), std::move(args)});
      },
      [] { FAIL() << "the first copy must not end"; });
  ASSERT_TRUE(first_service->listening());
  EXPECT_EQ(std::filesystem::status(m_path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  bool second_ended = false;
  // The handler is empty because this copy is expected to hand over and never receive. Its end
  // callback has run by the time build() returns, so a plain bool is enough.
  auto [second, second_service] = build({}, [&] { second_ended = true; });
  EXPECT_TRUE(second_ended);
  EXPECT_FALSE(second_service->listening());

  auto future = received.get_future();
  // The message travels over the real socket and may arrive after the second build() has returned,
  // hence the wait with a limit.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto launch = future.get();
  // Both copies live in this process, so the folder and the program name received must be the
  // test's own.
  EXPECT_EQ(launch.cwd, std::filesystem::current_path().string());
  ASSERT_FALSE(launch.args.empty());
  EXPECT_NE(launch.args[0].find("headless_tests"), std::string::npos);

  first_service->on_exit(*first);
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(SingleInstanceTest, LaunchesAtTheSameMomentLeaveExactlyOneRunning) {
  for (int round = 0; round < 10; ++round) {
    constexpr int copies = 4;
    std::latch start(copies);
    std::atomic<int> ended{0};
    // Sized in advance so that each thread writes its own element and no lock is needed.
    std::vector<std::pair<shellkit::AppHandle, SingleInstance*>> built(copies);
    std::vector<std::thread> launches;
    for (int i = 0; i < copies; ++i) {
      launches.emplace_back([&, i] {
        // Holds every thread until the fourth arrives, so that the launches really compete for the
        // path.
        start.arrive_and_wait();
        built[i] = build([](const shellkit::AppHandle&, std::vector<std::string>, std::string) {}, [&] { ++ended; });
      });
    }
    for (auto& launch : launches) {
      launch.join();
    }
    int listening = 0;
    for (const auto& [app, service] : built) {
      listening += service->listening() ? 1 : 0;
    }
    EXPECT_EQ(listening, 1) << "round " << round;
    // Of four copies one listens and three end; a copy that did neither would be running unnoticed
    // beside the first.
    EXPECT_EQ(ended.load(), copies - 1) << "round " << round;
    for (const auto& [app, service] : built) {
      // Frees the path, so the next round starts without a listener.
      service->on_exit(*app);
    }
  }
}

TEST_F(SingleInstanceTest, AStaleSocketFileIsReplaced) {
  make_stale_socket(m_path);
  ASSERT_TRUE(std::filesystem::exists(m_path));
  bool ended = false;
  auto [app, service] = build({}, [&] { ended = true; });
  EXPECT_FALSE(ended);
  EXPECT_TRUE(service->listening());
  EXPECT_EQ(service->socket_path(), m_path);
  service->on_exit(*app);
}

TEST_F(SingleInstanceTest, AFileThatIsNotASocketIsLeftAloneAndTheCopiesMeetPrivately) {
  std::ofstream(m_path) << "not a socket";
  bool ended = false;
  auto [app, service] = build({}, [&] { ended = true; });
  EXPECT_FALSE(ended);
  ASSERT_TRUE(service->listening());
  // The private folder keeps the file name of the blocked path, which is how a later copy finds
  // the same place without being told.
  EXPECT_EQ(service->socket_path(), m_private / m_path.filename());
  bool second_ended = false;
  auto [second, second_service] = build({}, [&] { second_ended = true; });
  EXPECT_TRUE(second_ended);
  EXPECT_FALSE(second_service->listening());
  service->on_exit(*app);
  std::ifstream kept(m_path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a socket");
}

TEST_F(SingleInstanceTest, WithoutAPrivateFolderAPathNotOursMeansRunningAlone) {
  m_private_in_use = false;
  std::ofstream(m_path) << "not a socket";
  bool ended = false;
  auto [app, service] = build({}, [&] { ended = true; });
  EXPECT_FALSE(ended);
  // Neither ended nor listening: the copy runs, but no later launch can reach it.
  EXPECT_FALSE(service->listening());
  EXPECT_TRUE(std::filesystem::exists(m_path));
}

TEST_F(SingleInstanceTest, ConcurrentLaunchesLeaveTheUmaskAlone) {
  // A known mask makes the comparison meaningful. Under 022 a newly bound socket would get mode
  // 0755, so the 0600 checked below has to come from the service itself.
  const mode_t before = ::umask(022);
  const std::string expected = process_umask();
  for (int round = 0; round < 5; ++round) {
    std::latch start(3);
    std::vector<std::pair<shellkit::AppHandle, SingleInstance*>> built(3);
    std::vector<std::thread> launches;
    for (int i = 0; i < 3; ++i) {
      launches.emplace_back([&, i] {
        start.arrive_and_wait();
        built[i] = build([](const shellkit::AppHandle&, std::vector<std::string>, std::string) {}, [] {});
      });
    }
    for (auto& launch : launches) {
      launch.join();
    }
    // The mask belongs to the whole process. If copies narrowed it and put it back at overlapping
    // times, one could restore another's narrowed value and leave it behind.
    EXPECT_EQ(process_umask(), expected) << "round " << round;
    for (const auto& [app, service] : built) {
      if (service->listening()) {
        struct stat info {};
        // lstat looks at the entry itself, so a link in the socket's place would not pass for the
        // socket.
        ASSERT_EQ(::lstat(service->socket_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
      }
      service->on_exit(*app);
    }
  }
  ::umask(before);
}

TEST_F(SingleInstanceTest, ADribblingClientHoldsNeitherLaterLaunchesNorExit) {
  std::promise<void> received;
  auto [first, first_service] =
      build([&](const shellkit::AppHandle&, std::vector<std::string>, std::string) { received.set_value(); }, [] {});
  ASSERT_TRUE(first_service->listening());
  {
    // Twenty bytes, each a little under two seconds after the last: half a
    // minute of one connection if only each read had a time-out.
    DribblingClient dribbler(m_path);
    bool second_ended = false;
    auto [second, second_service] = build({}, [&] { second_ended = true; });
    EXPECT_TRUE(second_ended);
    auto future = received.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the later launch waited behind the dribbling client";
    // Still sending, so the hand-over did not have to wait for this client to finish.
    EXPECT_FALSE(dribbler.done());
  }
  // Exit while a dribbling client is connected ends at once.
  DribblingClient dribbler(m_path);
  // A client whose connection is dropped learns of it at its next send, up to 1.5 seconds later.
  // Still finding it busy therefore means that on_exit() returned quickly.
  first_service->on_exit(*first);
  EXPECT_FALSE(dribbler.done()) << "exit waited for the dribbling client";
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

// Another local user holds the rendezvous path: the copies of this user still
// meet, in the private folder, and the other user's file stays.
enum class Taken { listening_socket, stale_socket, regular_file, lock_file };

// Repeats one scenario for each kind of obstacle in Taken. Giving files to another user needs
// root, so under an ordinary account these tests are skipped.
class RendezvousOfAnotherUser : public SingleInstanceTest, public ::testing::WithParamInterface<Taken> {
 protected:
  static constexpr uid_t other = 65534;  // nobody

  void SetUp() override {
    if (::getuid() != 0) {
      GTEST_SKIP() << "needs root to act as a second user (setpriv to uid " << other << ")";
    }
    SingleInstanceTest::SetUp();
  }
  void TearDown() override {
    // The holder is -1 until a fork succeeds, and kill() with -1 would signal every process root
    // can reach. The wait afterwards collects the child so that it does not stay as a zombie.
    if (m_holder > 0) {
      ::kill(m_holder, SIGKILL);
      ::waitpid(m_holder, nullptr, 0);
    }
    // Runs after a skipped SetUp() too, when the paths are still empty; the base class would then
    // remove a file named ".lock" from the current folder.
    if (::getuid() == 0) {
      SingleInstanceTest::TearDown();
    }
  }

  // A process of the other user listening on the rendezvous path.
  void listen_as_other_user() {
    const std::string script =
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(sys.argv[1])\n"
        "s.listen(8)\n"
        "while True:\n"
        "    c, _ = s.accept()\n"
        "    c.close()\n";
    // The child replaces itself with the script under the other user id. Should that fail, _exit()
    // ends it without running the test program's own exit handlers a second time.
    m_holder = ::fork();
    ASSERT_GE(m_holder, 0);
    if (m_holder == 0) {
      ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
               script.c_str(), m_path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Gives the script up to about 5 seconds to bind, and goes on as soon as the file shows.
    for (int i = 0; i < 5000 && !std::filesystem::exists(m_path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::filesystem::exists(m_path));
  }

  pid_t m_holder = -1;
};

TEST_P(RendezvousOfAnotherUser, OneCopyPerUserStillHolds) {
  std::filesystem::path taken = m_path;
  switch (GetParam()) {
    case Taken::listening_socket: listen_as_other_user(); break;
    case Taken::stale_socket: make_stale_socket(m_path); break;
    case Taken::regular_file: std::ofstream(m_path) << "someone else's"; break;
    case Taken::lock_file:
      // Here the socket path stays free and only the lock beside it belongs to someone else.
      taken = m_path.string() + ".lock";
      std::ofstream(taken) << "";
      break;
  }
  // Files made by this test belong to root at first; the listening socket already has the other
  // owner, for which this changes nothing.
  ASSERT_EQ(::chown(taken.c_str(), other, other), 0);
  struct stat before {};
  // Inode and owner are noted so that a file removed and made anew under the same name can be told
  // from the untouched one.
  ASSERT_EQ(::lstat(taken.c_str(), &before), 0);

  std::atomic<int> handed_over{0};
  std::vector<std::pair<shellkit::AppHandle, SingleInstance*>> built;
  for (int launch = 0; launch < 3; ++launch) {
    built.push_back(
        build([&](const shellkit::AppHandle&, std::vector<std::string>, std::string) { ++handed_over; }, [] {}));
  }
  int listening = 0;
  for (const auto& [app, service] : built) {
    if (service->listening()) {
      ++listening;
      // A foreign lock file alone does not drive the copies away from the usual path; a foreign
      // file on the path itself sends them to the private folder.
      EXPECT_EQ(service->socket_path(), GetParam() == Taken::lock_file ? m_path : m_private / m_path.filename());
    }
  }
  EXPECT_EQ(listening, 1);
  // Hand-overs arrive in their own time, so this polls for up to about 10 seconds. Three launches
  // with one listener make two of them.
  for (int i = 0; i < 10'000 && handed_over < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(handed_over.load(), 2);
  for (const auto& [app, service] : built) {
    service->on_exit(*app);
  }
  struct stat after {};
  // Checked after every on_exit(), so neither starting nor exiting may have touched the file.
  ASSERT_EQ(::lstat(taken.c_str(), &after), 0) << "the other user's file was removed";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, other);
}

INSTANTIATE_TEST_SUITE_P(Taken, RendezvousOfAnotherUser,
                         ::testing::Values(Taken::listening_socket, Taken::stale_socket, Taken::regular_file,
                                           Taken::lock_file),
                         [](const auto& taken) {
                           switch (taken.param) {
                             case Taken::listening_socket: return std::string("ListeningSocket");
                             case Taken::stale_socket: return std::string("StaleSocket");
                             case Taken::regular_file: return std::string("RegularFile");
                             case Taken::lock_file: return std::string("LockFile");
                           }
                           // Only for a value outside the enum; each listed one has returned its
                           // name above.
                           return std::string();
                         });

}  // namespace
