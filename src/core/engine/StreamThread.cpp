#include "engine/StreamThread.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include "documents/CueSheet.h"
#include "documents/FolderIcon.h"
#include "frontend/FrontEnd.h"
#include "engine/Handshake.h"
#include "engine/IcyDemuxer.h"
#include "config/Lang.h"
#include "engine/OutputFiles.h"
#include "documents/PlaylistWriter.h"
#include "config/Settings.h"
#include "documents/SongListWriter.h"
#include "tags/SongTagging.h"
#include "engine/StreamClient.h"
#include "text/TextUtil.h"

namespace {

std::atomic<bool> recordingActive{false};
std::atomic<int> redirectDelayMs{2000};
std::thread workerThread;  // main thread only

// The largest piece taken from the connection's buffer at once.
constexpr size_t kReadPiece = 256 * 1024;

void ShowOnMainThread(const std::string& text) {
  std::string reason = StreamClient.StopReason;
  TheFrontEnd().ShowConsoleMessage(reason.empty() ? Trim(text) : reason);
}

// Hands the worker's requests to the main thread in order. A console text
// that is still waiting to be shown is replaced by a newer one, unless some
// other request was handed over after it; a text equal to the last one is
// not handed over again.
class MainThreadQueue {
 public:
  void Console(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text == lastText_) return;
    lastText_ = text;
    if (open_) {
      std::lock_guard slotLock(open_->mutex);
      if (open_->waiting) {
        open_->text = text;
        return;
      }
    }
    open_ = std::make_shared<Slot>();
    open_->text = text;
    TheFrontEnd().Post([slot = open_] {
      std::string shown;
      {
        std::lock_guard slotLock(slot->mutex);
        slot->waiting = false;
        shown = slot->text;
      }
      ShowOnMainThread(shown);
    });
  }

  void Request(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    open_.reset();
    lastText_.clear();
    TheFrontEnd().Post(std::move(task));
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::string text;
    bool waiting = true;
  };
  std::mutex mutex_;
  std::shared_ptr<Slot> open_;
  std::string lastText_;
};

MainThreadQueue* workerQueue = nullptr;  // set while a worker runs

std::string PercentText(int64_t fill, int64_t blockSize) {
  // Rounded to the nearest integer, halves to even.
  return std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(fill) * 100.0 /
                                                            static_cast<double>(blockSize))));
}

enum class TitleOutcome { Continue, StopPump, TagFailure, EndRun };

// One recording from the worker's side.
class Recording {
 public:
  explicit Recording(MainThreadQueue& queue) : queue_(queue) {}

  bool redirected = false;

  void Run() {
    if (!Handshake()) return;
    if (!StartPump()) return;
    Pump();
    CloseOutputFile();
  }

 private:
  void Console(const std::string& text) { queue_.Console(text); }

  void CloseAndDisconnect() {
    client_->Close();
    StreamClient.IsConnected = false;
  }

  bool Handshake();
  bool ReadHeaders();
  void Redirect(const std::string& location);
  bool StartPump();
  void Pump();
  TitleOutcome NewTitle(const std::string& title);
  bool ScheduledLengthReached();

  MainThreadQueue& queue_;
  std::shared_ptr<TcpClient> client_;
};

bool Recording::Handshake() {
  StreamClient.Songs.Clear();
  StreamClient.TotalRead = 0;
  StreamClient.SongCount = 0;
  StreamClient.MetaBytes = 0;
  StreamClient.MetaInterval = 0;
  TcpTimeouts limits = EngineTimeouts();
  client_ = std::make_shared<TcpClient>(StreamClient.Host.Get(), StreamClient.Port.Get());
  client_->SetConnectTimeout(limits.connectMs);
  client_->SetReadTimeout(limits.readMs);
  StreamClient.SetConnection(client_);
  StreamClient.TrackNumber = 1;
  StreamClient.StopReason = "";
  StreamClient.Description = "";
  StreamClient.OggMode = false;

  Console(Lang.Connecting);
  try {
    client_->Connect();
  } catch (const TcpError&) {
    StreamClient.StopReason = Lang.ConnectionTimedOut;
    return false;
  }
  if (!client_->Connected()) {
    StreamClient.StopReason = Lang.ConnectionClosedByServer;
    return false;
  }
  StreamClient.StartTime = Now();
  StreamClient.IsConnected = true;
  StreamClient.BufferFill = 0;
  Console(Lang.Connected);
  StreamClient.UserAgent = Settings.WinampEmulation ? std::string(kWinampUserAgent) : OwnUserAgent();

  try {
    std::string request =
        BuildStreamRequest(StreamClient.Host.Get(), StreamClient.Path.Get(), StreamClient.UserAgent.Get());
    client_->WriteLine(request);
    StreamClient.SentBytes.Add(static_cast<double>(request.size()));
    Console(Lang.Connected.Get() + ".");

    std::string status = client_->ReadLine();
    StreamClient.ReceivedBytes.Add(static_cast<double>(status.size()));
    Console(Lang.Connected.Get() + "..");
    if (!IsAcceptedStatusLine(status)) {
      CloseAndDisconnect();
      StreamClient.StopReason = Lang.ServiceUnavailable;
      return false;
    }
    return ReadHeaders();
  } catch (const HeaderError& error) {
    StreamClient.StopReason = error.kind == HeaderError::Kind::MetaInterval
                                  ? Lang.MetadataIntervalError.Get()
                                  : Lang.ServiceUnavailable.Get();
    if (StreamClient.StopReason.Empty()) StreamClient.StopReason = error.what();
  } catch (const TcpError& error) {
    StreamClient.StopReason = error.what();
  }
  Console(StreamClient.StopReason);
  CloseAndDisconnect();
  return false;
}

