// Cost of tagging a song file against a plain copy of it, on the same disk in
// the same run. Tagging rewrites the whole file once (tag, audio, rename), so
// it should cost about one copy.
//
//   tagging_bench [--size MIB] [--rounds N] [--dir FOLDER]
//
// Prints the median time of each and the ratio of tagging to the copy. The
// rounds alternate, so that both see the same state of the disk and its cache.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tags/ID3v1Tag.h"
#include "tags/ID3v2Tag.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Fail(const char* what) {
  std::fprintf(stderr, "tagging_bench: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void MakeSong(const std::string& path, size_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("create song");
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  for (size_t done = 0; done < bytes;) {
    for (auto& word : block) word = random();
    size_t size = std::min(bytes - done, block.size() * sizeof(uint64_t));
    if (::write(fd, block.data(), size) != static_cast<ssize_t>(size)) Fail("write song");
    done += size;
  }
  ::close(fd);
  TID3v1Tag tag = EmptyID3v1Tag();
  SetID3v1Field(tag.Title, 29, "Benchmark");
  if (int error = WriteID3v1Tag(path, tag)) {
    errno = error;
    Fail("ID3v1 tag");
  }
}

// What cp does on Linux: the kernel copies the bytes.
void PlainCopy(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) Fail("open copy");
  while (true) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied < 0) Fail("copy_file_range");
    if (copied == 0) break;
  }
  ::close(in);
  ::close(out);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mebibytes = 100;
  int rounds = 11;
  std::string folder = std::filesystem::current_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--size") mebibytes = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (option == "--dir") folder = argv[i + 1];
  }
  const std::string song = folder + "/tagging_bench_song.mp3";
  const std::string copy = folder + "/tagging_bench_copy.mp3";
  MakeSong(song, mebibytes << 20);

  TID3v2 tag;
  tag.SetTitle("Hoppípolla");
  tag.SetArtist("Sigur Rós");
  tag.SetAlbum("Radio");
  tag.SetYear("2008");
  tag.SetComment("Ripped with Airwavebottler");
  tag.SetTrack(5);
  tag.SetLink("https://airwavebottler.example.org/");
  tag.SetGenre("Post-Rock");
  if (!tag.WriteToFile(song)) Fail("warm-up tag");  // from now on each round replaces a tag

  std::vector<double> copies, taggings;
  for (int round = 0; round < rounds; ++round) {
    // Each step starts with nothing left to write back from the one before.
    sync();
    auto start = Clock::now();
    PlainCopy(song, copy);
    copies.push_back(Seconds(Clock::now() - start));
    sync();
    start = Clock::now();
    if (!tag.WriteToFile(song)) Fail("tag");
    taggings.push_back(Seconds(Clock::now() - start));
  }
  std::filesystem::remove(song);
  std::filesystem::remove(copy);

  const double plain = Median(copies), tagging = Median(taggings);
  std::printf("file: %zu MiB in %s, %d rounds, medians\n", mebibytes, folder.c_str(), rounds);
  std::printf("plain copy (copy_file_range):           %8.2f ms\n", plain * 1000);
  std::printf("tagging (WriteToFile):                  %8.2f ms\n", tagging * 1000);
  std::printf("ratio tagging / plain copy:             %8.2f\n", tagging / plain);
  return 0;
}
