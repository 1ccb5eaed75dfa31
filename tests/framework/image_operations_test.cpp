// The image group: a page's pictures from raw pixels within the limits, and
// files it names that cannot be used answered alike.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkOperationsTest, ImagesKeepTheirPixelsWithinTheLimits) {
  std::vector<int> pixels;
  for (int i = 0; i < 3 * 2 * 4; ++i) {
    pixels.push_back((i * 37) % 256);
  }
  const json image = ok(call("image.new", {{"rgba", pixels}, {"width", 3}, {"height", 2}}));
  EXPECT_EQ(ok(call("image.size", {{"rid", image}})), (json{{"width", 3}, {"height", 2}}));
  EXPECT_EQ(ok(call("image.rgba", {{"rid", image}})), json(pixels));

  const std::pair<json, std::string> refused[] = {
      {{{"rgba", std::vector<int>(20, 0)}, {"width", 3}, {"height", 2}},
       "image data is 20 bytes, width * height * 4 is 24"},
      {{{"rgba", json::array()}, {"width", 0}, {"height", 2}}, "image without pixels"},
      {{{"rgba", json::array()}, {"width", 16385}, {"height", 1}},
       "invalid args `width` for command `image.new`: invalid value: integer `16385`, expected a whole number of "
       "pixels up to 16384"},
      {{{"rgba", {1, 256, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.new`: invalid value: sequence, expected an array of bytes"},
      {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.new`: invalid value: string \"AAAA\", expected an array of bytes"},
      {{{"width", 1}, {"height", 1}}, "invalid args `rgba` for command `image.new`: missing required key rgba"},
      {{{"rgba", json::array()}, {"width", 16384}, {"height", 16384}}, "image larger than 16 MiB of pixels"},
      {{{"rgba", json::array()}, {"width", 2049}, {"height", 2048}}, "image larger than 16 MiB of pixels"},
  };
  for (const auto& [args, expected] : refused) {
    EXPECT_EQ(error(call("image.new", args)), expected) << args.dump().substr(0, 80);
  }
  // Decoding is the desktop backend's (its own test); here only raw pixels.
  EXPECT_EQ(error(call("image.from_bytes", {{"bytes", {137, 80, 78, 71}}})), "image decoding is not available");
  EXPECT_EQ(error(call("image.from_path", {{"path", "picture.png"}})), "image path must be absolute");
}

// image.from_path looks before it opens and answers every file it cannot
// use alike: a pipe's waiting writer stays waiting, a device is not opened,
// a file that claims no size is not read, and what is at the path (nothing,
// a folder, a device, a secret, a picture the backend cannot decode) does
// not show in the answer.
TEST_F(FrameworkOperationsTest, ImageFromPathAnswersEveryUnusableFileAlike) {
  const auto folder = std::filesystem::temp_directory_path() / ("framework-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that waits for a reader: the pipe's open must not release it.
  std::atomic<bool> released = false;
  std::atomic<pid_t> writer_task = 0;
  std::thread writer([&] {
    writer_task = static_cast<pid_t>(::syscall(SYS_gettid));
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    released = true;
    if (fd >= 0) {
      ::close(fd);
    }
  });
  const auto waiting = [&] {
    std::ifstream wchan("/proc/self/task/" + std::to_string(writer_task.load()) + "/wchan");
    std::string where;
    wchan >> where;
    return writer_task != 0 && where.find("partner") != std::string::npos;
  };
  // A real thread at a real pipe: waited for in real time.
  for (int i = 0; i < 5000 && !waiting(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(waiting()) << "the writer does not wait at the pipe";

  const auto secret = folder / "id_ed25519";
  std::ofstream(secret) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const auto locked = folder / "locked.png";
  std::ofstream(locked) << "\x89PNG";
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto empty = folder / "empty.png";
  std::ofstream{empty};

  const std::string unusable = "not a readable image file";
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), folder / "missing.png", locked,
                                            secret, empty, folder, std::filesystem::path("/proc/self/pagemap")}) {
    EXPECT_EQ(error(call("image.from_path", {{"path", path.string()}})), unusable) << path;
  }
  EXPECT_FALSE(released) << "opening the pipe released its writer";

  // Release the writer by reading the pipe ourselves.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  ::close(reader);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace shellkit::testing
