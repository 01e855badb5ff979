#pragma once
// The record that the documents of the running (or the last) recording are
// written from: the recording state, the recording's options and the time
// now, copied once.

#include "documents/RecordingRecord.h"

RecordingRecord CurrentRecordingRecord();
