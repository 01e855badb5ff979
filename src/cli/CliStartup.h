#pragma once
// The headless recorder's ties to the rest of the core: start-up state and
// the demo station.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliOptions.h"

// Finds the program folder, loads System/settings.ini when it exists and the
// chosen language (English on a first start). Writes nothing.
void LoadProgramState(const std::optional<std::string>& home);
std::string EffectiveSettingsText();
std::string InstalledLanguagesText();

// Starts the demo station on 127.0.0.1 and records it with `record`.
int RunDemo(const CliOptions& options, const std::function<int(const CliOptions&)>& record);
