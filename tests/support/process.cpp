/*
 * Starts child processes with posix_spawnp and reads what they print through a pipe. run_process
 * drains the pipe to its end and then reaps the child, while ChildProcess holds the pid and the
 * read end until it is destroyed. Both rely on spawn, which reports failure as a Spawned with -1
 * in both fields.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kestrune::testing {

namespace {

struct Spawned {
  pid_t pid = -1;
  int out = -1;
};

// argv with its standard output (and, when asked, error) on a pipe.
Spawned spawn(const std::vector<std::string>& argv, bool with_stderr) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the started program; the dup2 copies on its standard
  // streams do not inherit the flag and stay open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (with_stderr) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  }
  std::vector<char*> args;
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end goes right after this, since a read would never see end of file while
  // it stayed open.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (failed != 0) {
    ::close(pipe_fds[0]);
    return {};
  }
  return {pid, pipe_fds[0]};
}

// A signal that interrupts the wait just repeats it. Exit code 3 comes back as 3, a child killed
// by a signal as -1.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv) {
  ProcessResult result;
  const auto child = spawn(argv, true);
  if (child.pid < 0) {
    result.output = "cannot start " + argv.at(0);
    return result;
  }
  char buffer[4096];
  while (true) {
    const auto got = ::read(child.out, buffer, sizeof(buffer));
    if (got > 0) {
      result.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(child.out);
  // Reaped after the drain: a child blocked on a full pipe could not exit, and waiting first would
  // hang.
  result.status = wait_for(child.pid);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  const auto child = spawn(argv, false);
  m_pid = child.pid;
  m_out = child.out;
}

// The checks matter when the start failed: kill with pid -1 would signal every process the user
// may signal.
ChildProcess::~ChildProcess() {
  if (m_out >= 0) {
    ::close(m_out);
  }
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    wait_for(m_pid);
  }
}

// Reads one byte at a time because nothing is buffered between calls; bytes taken past the newline
// would be lost to the next call.
std::string ChildProcess::read_line() {
  std::string line;
  char c = 0;
  while (m_out >= 0) {
    const auto got = ::read(m_out, &c, 1);
    if (got == 1 && c != '\n') {
      line += c;
    } else if (got == 1 || got == 0 || errno != EINTR) {
      break;
    }
  }
  return line;
}

}  // namespace kestrune::testing
