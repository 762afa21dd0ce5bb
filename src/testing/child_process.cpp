/*
 * Forks and executes a program with its stderr sent into a pipe, collects that output to its end,
 * then waits for the exit code.
 */
#include "testing/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace qel::testing {

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args) {
  ChildRun run;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return run;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must not change or go away before execv.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got;
  // Draining the pipe before waitpid matters: a child blocked on a full pipe would never exit. The
  // loop ends once no write end is open, which is why the parent closed its own.
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    run.err.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

}  // namespace qel::testing
