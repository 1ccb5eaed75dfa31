#pragma once
// Runs the tests' outside peers (minisign, the Python HTTPS server) as child
// processes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrune::testing {

struct ProcessResult {
  int status = -1;     // the exit status; -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] looked up in PATH) to its end.
ProcessResult run_process(const std::vector<std::string>& argv);

// A child that keeps running; stopped (SIGTERM, then waited for) when the
// object goes.
class ChildProcess {
 public:
  // Starts argv with its standard output on a pipe; stderr stays the test's.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  // The next line of its standard output, without the newline; empty at its end.
  std::string read_line();

 private:
  pid_t m_pid = -1;
  int m_out = -1;
};

}  // namespace kestrune::testing