bool Recording::ReadHeaders() {
  while (true) {
    std::string raw = client_->ReadLine();
    StreamClient.ReceivedBytes.Add(static_cast<double>(raw.size()));
    StreamClient.TotalRead.Add(static_cast<int64_t>(raw.size()));
    if (raw.empty()) break;
    HeaderLine header = ParseHeaderLine(raw);
    if (header.metaInterval) {
      StreamClient.MetaInterval = *header.metaInterval;
      client_->BlockSize = *header.metaInterval;
    }
    if (header.description) StreamClient.Description = *header.description;
    if (header.bitrateFromAudioInfo) StreamClient.Bitrate = *header.bitrateFromAudioInfo;
    if (header.serverInfo) StreamClient.ServerInfo = *header.serverInfo;
    if (header.streamName) StreamClient.StreamName = *header.streamName;
    if (header.genre) StreamClient.Genre = *header.genre;
    if (header.location) {
      Redirect(*header.location);
      return false;
    }
    if (header.contentType) {
      StreamClient.ContentType = *header.contentType;
      if (*header.contentType == "text/html") {
        CloseAndDisconnect();
        StreamClient.StopReason = Lang.ServiceUnavailable;
        return false;
      }
    }
    if (header.bitrate) StreamClient.Bitrate = *header.bitrate;
  }

  Console(Lang.Connected.Get() + "...");
  if (StreamClient.ContentType == "application/ogg") {
    StreamClient.OggMode = true;
    client_->BlockSize = 8192;
    StreamClient.MetaInterval = 8192;
  } else if (StreamClient.MetaInterval == 0) {
    client_->BlockSize = 8192;
  } else {
    client_->BlockSize = StreamClient.MetaInterval.Get();
  }
  return true;
}

void Recording::Redirect(const std::string& location) {
  Console("HTTP 302 Found");
  queue_.Request([location] {
    TheFrontEnd().SetAddressText(location);
    TheFrontEnd().AddAddress(location);
  });
  CloseAndDisconnect();
  std::this_thread::sleep_for(std::chrono::milliseconds(redirectDelayMs.load()));
  redirected = true;
}

bool Recording::StartPump() {
  std::string extension = LowerCase(ExtensionOfContentType(StreamClient.ContentType.Get()));
  std::string name = FirstFileNameFor(FormatDateTime(Now(), ' ', '-'), StreamClient.StreamName.Get(), extension);
  StreamClient.FileName = name;
  StreamClient.FirstFileName = name;

  if (Settings.SplitFiles && Settings.NewFolder) {
    StreamClient.FolderName = Settings.FolderFromStreamName
                                  ? FolderNameFromStream(StreamClient.StreamName.Get())
                                  : FormatDateTime(Now(), '_', '-');
    std::string folder = RecordingFolder();
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
      if (::mkdir(folder.c_str(), 0755) != 0) {
        CloseAndDisconnect();
        return false;
      }
      if (Settings.UseFolderIcon) SetFolderIcon(folder);
    }
  }
  if (!CreateOutputFile(name)) {
    CloseAndDisconnect();
    return false;
  }
  StreamClient.CurrentTitle = "";
  StreamClient.StartTime = Now();
  StreamClient.SongStart = 0.0;
  StreamClient.Extension = CutUtf8(extension, kExtensionMax);
  return true;
}

bool Recording::ScheduledLengthReached() {
  if (!Settings.UseScheduler || !Settings.ScheduledRun) return false;
  double elapsed = std::fmod(Now() - StreamClient.StartTime, 1.0);
  if (elapsed < 0) elapsed += 1.0;
  DateTimeParts parts = SplitDateTime(elapsed);
  return parts.hour == Settings.LengthHour && parts.minute == Settings.LengthMinute &&
         parts.second >= Settings.LengthSecond;
}

