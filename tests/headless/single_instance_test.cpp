// One running copy: a second launch hands over to the first through the
// rendezvous socket.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <latch>
#include <thread>

#include "shellkit/headless/headless_backend.h"
#include "shellkit/services/single_instance.h"
#include "src/settings.h"

namespace {

using shellkit::services::LaunchMessage;
using shellkit::services::SingleInstance;

TEST(LaunchMessage, EncodingAndDecoding) {
  const LaunchMessage launch{"/home/a b", {"/usr/bin/kestrune_desktop", "varnholt://x", ""}};
  const auto text = shellkit::services::encode_launch_message(launch);
  EXPECT_EQ(text, std::string("/home/a b\0\0/usr/bin/kestrune_desktop\0varnholt://x\0", 50));
  const auto back = shellkit::services::decode_launch_message(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cwd, launch.cwd);
  EXPECT_EQ(back->args, launch.args);
  EXPECT_FALSE(shellkit::services::decode_launch_message("no separator"));
  EXPECT_EQ(shellkit::services::single_instance_socket_path("com.kestrune.desktop"),
            "/tmp/com_kestrune_desktop_si.sock");
  EXPECT_EQ(shellkit::services::single_instance_socket_path("a-b.c"), "/tmp/a_b_c_si.sock");
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = std::filesystem::temp_directory_path() / ("kestrune-si-" + std::to_string(::getpid()) + ".sock");
    std::filesystem::remove(m_path);
  }
  void TearDown() override { std::filesystem::remove(m_path); }

  // Builds an application whose only service is a single-instance service.
  std::pair<shellkit::AppHandle, SingleInstance*> build(shellkit::services::SecondLaunchHandler handler,
                                                        std::function<void()> end_process) {
    auto settings = kestrune::make_settings();
    settings->config_root = std::filesystem::temp_directory_path();
    auto service = std::make_unique<SingleInstance>(std::move(handler),
                                                    SingleInstance::Config{m_path, std::move(end_process)});
    auto* raw = service.get();
    shellkit::AppBuilder builder;
    builder.plugin(std::move(service));
    auto app = builder.build(std::move(*settings), std::make_unique<shellkit::headless::HeadlessBackend>());
    EXPECT_TRUE(app);
    return {*app, raw};
  }

  std::filesystem::path m_path;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverAndEnds) {
  std::promise<LaunchMessage> received;
  auto [first, first_service] = build(
      [&](const shellkit::AppHandle&, std::vector<std::string> args, std::string cwd) {
        received.set_value({std::move(cwd), std::move(args)});
      },
      [] { FAIL() << "the first copy must not end"; });
  ASSERT_TRUE(first_service->listening());
  EXPECT_EQ(std::filesystem::status(m_path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  bool second_ended = false;
  auto [second, second_service] = build({}, [&] { second_ended = true; });
  EXPECT_TRUE(second_ended);
  EXPECT_FALSE(second_service->listening());

  auto future = received.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto launch = future.get();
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
    std::vector<std::pair<shellkit::AppHandle, SingleInstance*>> built(copies);
    std::vector<std::thread> launches;
    for (int i = 0; i < copies; ++i) {
      launches.emplace_back([&, i] {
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
    EXPECT_EQ(ended.load(), copies - 1) << "round " << round;
    for (const auto& [app, service] : built) {
      service->on_exit(*app);
    }
  }
}

TEST_F(SingleInstanceTest, AStaleSocketFileIsReplaced) {
  {
    // A socket file whose listener is gone, as a crash leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(m_path));
  bool ended = false;
  auto [app, service] = build({}, [&] { ended = true; });
  EXPECT_FALSE(ended);
  EXPECT_TRUE(service->listening());
}

TEST_F(SingleInstanceTest, AFileThatIsNotASocketIsLeftAlone) {
  std::ofstream(m_path) << "not a socket";
  bool ended = false;
  auto [app, service] = build({}, [&] { ended = true; });
  EXPECT_FALSE(ended);
  EXPECT_FALSE(service->listening());
  EXPECT_TRUE(std::filesystem::exists(m_path));
}

}  // namespace
