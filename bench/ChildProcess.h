#pragma once
// Child processes for the benchmarks: started with posix_spawn, their
// standard output sent to a file, their CPU time and peak memory taken from
// wait4 when they end.
//
// A child's ru_maxrss also counts the memory of the process that it was
// exec'd from (Linux keeps the larger of the old and the new address space),
// so a child of the benchmark would show the benchmark's own size. With
// `throughTime`, GNU time (a small C program) starts the child and reports
// its figures instead.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

struct ChildResult {
  int exitStatus = -1;  // or 128 + signal
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user + system
  long peakRssKiB = 0;
};

class ChildProcess {
 public:
  // Runs `argv` with standard output and standard error going to `outputFile`.
  ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& outputFile,
               bool throughTime = false) {
    std::vector<std::string> argv = command;
    if (throughTime) {
      timeFile_ = outputFile.string() + ".time";
      argv.insert(argv.begin(), {"/usr/bin/time", "-o", timeFile_.string(), "-f", "%U %S %M"});
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    start_ = Clock::now();
    const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + argv[0]);
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  Clock::time_point Start() const { return start_; }

  // Waits for the end; the wall time counts from `from` (default: the start).
  ChildResult Wait(std::optional<Clock::time_point> from = std::nullopt) {
    ChildResult result;
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0) {
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    }
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - from.value_or(start_)).count();
    pid_ = -1;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                        usage.ru_stime.tv_usec * 1e-6;
    result.peakRssKiB = usage.ru_maxrss;
    if (!timeFile_.empty()) {
      double user = 0, system = 0;
      long rss = 0;
      FILE* file = std::fopen(timeFile_.c_str(), "r");
      // GNU time writes a line of its own first when the command failed.
      char line[256];
      while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "%lf %lf %ld", &user, &system, &rss) == 3) {
          result.cpuSeconds = user + system;
          result.peakRssKiB = rss;
        }
      }
      if (file != nullptr) std::fclose(file);
    }
    return result;
  }

 private:
  pid_t pid_ = -1;
  Clock::time_point start_;
  std::filesystem::path timeFile_;
};

// The folder of the running executable (the build's bin/).
inline std::filesystem::path ExecutableFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

}  // namespace bench
