#pragma once
// The headless recorder's use of the Radio Browser directory: `search`, and
// the look-up of the station that `record --station` records. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "CliOptions.h"

class CliOutput;
class LoopFrontEnd;

// Runs `search`: the stations found as a table (fitted to a terminal) or as
// JSON lines on standard output, the reasons on standard error. The exit
// status; 0 as well when `stopWanted` ended it.
int SearchDirectory(LoopFrontEnd& loop, CliOutput& output, const CliDirectoryOptions& options,
                    const std::function<bool()>& stopWanted);

// The address that `record --station UUID` records, noted so that the
// station's click is counted once the recording starts. Nothing when there is
// none to record (the reason printed, `status` 1) or the look-up was stopped
// (`status` 0).
std::optional<std::string> LookUpStationAddress(LoopFrontEnd& loop, CliOutput& output, const std::string& uuid,
                                                const std::function<bool()>& stopWanted, int& status);
