// Recording throughput: airwavebottler-cli splitting a fast local stream
// into song files, against raw readers that copy the same stream to one file
// without looking at it (a reader of our own and curl). Every contender gets
// a fresh server sending as fast as it is read; the contenders take turns,
// so that they share the machine's state.
//
//   throughput_bench [--mib N] [--runs N] [--dir DIR] [--bin DIR]
//
// The stream: icy-metaint 16000, the current title in every metadata block,
// a new title every 16 MiB. The recording is checked byte for byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchStream.h"
#include "ChildProcess.h"
#include "IcyServer.h"

namespace fs = std::filesystem;

namespace {

using bench::CheckRecording;
using bench::kMetaint;
using bench::kMiB;

// The raw reader: sends the request, then copies every byte it gets to the
// file, in writes of up to `writeSize` bytes, until the server closes.
int RunRawReader(int port, const char* file, size_t writeSize) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nIcy-MetaData:1\r\n\r\n";
  if (::send(sock, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return 1;
  const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::recv(sock, buffer.data(), buffer.size(), 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, std::min<size_t>(n - done, writeSize));
      if (w < 0) return 1;
      done += w;
    }
  }
  ::close(out);
  ::close(sock);
  return 0;
}

struct Contender {
  std::string name;
  // The server holds the connection open after the last block instead of
  // closing it, and the recording is stopped (SIGINT) once its last song is
  // whole: a stream that never drops.
  bool stopAtEnd = false;
  std::function<std::vector<std::string>(int port, const fs::path& dest)> command;
  // Checks the output in `dest`; an empty text means it is right.
  std::function<std::string(const fs::path& dest, const bench::ChildResult& result)> check;
};

