// Splitting throughput of an Ogg stream: airwavebottler-cli recording a fast
// local Ogg Vorbis station split into song files at its chains (untagged, and
// tagged, which lays each song's header pages out again), against curl saving
// the same stream to one file. Every contender gets a fresh server sending as
// fast as it is read; they take turns, each run starting with the next one,
// so that they share the machine's state.
//
//   ogg_throughput_bench [--mib N] [--runs N] [--dir DIR] [--bin DIR]
//
// The stream: chains of 16 MiB, pages of 16 packets of 256 bytes (4155-byte
// pages, as a 128 kbit/s Vorbis station sends them), a title of its own in
// each chain. Every recording is checked: each song file is its chain, byte
// for byte (tagged: the chain's audio pages after its own header pages).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BenchStream.h"
#include "ChildProcess.h"
#include "IcyServer.h"
#include "OggStation.h"
#include "engine/OggReader.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kChainBytes = 16 * 1024 * 1024;

std::string TitleOf(uint64_t chain) {
  char title[32];
  std::snprintf(title, sizeof title, "Song %04llu", static_cast<unsigned long long>(chain));
  return title;
}

std::string SongFile(uint64_t chain) { return "Bench - " + TitleOf(chain) + " [Airwavebottler].ogg"; }

station::OggChainShape ChainShape() {
  station::OggChainShape shape;
  shape.codec = OggCodec::Vorbis;
  shape.serial = 0x0B0771E5;
  shape.artist = "Bench";
  shape.packetsPerPage = 16;
  shape.packetBytes = 256;
  shape.endOfStream = true;
  const size_t page = station::OggChainAudioPages(shape, 0, 1).size();
  shape.audioPages = static_cast<int>(kChainBytes / page);
  return shape;
}

// `file` holds chain `chain` of `stream`: as sent, or (tagged) its own audio
// pages after header pages that a reader takes for the same chain.
std::string CheckSong(const fs::path& file, const station::OggChainedStream& stream, uint64_t chain, bool tagged) {
  const std::string bytes = bench::ReadFile(file);
  const std::string sent = stream.Bytes(chain * stream.ChainBytes(), stream.ChainBytes());
  if (!tagged) return bytes == sent ? "" : file.filename().string() + " differs from its chain";
  const std::string headers = stream.HeaderPagesOf(chain);
  const std::string audio = sent.substr(headers.size());
  if (bytes.size() < audio.size() || bytes.compare(bytes.size() - audio.size(), audio.size(), audio) != 0)
    return file.filename().string() + ": the audio pages differ";
  OggReader reader;
  reader.Feed(std::string_view(bytes).substr(0, bytes.size() - audio.size()));
  for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;)
    if (event == OggReader::Event::Headers && reader.Chain().title == TitleOf(chain)) return "";
  return file.filename().string() + ": its header pages do not read back";
}

std::string CheckRecording(const fs::path& dest, const station::OggChainedStream& stream, uint64_t chains,
                           bool tagged) {
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dest)) {
    (void)entry;
    ++files;
  }
  if (files != chains) return std::to_string(files) + " files instead of " + std::to_string(chains);
  for (uint64_t chain = 0; chain < chains; ++chain) {
    const std::string error = CheckSong(dest / SongFile(chain), stream, chain, tagged);
    if (!error.empty()) return error;
  }
  return {};
}

struct Contender {
  std::string name;
  std::function<std::vector<std::string>(int port, const fs::path& dest)> command;
  std::function<std::string(const fs::path& dest, const bench::ChildResult& result)> check;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 1024;
  int runs = 3;
  fs::path dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path bin = bench::ExecutableFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mib" && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else {
      std::cerr << "usage: ogg_throughput_bench [--mib N] [--runs N] [--dir DIR] [--bin DIR]\n";
      return 2;
    }
  }
  const fs::path cli = bin / "airwavebottler-cli";
  if (!fs::exists(cli)) {
    std::cerr << cli << " is missing\n";
    return 2;
  }
  if (!fs::exists("/usr/bin/time")) {
    std::cerr << "/usr/bin/time is missing (Debian package time)\n";
    return 2;
  }

  const uint64_t chains = std::max<uint64_t>(2, mib * 1024 * 1024 / kChainBytes);
  const station::OggChainedStream stream(ChainShape(), chains, TitleOf);
  station::IcyServerOptions options;
  options.statusLine = "HTTP/1.0 200 OK";  // as Icecast answers
  options.headers = {"icy-name:Bench", "content-type:application/ogg"};
  options.metaInterval = 0;
  options.audio = [&stream](uint64_t offset, size_t count) { return stream.Bytes(offset, count); };
  options.audioLimit = stream.Size();
  options.lifetimeMs = 3'600'000;

  auto checkCurl = [&](const fs::path& dest, const bench::ChildResult& result) -> std::string {
    if (result.exitStatus != 0) return "exit status " + std::to_string(result.exitStatus);
    std::error_code error;
    const uint64_t size = fs::file_size(dest / "stream.ogg", error);
    if (error || size != stream.Size()) return "stream.ogg is not the whole stream";
    return {};
  };
  auto recorder = [&](std::vector<std::string> extra) {
    return [&, extra](int port, const fs::path& dest) {
      std::vector<std::string> command{cli.string(), "record", "127.0.0.1:" + std::to_string(port) + "/", "--split",
                                       "--dest", dest.string()};
      command.insert(command.end(), extra.begin(), extra.end());
      return command;
    };
  };
  // The server's close after the last page ends the recording with a stop reason (exit status 1).
  auto checkRecording = [&](bool tagged) {
    return [&, tagged](const fs::path& dest, const bench::ChildResult& result) -> std::string {
      if (result.exitStatus != 1) return "exit status " + std::to_string(result.exitStatus);
      return CheckRecording(dest, stream, chains, tagged);
    };
  };
  const std::vector<Contender> contenders = {
      {"curl",
       [&](int port, const fs::path& dest) {
         return std::vector<std::string>{"curl", "-sS", "-o", (dest / "stream.ogg").string(),
                                         "http://127.0.0.1:" + std::to_string(port) + "/"};
       },
       checkCurl},
      {"airwavebottler-cli", recorder({}), checkRecording(false)},
      {"airwavebottler-cli --tags", recorder({"--tags"}), checkRecording(true)},
  };

  std::string pattern = (dir / "awb-ogg-throughput-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  std::cout << "stream: " << chains << " chains of " << stream.ChainBytes() << " bytes, " << stream.Size()
            << " bytes (" << stream.Size() / bench::kMiB << " MiB); " << runs << " runs; files in " << work << "\n";

  bench::Results results(stream.Size());
  bool ok = true;
  for (int run = 1; run <= runs && ok; ++run) {
    // Each run starts with the next contender, so that none always follows the same one.
    for (size_t turn = 0; turn < contenders.size(); ++turn) {
      const Contender& contender = contenders[(turn + static_cast<size_t>(run) - 1) % contenders.size()];
      const fs::path dest = work / "dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      station::IcyServer server(options);
      bench::ChildProcess child(contender.command(server.Port(), dest), work / "output.txt", true);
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
  for (const char* name : {"airwavebottler-cli", "airwavebottler-cli --tags"})
    std::printf("  throughput of %s / curl: %.2f (goal >= 0.90)\n", name, results.Speed(name) / results.Speed("curl"));
  return 0;
}
