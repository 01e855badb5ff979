// Replays every kept input of fuzz/corpus/<target> through its fuzz target,
// compiled here without libFuzzer, so that the ordinary builds (and their
// sanitizers) run each input. A target's own check ends the process, as under
// libFuzzer; the input being replayed is printed first, to name it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace fs = std::filesystem;

// tests/CMakeLists.txt compiles each fuzz/<name>_fuzz.cpp with its entry
// point renamed to AwbFuzz_<name> and lists the names in AWB_FUZZ_TARGETS.
#define X(name) extern "C" int AwbFuzz_##name(const uint8_t* data, size_t size);
AWB_FUZZ_TARGETS
#undef X

namespace {

struct FuzzTarget {
  std::string name;
  int (*run)(const uint8_t* data, size_t size);
};

void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

#define X(name) FuzzTarget{#name, AwbFuzz_##name},
const std::vector<FuzzTarget> kTargets = {AWB_FUZZ_TARGETS};
#undef X

const fs::path kCorpora = fs::path(AWB_SOURCE_DIR) / "fuzz/corpus";

std::vector<fs::path> SortedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzCorpus, EveryInputRuns) {
  const FuzzTarget& target = GetParam();
  const fs::path folder = kCorpora / target.name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing";
  const std::vector<fs::path> files = SortedFiles(folder);
  ASSERT_FALSE(files.empty()) << folder << " holds no input";
  for (const fs::path& file : files) {
    std::cerr << "replaying " << file.string() << std::endl;
    const std::string input = ReadTestFile(file.string());
    // libFuzzer accepts 0 (and -1: do not keep the input) and nothing else.
    const int result = target.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    EXPECT_TRUE(result == 0 || result == -1) << file << " returned " << result;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return info.param.name; });

// A corpus folder without a target of its name would never be replayed.
TEST(FuzzCorpusFolders, EachBelongsToATarget) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kCorpora)) {
    const std::string name = entry.path().filename().string();
    const bool known =
        std::any_of(kTargets.begin(), kTargets.end(), [&](const FuzzTarget& t) { return t.name == name; });
    EXPECT_TRUE(known) << "fuzz/corpus/" << name << " has no fuzz/" << name << "_fuzz.cpp";
  }
}

}  // namespace
