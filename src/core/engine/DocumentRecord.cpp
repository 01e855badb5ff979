#include "engine/DocumentRecord.h"

#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"

RecordingRecord CurrentRecordingRecord() {
  const TStreamClient& c = StreamClient;
  const RecordingOptions& options = RecordingSettings();
  RecordingRecord r;
  r.saveFolder = options.saveFolder;
  r.folderName = c.FolderName.Get();
  r.firstFileName = c.FirstFileName.Get();
  r.fileName = c.FileName.Get();
  r.streamName = c.StreamName.Get();
  r.genre = c.Genre.Get();
  r.secure = c.Secure;
  r.host = c.Host.Get();
  r.port = c.Port;
  r.path = c.Path.Get();
  r.contentType = c.ContentType.Get();
  r.bitrate = c.Bitrate.Get();
  r.extension = c.Extension.Get();
  r.songs = c.Songs.Copy();
  r.startTime = c.StartTime;
  r.songStart = c.SongStart;
  r.now = MonotonicNow();
  r.recordingNumber = c.RecordingNumber;
  r.documents = c.Documents();
  r.splitFiles = options.splitFiles;
  r.newFolder = options.newFolder;
  r.createCUE = options.createCUE;
  return r;
}