// Stops the recorder that `child` runs under GNU time (which ignores
// SIGINT itself) once the last song file is whole. False if it never is.
bool StopWhenWhole(const bench::ChildProcess& child, const fs::path& dest, uint64_t audioBytes) {
  const auto [lastSong, size] = bench::LastSong(dest, audioBytes);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  std::error_code error;
  while (fs::file_size(lastSong, error) != size || error) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string children = "/proc/" + std::to_string(child.Pid()) + "/task/" + std::to_string(child.Pid()) + "/children";
  const pid_t recorder = static_cast<pid_t>(std::atol(bench::ReadFile(children).c_str()));
  return recorder > 0 && ::kill(recorder, SIGINT) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 1024;
  int runs = 3;
  fs::path dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path bin = bench::ExecutableFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw-reader" && i + 3 < argc) {
      return RunRawReader(std::atoi(argv[i + 1]), argv[i + 2], std::strtoull(argv[i + 3], nullptr, 10));
    }
    if (arg == "--mib" && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else {
      std::cerr << "usage: throughput_bench [--mib N] [--runs N] [--dir DIR] [--bin DIR]\n";
      return 2;
    }
  }
  const uint64_t audioBytes = bench::AudioBytesOf(mib);
  const fs::path cli = bin / "airwavebottler-cli";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  if (!fs::exists(cli)) {
    std::cerr << cli << " is missing\n";
    return 2;
  }
  if (!fs::exists("/usr/bin/time")) {
    std::cerr << "/usr/bin/time is missing (Debian package time)\n";
    return 2;
  }

  const station::IcyServerOptions options = bench::StationOptions(audioBytes);
  const uint64_t streamBytes = bench::StreamBytes(options, audioBytes);
  auto checkRaw = [&](const fs::path& dest, const bench::ChildResult&) -> std::string {
    std::error_code error;
    const uint64_t size = fs::file_size(dest / "stream.raw", error);
    if (error) return "no stream.raw";
    if (size != streamBytes) return std::to_string(size) + " bytes instead of " + std::to_string(streamBytes);
    return {};
  };

  auto recorder = [&](std::vector<std::string> options) {
    return [&, options](int port, const fs::path& dest) {
      std::vector<std::string> command{cli.string(), "record", "127.0.0.1:" + std::to_string(port) + "/",
                                       "--split", "--dest", dest.string()};
      command.insert(command.end(), options.begin(), options.end());
      return command;
    };
  };
  // The server's close after the last block ends the recording with a stop
  // reason (exit status 1), a stop with status 0.
  auto checkRecording = [&](int status) {
    return [&, status](const fs::path& dest, const bench::ChildResult& result) -> std::string {
      if (result.exitStatus != status) return "exit status " + std::to_string(result.exitStatus);
      return CheckRecording(dest, audioBytes);
    };
  };

  const std::vector<Contender> contenders = {
      // The ceiling that the server and loopback set, without a disk.
      {"reader to /dev/null", false,
       [&](int port, const fs::path&) {
         return std::vector<std::string>{self.string(), "--raw-reader", std::to_string(port), "/dev/null",
                                         "1048576"};
       },
       [](const fs::path&, const bench::ChildResult& result) -> std::string {
         return result.exitStatus == 0 ? "" : "exit status " + std::to_string(result.exitStatus);
       }},
      {"raw reader", false,
       [&](int port, const fs::path& dest) {
         return std::vector<std::string>{self.string(), "--raw-reader", std::to_string(port),
                                         (dest / "stream.raw").string(), "1048576"};
       },
       checkRaw},
      // The same with one write per 16000 bytes, as a recorder that appends
      // each block on its own has to write.
      {"raw reader, 16000 B writes", false,
       [&](int port, const fs::path& dest) {
         return std::vector<std::string>{self.string(), "--raw-reader", std::to_string(port),
                                         (dest / "stream.raw").string(), std::to_string(kMetaint)};
       },
       checkRaw},
      {"curl", false,
       [&](int port, const fs::path& dest) {
         // curl takes an "ICY 200 OK" answer for HTTP/0.9 and keeps it whole.
         return std::vector<std::string>{"curl", "-sS", "--http0.9", "-o", (dest / "stream.raw").string(), "-H",
                                         "Icy-MetaData: 1", "http://127.0.0.1:" + std::to_string(port) + "/"};
       },
       checkRaw},
      {"airwavebottler-cli", false, recorder({}), checkRecording(1)},
      // A stream that never drops, recorded without and with Reconnect.
      {"airwavebottler-cli, stopped", true, recorder({}), checkRecording(0)},
      {"airwavebottler-cli --reconnect, stopped", true, recorder({"--reconnect"}), checkRecording(0)},
  };

  std::string pattern = (dir / "awb-throughput-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  std::cout << "stream: " << audioBytes << " audio bytes (" << audioBytes / kMiB << " MiB), " << streamBytes
            << " bytes on the wire; " << runs << " runs; files in " << work << "\n";

  bench::Results results(audioBytes);
  bool ok = true;
  for (int run = 1; run <= runs && ok; ++run) {
    for (const Contender& contender : contenders) {
      const fs::path dest = work / "dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      station::IcyServerOptions own = options;
      if (contender.stopAtEnd) {
        own.audioLimit = UINT64_MAX;
        own.stallAfterStreamBytes = streamBytes - bench::HeadBytes(options);
      }
      station::IcyServer server(own);
      bench::ChildProcess child(contender.command(server.Port(), dest), work / "output.txt", true);
      if (contender.stopAtEnd && !StopWhenWhole(child, dest, audioBytes)) {
        std::cout << contender.name << ": the last song did not become whole\n";
        ok = false;
        break;
      }
      const bench::ChildResult result = child.Wait();
      const std::string error = contender.check(dest, result);
      results.Add(run, contender.name, result, error);
      if (!error.empty()) {
        std::cout << bench::ReadFile(work / "output.txt").substr(0, 4000) << "\n";
        ok = false;
        break;
      }
    }
  }
  fs::remove_all(work);
  if (!ok) return 1;

  std::vector<std::string> names;
  for (const Contender& contender : contenders) names.push_back(contender.name);
  results.PrintMedians(names, runs);
  const double cliSpeed = results.Speed("airwavebottler-cli");
  for (const char* raw : {"raw reader", "raw reader, 16000 B writes", "curl"}) {
    std::printf("  throughput of airwavebottler-cli / %s: %.2f (goal >= 0.80)\n", raw, cliSpeed / results.Speed(raw));
  }
  std::printf("  a stream that never drops, with --reconnect / without: throughput %.2f, CPU per GiB %.2f"
              " (goal: 1, within the noise)\n",
              results.Speed("airwavebottler-cli --reconnect, stopped") / results.Speed("airwavebottler-cli, stopped"),
              results.CpuPerGiB("airwavebottler-cli --reconnect, stopped") /
                  results.CpuPerGiB("airwavebottler-cli, stopped"));
  return 0;
}