TitleOutcome Recording::NewTitle(const std::string& title) {
  TDateTime elapsed = Now() - StreamClient.StartTime;
  Console(title);
  TDateTime songLength = elapsed - StreamClient.SongStart;
  StreamClient.CurrentTitle = title;

  if (Settings.SplitFiles) {
    CloseOutputFile();  // the finished song is complete on disk
    if (Settings.WriteID3Tag && Contains(StreamClient.ContentType.Get(), "audio/")) {
      if (!TagFinishedFile(CurrentOutputPath(), StreamClient.FileName)) {
        Console(Lang.ID3TAGError);
        return TitleOutcome::TagFailure;
      }
    }
    std::string fileName = SongFileNameFor(title, StreamClient.Extension.Get());
    StreamClient.FileName = fileName;
    if (!CreateOutputFile(fileName)) {
      StreamClient.StopReason = "File creation error!";
      return TitleOutcome::StopPump;
    }
    std::string firstFileName = StreamClient.FirstFileName;
    std::string first = JoinPath(SaveFolder(), firstFileName);
    if (Settings.DeleteIncomplete || IsEmptyFile(first)) ::unlink(first.c_str());
    std::string firstInFolder = JoinPath(RecordingFolder(), firstFileName);
    if (IsEmptyFile(firstInFolder)) ::unlink(firstInFolder.c_str());
  }

  std::string duration = FormatDuration(songLength, true);
  StreamClient.Songs.Append(TSong{CutUtf8(title, kTitleMax), CutUtf8(duration, kSongTimeMax),
                                  CutUtf8(FormatIndexTime(elapsed), kSongTimeMax)});
  int32_t count = StreamClient.SongCount.Add(1);
  if (count >= 2) {
    if (!WriteCueSheet()) {
      CloseAndDisconnect();
      StreamClient.StopReason = Lang.CUEError;
      return TitleOutcome::EndRun;
    }
    StreamClient.Songs.SetDuration(static_cast<size_t>(count - 2), duration);
  }
  StreamClient.SongStart = elapsed;
  StreamClient.TrackNumber.Add(1);
  return TitleOutcome::Continue;
}

void Recording::Pump() {
  const int64_t blockSize = client_->BlockSize;
  const bool oggMode = StreamClient.OggMode;
  const bool withMetadata = !oggMode && StreamClient.MetaInterval > 0;
  const std::string description = StreamClient.Description;
  static constexpr const char* kSpinnerChars[] = {"-", "\\", "|", "/", "-", "\\"};

  IcyDemuxer demuxer(static_cast<uint32_t>(blockSize), withMetadata);
  std::string block;
  block.reserve(static_cast<size_t>(blockSize));
  std::string currentTitle;  // the worker's copy of CurrentTitle
  bool firstBlockComplete = false;
  int spinner = 0;

  // How the pump ends: through the stop flag, through a failed ID3v1 tag, or
  // with the whole run (a failed CUE sheet, the scheduled length), whose
  // connection is closed already.
  enum class End { None, Stop, TagFailure, Run };
  End end = End::None;

  auto startCycle = [&] {
    StreamClient.ReceivedBytes.Add(static_cast<double>(block.size()));
    block.clear();
    StreamClient.BufferFill = 0;
  };
  // The steps after a block is complete: append it, then the stop flag and
  // the scheduled length.
  auto finishBlock = [&] {
    if (!block.empty() && !AppendToOutputFile(block)) {
      StreamClient.StopReason = Lang.FileSaveError;
      end = End::Stop;
      return;
    }
    if (ScheduledLengthReached()) {
      CloseAndDisconnect();
      if (Settings.DailyRecord) queue_.Request([] { TheFrontEnd().EnableSchedulerTimer(); });
      end = End::Run;
      return;
    }
    startCycle();
  };

  startCycle();
  try {
    while (end == End::None) {
      std::string_view input =
          client_->ReadAvailable(std::clamp<size_t>(demuxer.Wanted(), 1, kReadPiece));
      while (end == End::None) {
        IcyDemuxer::Event event = demuxer.Next(input);
        if (event == IcyDemuxer::Event::NeedMore) break;
        switch (event) {
          case IcyDemuxer::Event::Audio: {
            std::string_view bytes = demuxer.Bytes();
            block.append(bytes);
            int64_t fill = StreamClient.BufferFill.Add(static_cast<int64_t>(bytes.size()));
            StreamClient.TotalRead.Add(static_cast<int64_t>(bytes.size()));
            if (currentTitle.empty() && !oggMode) {
              if (!firstBlockComplete)
                Console(Lang.Buffering.Get() + " " + PercentText(fill, blockSize) + "%");
              else
                Console(StreamClient.StreamName.Get() + " - " + description);
            }
            break;
          }
          case IcyDemuxer::Event::BlockEnd:
            firstBlockComplete = true;
            if (oggMode) {
              Console(description + " [OGG] " + kSpinnerChars[spinner]);
              spinner = spinner == 5 ? 0 : spinner + 1;
              finishBlock();
            } else if (!withMetadata) {
              Console(description);
              finishBlock();
            }
            break;
          case IcyDemuxer::Event::MetaLength:
            StreamClient.TotalRead.Add(1);
            break;
          case IcyDemuxer::Event::Metadata: {
            std::string_view text = demuxer.Bytes();
            StreamClient.TotalRead.Add(static_cast<int64_t>(text.size()));
            StreamClient.MetaBytes.Add(static_cast<int32_t>(text.size() + 1));
            if (!text.empty()) {
              std::string title = TitleFromMetadata(text);
              if (title != currentTitle) {
                currentTitle = title;
                switch (NewTitle(title)) {
                  case TitleOutcome::Continue:
                    break;
                  case TitleOutcome::StopPump:
                    end = End::Stop;
                    break;
                  case TitleOutcome::TagFailure:
                    end = End::TagFailure;
                    break;
                  case TitleOutcome::EndRun:
                    end = End::Run;
                    break;
                }
                if (end != End::None) break;
              }
            }
            finishBlock();
            break;
          }
          case IcyDemuxer::Event::NeedMore:
            break;
        }
      }
    }
  } catch (const std::exception& error) {
    StreamClient.StopReason = error.what();
    Console(error.what());
    end = End::Stop;
  }
  if (end == End::Run) return;
  CloseAndDisconnect();
  if (end == End::TagFailure) Console(Lang.Disconnected);
}

