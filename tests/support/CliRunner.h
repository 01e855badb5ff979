#pragma once
// Runs the built headless recorder (airwavebottler-cli) for a test, as a
// script would: no standard input, its output into files.

#include <string>
#include <vector>

struct CliRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the recorder with `arguments`, in this process's environment with
// `environment` ("NAME=value" each) over it, its output into files of
// `folder`; killed after two minutes.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& folder,
              const std::vector<std::string>& environment = {});
