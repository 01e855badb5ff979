#pragma once
// The stream that the throughput benchmarks record, and the checks of what
// was recorded: icy-metaint 16000, the current title in every metadata
// block, a new title every 16 MiB, audio from the station's deterministic
// pattern, so that every recorded byte can be checked.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "IcyServer.h"

namespace bench {

inline constexpr uint64_t kMetaint = 16000;
inline constexpr uint64_t kTitleEvery = 16 * 1024 * 1024;
inline constexpr double kMiB = 1024.0 * 1024.0;

inline std::string TitleOf(uint64_t index) {
  return "Bench Artist " + std::to_string(index) + " - Song " + std::to_string(index);
}
inline uint64_t TitleIndexOfBlock(uint64_t block) { return block * kMetaint / kTitleEvery; }

// Whole blocks of about `mib` MiB, so that the last one is complete and recorded too.
inline uint64_t AudioBytesOf(uint64_t mib) { return (mib * 1024 * 1024 + kMetaint - 1) / kMetaint * kMetaint; }

inline station::IcyServerOptions StationOptions(uint64_t audioBytes) {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Bench", "content-type:audio/mpeg", "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.metadata = [](uint64_t block) {
    return "StreamTitle='" + TitleOf(TitleIndexOfBlock(block)) + "';StreamUrl='';";
  };
  options.audioLimit = audioBytes;
  options.lifetimeMs = 3'600'000;
  return options;
}

// The status line and headers with the empty line that ends them.
inline uint64_t HeadBytes(const station::IcyServerOptions& options) {
  std::string head = options.statusLine + "\r\n";
  for (const std::string& line : options.headers) head += line + "\r\n";
  return head.size() + 2;
}

// The stream as a raw reader stores it: the head, then every audio block
// with its metadata block.
inline uint64_t StreamBytes(const station::IcyServerOptions& options, uint64_t audioBytes) {
  uint64_t bytes = HeadBytes(options);
  for (uint64_t block = 0; block < audioBytes / kMetaint; ++block)
    bytes += kMetaint + station::IcyMetadataBlock(options.metadata(block)).size();
  return bytes;
}

// The file of the last song of a split recording, and its size when whole.
inline std::pair<std::filesystem::path, uint64_t> LastSong(const std::filesystem::path& dest, uint64_t audioBytes) {
  const uint64_t blocks = audioBytes / kMetaint;
  const uint64_t last = TitleIndexOfBlock(blocks - 1);
  uint64_t first = blocks - 1;
  while (first > 0 && TitleIndexOfBlock(first - 1) == last) --first;
  return {dest / (TitleOf(last) + " [Airwavebottler].mp3"), (blocks - first) * kMetaint};
}

// `file` holds exactly the pattern's `size` bytes from `offset` on.
inline std::string CheckPattern(const std::filesystem::path& file, uint64_t offset, uint64_t size) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return "cannot open " + file.string();
  std::vector<char> buffer(4 << 20);
  uint64_t done = 0;
  std::string error;
  while (done < size && error.empty()) {
    const size_t n = std::fread(buffer.data(), 1, std::min<uint64_t>(buffer.size(), size - done), in);
    if (n == 0) {
      error = file.filename().string() + " is short";
    } else if (std::string_view(buffer.data(), n) != station::DeterministicAudio(offset + done, n)) {
      error = file.filename().string() + " differs near byte " + std::to_string(done);
    }
    done += n;
  }
  if (error.empty() && std::fgetc(in) != EOF) error = file.filename().string() + " is too long";
  std::fclose(in);
  return error;
}

// The song files of a split recording must hold the audio exactly: song k
// from the block whose metadata first announced title k up to the next
// title's block, and nothing else may be in `dest`.
inline std::string CheckRecording(const std::filesystem::path& dest, uint64_t audioBytes) {
  const uint64_t blocks = audioBytes / kMetaint;
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> songs;  // title -> first block, block count
  for (uint64_t block = 0; block < blocks; ++block) {
    auto [it, fresh] = songs.try_emplace(TitleIndexOfBlock(block), block, 0);
    ++it->second.second;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dest)) {
    (void)entry;
    ++files;
  }
  if (files != songs.size()) return std::to_string(files) + " files instead of " + std::to_string(songs.size());
  for (const auto& [title, range] : songs) {
    const std::filesystem::path file = dest / (TitleOf(title) + " [Airwavebottler].mp3");
    std::string error = CheckPattern(file, range.first * kMetaint, range.second * kMetaint);
    if (!error.empty()) return error;
  }
  return {};
}

inline std::string Median(std::vector<double> values, int precision) {
  std::sort(values.begin(), values.end());
  const double m = values.size() % 2 ? values[values.size() / 2]
                                     : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", precision, m);
  return text;
}

// The contenders' figures over the runs, by name. Each run is printed as it
// ends; the medians at the end.
class Results {
 public:
  explicit Results(uint64_t audioBytes) : audioBytes_(audioBytes) {}

  // Prints one run; when `error` is empty (its output checked out) keeps its figures.
  void Add(int run, const std::string& name, const ChildResult& result, const std::string& error) {
    const double mibPerSecond = audioBytes_ / kMiB / result.wallSeconds;
    const double cpuPerGiB = result.cpuSeconds / (audioBytes_ / (kMiB * 1024));
    const double rssMiB = result.peakRssKiB / 1024.0;
    std::printf("run %d  %-40s %8.1f MiB/s  %6.2f s wall  %6.3f CPU s/GiB  %7.1f MiB peak RSS  %s\n", run,
                name.c_str(), mibPerSecond, result.wallSeconds, cpuPerGiB, rssMiB,
                error.empty() ? "checked" : error.c_str());
    std::fflush(stdout);
    if (!error.empty()) return;
    Figures& figures = byName_[name];
    figures.mibPerSecond.push_back(mibPerSecond);
    figures.cpuPerGiB.push_back(cpuPerGiB);
    figures.rssMiB.push_back(rssMiB);
  }

  void PrintMedians(const std::vector<std::string>& names, int runs) {
    std::cout << "\nmedian of " << runs << " runs:\n";
    for (const std::string& name : names) {
      const Figures& figures = byName_[name];
      std::cout << "  " << name << ": " << Median(figures.mibPerSecond, 1) << " MiB/s, "
                << Median(figures.cpuPerGiB, 3) << " CPU s/GiB, " << Median(figures.rssMiB, 1) << " MiB peak RSS\n";
    }
  }

  double Speed(const std::string& name) { return std::stod(Median(byName_[name].mibPerSecond, 3)); }
  double CpuPerGiB(const std::string& name) { return std::stod(Median(byName_[name].cpuPerGiB, 4)); }

 private:
  struct Figures {
    std::vector<double> mibPerSecond, cpuPerGiB, rssMiB;
  };
  uint64_t audioBytes_;
  std::map<std::string, Figures> byName_;
};

}  // namespace bench
