#pragma once
// What a front end does with a station found in the Radio Browser directory:
// its address goes into the address box, and is recorded from there, with
// the station's click counted once the recording starts. Main thread.

#include <string>

#include "actions/RecorderActions.h"
#include "discovery/RadioStation.h"

// The station's address into the address box (the front end's
// SetAddressText). Empty when it went in; otherwise the reason why the
// station cannot be recorded (an HLS stream, an unusable address), and the
// box is left alone.
std::string PutStationIntoAddressBox(const RadioStation& station);

// The same, then the start action on that address. `reason` as above; the
// result is Ignored when the station cannot be recorded.
StartResult RecordFoundStation(const RadioStation& station, std::string& reason);
