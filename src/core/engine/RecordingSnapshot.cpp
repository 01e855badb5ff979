#include "engine/RecordingSnapshot.h"

RecordingSnapshot TakeRecordingSnapshot() {
  const TStreamClient& c = StreamClient;
  RecordingSnapshot s;
  s.IsConnected = c.IsConnected;
  s.Host = c.Host.Get();
  s.Port = c.Port;
  s.Path = c.Path.Get();
  s.FileName = c.FileName.Get();
  s.FirstFileName = c.FirstFileName.Get();
  s.Extension = c.Extension.Get();
  s.StreamName = c.StreamName.Get();
  s.Genre = c.Genre.Get();
  s.ContentType = c.ContentType.Get();
  s.Bitrate = c.Bitrate.Get();
  s.CurrentTitle = c.CurrentTitle.Get();
  s.ServerInfo = c.ServerInfo.Get();
  s.Description = c.Description.Get();
  s.MetaInterval = c.MetaInterval;
  s.MetaBytes = c.MetaBytes;
  s.TotalRead = c.TotalRead;
  s.StartTime = c.StartTime;
  s.SongStart = c.SongStart;
  s.RecordingNumber = c.RecordingNumber;
  s.Songs = c.Songs.Copy();
  s.StopReason = c.StopReason.Get();
  s.Codec = c.Codec.Get();
  s.SampleRate = c.SampleRate;
  s.Channels = c.Channels;
  return s;
}
