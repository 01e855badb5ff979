#pragma once
// The texts that a station search pane shows, in the chosen language (Lang):
// its progress, what a search found or why it found nothing, and why a
// station cannot be recorded.

#include <cstdint>
#include <string>

#include "discovery/DirectoryFailure.h"
#include "discovery/RadioBrowser.h"
#include "discovery/RadioStation.h"

// Before `server` ("host" or "host:port") is asked.
std::string StationAskingText(const std::string& server);

// Why a request gave no result; empty for None and Cancelled.
std::string DirectoryFailureText(DirectoryFailure failure);

// The line under the table after a search whose page starts at `offset`:
// the numbers of the stations shown and the entries left out, or why there
// are none.
std::string StationResultText(const StationSearchResult& result, int32_t offset);

// Why a station of `kind` cannot be recorded; empty when it can.
std::string StationNotRecordableText(StationAddressKind kind);

// A text with "{name}" in it, for the station of that name.
std::string WithStationName(const std::string& pattern, const std::string& name);
