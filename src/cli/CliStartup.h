#pragma once
// The headless recorder's ties to the rest of the core: start-up state, the
// command line's overrides and the demo station.

#include <memory>
#include <optional>
#include <string>

#include "CliOptions.h"
#include "IcyServer.h"

// Finds the program folder, loads System/settings.ini when it exists and the
// chosen language (English on a first start). Writes nothing.
void LoadProgramState(const std::optional<std::string>& home);
std::string EffectiveSettingsText();
std::string InstalledLanguagesText();

// The demo's own choices, over the settings file and under the options:
// split into tagged songs, an HTML song list, a PLS playlist, ./recordings.
void ApplyDemoSettings(const CliOptions& options);
// The options over the settings for this run. The settings as loaded keep
// what loading made of them; only the options' own combinations are settled
// here (--cue turns splitting off, --split a CUE sheet).
void ApplyOptions(const CliOptions& options);

// Starts the demo station on 127.0.0.1 for as long as the result lives, and
// makes ./recordings when the demo records there.
std::unique_ptr<station::IcyServer> StartDemoStation(const CliOptions& options);
