#pragma once
// What the documents of a recording are written from: one copy of the
// recording's state and options, taken by the engine, so that every document
// of one recording agrees and none reads the engine's state itself.

#include <cstdint>
#include <memory>
#include <string>

#include "documents/Song.h"
#include "text/Clock.h"

class RecordingDocuments;

struct RecordingRecord {
  std::string saveFolder;  // the save folder
  std::string folderName;  // the recording's own folder in it, when it has one
  std::string firstFileName;
  std::string fileName;  // the file written last
  std::string streamName;
  std::string genre;
  bool secure = false;  // the stream came over TLS
  std::string host;
  int32_t port = 80;
  std::string path;
  std::string contentType;
  std::string bitrate;
  std::string extension;
  TSongs songs;
  // On the clock of durations (MonotonicNow): the start of the recorded
  // audio, the start of the last song from it, and the moment the documents
  // describe.
  TDateTime startTime = 0;
  TDateTime songStart = 0;
  TDateTime now = 0;
  uint64_t recordingNumber = 0;  // each recording of the program's run has a number of its own
  // The documents the recording has written; none for a record made up
  // outside a recording, whose documents replace what is there.
  std::shared_ptr<RecordingDocuments> documents;
  bool splitFiles = false;
  bool newFolder = false;
  bool createCUE = false;
};
