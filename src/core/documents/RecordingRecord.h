#pragma once
// What the documents of a recording are written from: one copy of the
// recording's state and options, taken by the engine, so that every document
// of one recording agrees and none reads the engine's state itself.

#include <cstdint>
#include <string>

#include "documents/Song.h"
#include "text/Clock.h"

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
  TDateTime startTime = 0;
  TDateTime songStart = 0;  // the start of the last song, from startTime
  TDateTime now = 0;        // the moment the documents describe
  bool splitFiles = false;
  bool newFolder = false;
  bool createCUE = false;
};
