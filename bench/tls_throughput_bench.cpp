// Recording throughput over TLS: airwavebottler-cli recording a fast local
// ICY stream over https, split into songs, against curl copying the same TLS
// stream into a file. Beside them, TcpClient alone reading it as a recording
// does (lines for the head, then the demultiplexer over ReadAvailable
// pieces, one file write per 16000-byte audio block) shows what the rest of
// the recorder costs. A TLS server with a certificate from a CA made at
// start (curl gets it with --cacert, the recorder with --ca-file, the reader
// through SetExtraCaFile) sits in front of a fresh ICY server for every
// contender; the contenders take turns. The same reader and curl over plain
// TCP, straight from the ICY server, show what TLS costs.
//
//   tls_throughput_bench [--mib N] [--runs N] [--dir DIR]
//
// The stream: icy-metaint 16000, the current title in every metadata block,
// a new title every 16 MiB. The recording and the reader's audio are
// checked byte for byte.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BenchStream.h"
#include "ChildProcess.h"
#include "IcyServer.h"
#include "TlsTestServer.h"
#include "engine/IcyDemuxer.h"
#include "net/TcpClient.h"
#include "net/TlsSession.h"

namespace fs = std::filesystem;

namespace {

using bench::kMetaint;
using bench::kMiB;

constexpr size_t kReadPiece = 256 * 1024;  // as the recording worker asks

// The reader: the request and the head as the handshake reads them, then the
// body as the pump reads it; audio goes to `file`, one write per block. Ends
// with status 0 when the server closes the stream in order.
int RunReader(bool tls, int port, const char* caFile, const char* file) {
  if (tls) SetExtraCaFile(std::string(caFile));
  TcpClient client("127.0.0.1", port, tls ? Transport::Tls : Transport::Tcp);
  const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  std::string title;
  try {
    client.Connect();
    client.WriteLine("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nIcy-MetaData:1\r\n");
    if (client.ReadLine() != "ICY 200 OK") return 1;
    while (!client.ReadLine().empty()) {
    }
    IcyDemuxer demuxer(kMetaint, true);
    std::string block;
    block.reserve(kMetaint);
    while (true) {
      std::string_view input = client.ReadAvailable(std::clamp<size_t>(demuxer.Wanted(), 1, kReadPiece));
      while (true) {
        IcyDemuxer::Event event = demuxer.Next(input);
        if (event == IcyDemuxer::Event::NeedMore) break;
        if (event == IcyDemuxer::Event::Audio) block.append(demuxer.Bytes());
        if (event == IcyDemuxer::Event::Metadata) {
          if (!demuxer.Bytes().empty()) title = TitleFromMetadata(demuxer.Bytes());
          if (::write(out, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
          block.clear();
        }
      }
    }
  } catch (const TcpError& error) {
    ::close(out);
    if (std::string(error.what()) == "Connection closed gracefully.") return 0;
    std::cerr << error.what() << "\n";
    return 1;
  }
}

// The TLS side of one connection: the request goes on to the ICY server,
// whose answer comes back encrypted until it closes.
void Relay(int icyPort, TlsServerConnection& connection) {
  std::string request;
  if (!connection.ReceiveUntil("\r\n\r\n", &request)) return;
  const int icy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(icyPort));
  if (::connect(icy, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(icy, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    std::vector<char> buffer(1 << 20);
    while (true) {
      const ssize_t n = ::recv(icy, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !connection.Send(std::string_view(buffer.data(), static_cast<size_t>(n)))) break;
    }
  }
  ::close(icy);
}

struct Contender {
  std::string name;
  bool tls;
  std::function<std::vector<std::string>(int port, const fs::path& dest)> command;
  std::function<std::string(const fs::path& dest, const bench::ChildResult& result)> check;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 1024;
  int runs = 3;
  fs::path dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reader" && i + 4 < argc) {
      return RunReader(std::string(argv[i + 1]) == "tls", std::atoi(argv[i + 2]), argv[i + 3], argv[i + 4]);
    }
    if (arg == "--mib" && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::cerr << "usage: tls_throughput_bench [--mib N] [--runs N] [--dir DIR]\n";
      return 2;
    }
  }
  if (!fs::exists("/usr/bin/time")) {
    std::cerr << "/usr/bin/time is missing (Debian package time)\n";
    return 2;
  }
  const uint64_t audioBytes = bench::AudioBytesOf(mib);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path cli = bench::ExecutableFolder() / "airwavebottler-cli";
  if (!fs::exists(cli)) {
    std::cerr << cli << " is missing\n";
    return 2;
  }
  const station::IcyServerOptions options = bench::StationOptions(audioBytes);
  const uint64_t streamBytes = bench::StreamBytes(options, audioBytes);

  std::string pattern = (dir / "awb-tls-throughput-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  const fs::path caFile = work / "ca.pem";
  TestCa ca("Airwavebottler Bench CA");
  ca.WriteCertificate(caFile.string());
  const TlsCredentials credentials = ca.Issue({"127.0.0.1"});

  auto checkRaw = [&](const fs::path& dest, const bench::ChildResult& result) -> std::string {
    if (result.exitStatus != 0) return "exit status " + std::to_string(result.exitStatus);
    std::error_code error;
    const uint64_t size = fs::file_size(dest / "stream.raw", error);
    if (error) return "no stream.raw";
    if (size != streamBytes) return std::to_string(size) + " bytes instead of " + std::to_string(streamBytes);
    return {};
  };
  auto checkReader = [&](const fs::path& dest, const bench::ChildResult& result) -> std::string {
    if (result.exitStatus != 0) return "exit status " + std::to_string(result.exitStatus);
    return bench::CheckPattern(dest / "stream.audio", 0, audioBytes);
  };
  auto curl = [&](bool tls) {
    return [&, tls](int port, const fs::path& dest) {
      // curl takes an "ICY 200 OK" answer for HTTP/0.9 and keeps it whole.
      std::vector<std::string> command{"curl", "-sS", "--http0.9", "-o", (dest / "stream.raw").string(), "-H",
                                       "Icy-MetaData: 1"};
      if (tls) command.insert(command.end(), {"--cacert", caFile.string()});
      command.push_back((tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port) + "/");
      return command;
    };
  };
  auto reader = [&](bool tls) {
    return [&, tls](int port, const fs::path& dest) {
      return std::vector<std::string>{self.string(), "--reader", tls ? "tls" : "tcp", std::to_string(port),
                                      caFile.string(), (dest / "stream.audio").string()};
    };
  };
  // The whole recorder, split into songs: the server's close after the
  // last block ends the recording with a stop reason (exit status 1).
  auto recorder = [&](int port, const fs::path& dest) {
    return std::vector<std::string>{cli.string(), "record", "https://127.0.0.1:" + std::to_string(port) + "/",
                                    "--split", "--ca-file", caFile.string(), "--dest", dest.string()};
  };
  auto checkRecording = [&](const fs::path& dest, const bench::ChildResult& result) -> std::string {
    if (result.exitStatus != 1) return "exit status " + std::to_string(result.exitStatus);
    return bench::CheckRecording(dest, audioBytes);
  };
  const std::vector<Contender> contenders = {
      {"curl, TLS", true, curl(true), checkRaw},
      {"TcpClient reader, TLS", true, reader(true), checkReader},
      {"airwavebottler-cli, TLS", true, recorder, checkRecording},
      {"curl, plain TCP", false, curl(false), checkRaw},
      {"TcpClient reader, plain TCP", false, reader(false), checkReader},
  };

  std::cout << "stream: " << audioBytes << " audio bytes (" << audioBytes / kMiB << " MiB), " << streamBytes
            << " bytes on the wire; " << runs << " runs; files in " << work << "\n";
  bench::Results results(audioBytes);
  bool ok = true;
  for (int run = 1; run <= runs && ok; ++run) {
    for (const Contender& contender : contenders) {
      const fs::path dest = work / "dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      station::IcyServer icy(options);
      const int icyPort = icy.Port();
      std::optional<TlsTestServer> tls;
      if (contender.tls) {
        tls.emplace(credentials, [icyPort](TlsServerConnection& connection) { Relay(icyPort, connection); },
                    3'600'000);
      }
      bench::ChildProcess child(contender.command(tls ? tls->Port() : icyPort, dest), work / "output.txt", true);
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
  auto speed = [&](const char* name) { return results.Speed(name); };
  std::printf("  throughput of airwavebottler-cli over TLS / curl over TLS: %.2f (goal >= 0.80)\n",
              speed("airwavebottler-cli, TLS") / speed("curl, TLS"));
  std::printf("  throughput of the TLS reader / curl over TLS: %.2f\n",
              speed("TcpClient reader, TLS") / speed("curl, TLS"));
  std::printf("  throughput of the TLS reader / the plain TCP reader: %.2f\n",
              speed("TcpClient reader, TLS") / speed("TcpClient reader, plain TCP"));
  return 0;
}