std::mutex startMutex;
thread_local bool runRedirected = false;

}  // namespace

void SetConsoleMessage(const std::string& text) {
  if (OnMainThread()) {
    ShowOnMainThread(text);
    return;
  }
  std::lock_guard lock(startMutex);
  if (workerQueue)
    workerQueue->Console(text);
  else
    TheFrontEnd().Post([text] { ShowOnMainThread(text); });
}

void TStreamThread::Execute() {
  MainThreadQueue queue;
  {
    std::lock_guard lock(startMutex);
    workerQueue = &queue;
  }
  RunRecording();
  TheFrontEnd().Invoke(FinishRecording);
  {
    std::lock_guard lock(startMutex);
    workerQueue = nullptr;
  }
  // A redirect starts the new recording once this one has finished.
  if (runRedirected) TheFrontEnd().Post([] { TheFrontEnd().PressStart(); });
}

void RunRecording() {
  MainThreadQueue* queue;
  {
    std::lock_guard lock(startMutex);
    queue = workerQueue;
  }
  Recording recording(*queue);  // set by Execute
  recording.Run();
  runRedirected = recording.redirected;
}

void StartRecording() {
  if (recordingActive.exchange(true)) return;
  // A write past a file-size limit must fail like a full disk, not end the program.
  static std::once_flag ignoreFileSizeSignal;
  std::call_once(ignoreFileSizeSignal, [] { std::signal(SIGXFSZ, SIG_IGN); });
  SetConsoleMessage(Lang.Preparing.Get() + "...");
  if (workerThread.joinable()) workerThread.join();
  workerThread = std::thread([] { TStreamThread().Execute(); });
}

void FinishRecording() {
  if (auto client = StreamClient.Connection()) client->Close();
  StreamClient.IsConnected = false;
  StreamClient.SetConnection(nullptr);
  if (StreamClient.SongCount > 0) {
    WriteCueSheet();
    if (Settings.CreateSonglist) {
      if (Settings.SonglistHTML)
        CreateHTMLSongList();
      else
        CreateTextSongList();
    }
    if (Settings.CreatePlaylist) {
      if (Settings.PlaylistPLS)
        CreatePLSPlaylist();
      else
        CreateM3UPlaylist();
    }
  }
  std::string reason = StreamClient.StopReason;
  SetConsoleMessage(reason.empty() ? Lang.Disconnected.Get() : reason);
  recordingActive = false;
}

bool RecordingActive() { return recordingActive; }

void WaitForRecordingThread() {
  if (workerThread.joinable()) workerThread.join();
}

void SetRedirectDelayForTesting(int milliseconds) { redirectDelayMs = milliseconds; }
