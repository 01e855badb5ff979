#include "engine/StreamThread.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "config/AddressBook.h"
#include "config/ConnectFailureText.h"
#include "config/Lang.h"
#include "documents/CueSheet.h"
#include "documents/FolderIcon.h"
#include "documents/PlaylistWriter.h"
#include "documents/SongListWriter.h"
#include "engine/DocumentRecord.h"
#include "engine/Handshake.h"
#include "engine/Hls.h"
#include "engine/IcyDemuxer.h"
#include "engine/OggSplitter.h"
#include "engine/OutputFiles.h"
#include "engine/Reconnect.h"
#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"
#include "frontend/Console.h"
#include "frontend/TaskQueue.h"
#include "frontend/FrontEndRequests.h"
#include "frontend/Worker.h"
#include "tags/SongTagging.h"
#include "net/Proxy.h"
#include "text/TextUtil.h"

namespace {

std::atomic<bool> recordingActive{false};
std::atomic<int> redirectDelayMs{2000};
// Redirects without audio in between, over consecutive recordings.
std::atomic<int> redirectsInARow{0};
// Main thread only.
std::shared_ptr<Worker> recordingWorker;
bool redirectStartPending = false;
std::vector<std::function<void()>> finishedTasks;
// Written by the worker before it hands FinishRecording over, read there.
bool runEndedInRedirect = false;
// How the run ended, for the notice of a recording that ended by itself.
struct RunEnd {
  bool bySchedule = false;
  std::string stationName;  // the icy-name that this recording received
};
RunEnd runEnd;
// Why the front end stopped the running recording, if it did (main thread).
std::optional<StopCause> stopCause;

// The largest piece taken from the connection's buffer at once.
constexpr size_t kReadPiece = 256 * 1024;

std::string PercentText(int64_t fill, int64_t blockSize) {
  // Rounded to the nearest integer, halves to even.
  return std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(fill) * 100.0 /
                                                            static_cast<double>(blockSize))));
}

// A failure that ends the recording. A reason set before (the free-space
// guard sets one and then closes the connection) is kept: the failing read
// that the close causes is only its consequence. True when `reason` is set.
bool FailWith(const std::string& reason) { return StreamClient.StopReason.ReplaceIf("", reason); }

constexpr double kSecondsPerDay = 86400.0;

// `first` and `second` as one text, `first` ended as a sentence.
std::string JoinSentences(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  const bool ended = first.back() == '.' || first.back() == '!' || first.back() == '?';
  return first + (ended ? " " : ". ") + second;
}

enum class TitleOutcome { Continue, StopPump, TagFailure, EndRun };

// The station a recording connects to, given once: a reconnect goes back to
// the same one whatever the address box holds by then.
struct Station {
  bool secure = false;
  std::string host;
  int32_t port = 80;
  std::string path;
};

// One recording from the worker's side.
class Recording {
 public:
  Recording(Worker& worker, const StreamAddressParts& station)
      : worker_(worker),
        options_(RecordingSettings()),
        station_{station.secure, station.host, station.port.value_or(kHttpPort), station.path} {}

  bool redirected = false;
  // The scheduled length has been recorded.
  bool scheduleEnded = false;
  // The station's name as this recording's answers gave it (the recording
  // state keeps an earlier recording's name when an answer has none).
  std::string stationName;

  void Run() {
    if (Handshake(false) && StartPump()) {
      Pump();
      if (options_.reconnect) Reconnect();
    }
    CloseOutputFile();
    // A recording that ended before its first block leaves no empty file.
    RemoveEmptyFilesCreatedHere();
  }

 private:
  void CloseAndDisconnect() {
    client_->Close();
    StreamClient.IsConnected = false;
  }
  void Fail(const std::string& reason) {
    if (FailWith(reason)) failure_ = reason;
  }

  // `resume`: a reconnect of the running recording, whose state goes on.
  bool Handshake(bool resume);
  bool ReadHeaders();
  void Redirect(const std::string& location);
  bool StartPump();
  void Pump();
  void Reconnect();
  void ResumeAudioClock();
  TitleOutcome FollowStreamType(const std::string& previousType);
  TitleOutcome NewTitle(const std::string& title, const std::optional<ExactSongTimes>& exact = std::nullopt);
  bool TagFinishedSong(const std::string& contentType);
  void RemoveIncompleteFirstFile();
  bool ScheduledLengthReached();
  bool ScheduledLengthPassed();
  void EndScheduledRun();

  Worker& worker_;
  const RecordingOptions& options_;
  const Station station_;
  std::shared_ptr<TcpClient> client_;
  // The last pump ended because the connection failed (reset, closed by the
  // server, timed out), not by a stop, a file, a tag or the scheduled length.
  bool dropped_ = false;
  // The last pump completed at least one block.
  bool blockArrived_ = false;
  // The reason that this recording's last failure set.
  std::string failure_;
  // The date and time in the first file's name.
  std::string stamp_;
  // Readings of MonotonicNow: when the pump first started (the scheduled
  // length counts from there, pauses between connections included), and
  // when the last block was written (the recorded audio reaches that far).
  TDateTime runStart_ = 0;
  TDateTime audioUntil_ = 0;
  // Where, on the recording's clock, the file that audio goes to began: 0,
  // or the moment a new stream type gave a recording into one file a new
  // file. CUE indexes count from there.
  TDateTime fileStart_ = 0;
  // An Ogg stream's metadata interval as its server announced it (0: none).
  int32_t oggMetaInterval_ = 0;
  // The Ogg stream's songs, over all connections of the recording that
  // bring Ogg into the same file.
  std::unique_ptr<OggSplitter> ogg_;
};

bool Recording::Handshake(bool resume) {
  if (!resume) {
    StreamClient.Songs.Clear();
    StreamClient.TotalRead = 0;
    StreamClient.SongCount = 0;
    StreamClient.MetaBytes = 0;
    BeginRecordingFiles();
  }
  // What the answer's headers settle belongs to each connection.
  StreamClient.MetaInterval = 0;
  TcpTimeouts limits = EngineTimeouts();
  client_ = std::make_shared<TcpClient>(station_.host, station_.port,
                                        station_.secure ? Transport::Tls : Transport::Tcp);
  client_->SetConnectTimeout(limits.connectMs);
  client_->SetReadTimeout(limits.readMs);
  StreamClient.SetConnection(client_);
  if (!resume) {
    StreamClient.TrackNumber = 1;
    StreamClient.StopReason = "";
    StreamClient.Description = "";
    StreamClient.DocumentFailure = "";
    StreamClient.RecordingNumber.Add(1);
    StreamClient.StartDocuments();
    StreamClient.Codec = "";
    StreamClient.SampleRate = 0;
    StreamClient.Channels = 0;
  }
  StreamClient.OggMode = false;
  // A stop closes this connection; given before it existed, it closes it now.
  worker_.SetCancelHook([client = client_] { client->Close(); });
  if (IsHlsAddress(station_.path)) {
    Fail(Lang.HLSNotSupported);
    return false;
  }

  SetConsoleMessage(Lang.Connecting);
  try {
    client_->Connect();
  } catch (const TlsError& error) {
    // The server is there, but its certificate or its TLS is not acceptable.
    Fail(error.what());
    return false;
  } catch (const TcpError& error) {
    // Closed by a stop: the close is the reason, as for a stop while recording.
    Fail(client_->ClosedHere() ? error.what() : ConnectFailureText(error));
    return false;
  }
  if (!client_->Connected()) {
    Fail(Lang.ConnectionClosedByServer);
    return false;
  }
  // A reconnected recording keeps its start, so that its song times stay on one clock.
  if (!resume) StreamClient.StartTime = MonotonicNow();
  StreamClient.IsConnected = true;
  StreamClient.BufferFill = 0;
  SetConsoleMessage(Lang.Connected);
  StreamClient.UserAgent = options_.winampEmulation ? std::string(kWinampUserAgent) : OwnUserAgent();

  try {
    std::string request = BuildStreamRequest(station_.host, station_.path, StreamClient.UserAgent.Get());
    // The request's own empty line ends it: a second one reads as another
    // request to some servers, which then drop the connection.
    StreamClient.SentBytes.Add(static_cast<double>(client_->WriteRequest(request)));
    SetConsoleMessage(Lang.Connected.Get() + ".");

    std::string status = client_->ReadLine();
    StreamClient.ReceivedBytes.Add(static_cast<double>(status.size()));
    SetConsoleMessage(Lang.Connected.Get() + "..");
    if (!IsAcceptedStatusLine(status)) {
      CloseAndDisconnect();
      Fail(Lang.ServiceUnavailable);
      return false;
    }
    return ReadHeaders();
  } catch (const HeaderError& error) {
    std::string reason = error.kind == HeaderError::Kind::MetaInterval ? Lang.MetadataIntervalError.Get()
                                                                       : Lang.ServiceUnavailable.Get();
    Fail(reason.empty() ? error.what() : reason);
  } catch (const TcpError& error) {
    Fail(error.what());
  }
  SetConsoleMessage(StreamClient.StopReason);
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
    if (header.streamName) {
      StreamClient.StreamName = *header.streamName;
      stationName = Trim(*header.streamName);
    }
    if (header.genre) StreamClient.Genre = *header.genre;
    if (header.location) {
      Redirect(*header.location);
      return false;
    }
    if (header.contentType) {
      StreamClient.ContentType = *header.contentType;
      if (*header.contentType == "text/html") {
        CloseAndDisconnect();
        Fail(Lang.ServiceUnavailable);
        return false;
      }
      if (IsHlsContentType(*header.contentType)) {
        CloseAndDisconnect();
        Fail(Lang.HLSNotSupported);
        return false;
      }
    }
    if (header.bitrate) StreamClient.Bitrate = *header.bitrate;
  }

  SetConsoleMessage(Lang.Connected.Get() + "...");
  if (IsOggContentType(StreamClient.ContentType.Get())) {
    // Ogg is written in whole pages, at least a block of them at a time. A
    // server that sends ICY metadata on it still has it taken out.
    StreamClient.OggMode = true;
    client_->BlockSize = 8192;
    oggMetaInterval_ = StreamClient.MetaInterval;
    if (oggMetaInterval_ == 0) StreamClient.MetaInterval = 8192;
  } else if (StreamClient.MetaInterval == 0) {
    client_->BlockSize = 8192;
  } else {
    client_->BlockSize = StreamClient.MetaInterval.Get();
  }
  return true;
}

void Recording::Redirect(const std::string& location) {
  SetConsoleMessage("HTTP 302 Found");
  CloseAndDisconnect();
  if (redirectsInARow.fetch_add(1) + 1 > kMaxRedirectsInARow) {
    // A server that only ever redirects would keep the recorder busy for good.
    redirectsInARow = 0;
    Fail(kTooManyRedirects);
    return;
  }
  PostInOrder([location] {
    TheFrontEndRequests().SetAddressText(location);
    AddAddress(location);
  });
  // A stop during the pause ends it, and no new recording starts.
  if (!worker_.SleepFor(std::chrono::milliseconds(redirectDelayMs.load()))) redirected = true;
}

bool Recording::StartPump() {
  std::string extension = LowerCase(ExtensionOfContentType(StreamClient.ContentType.Get()));
  stamp_ = FormatDateTime(Now(), ' ', '-');
  std::string name = FirstFileNameFor(stamp_, StreamClient.StreamName.Get(), extension);
  StreamClient.FileName = name;
  StreamClient.FirstFileName = name;

  if (options_.splitFiles && options_.newFolder) {
    StreamClient.FolderName = options_.folderFromStreamName ? FolderNameFromStream(StreamClient.StreamName.Get())
                                                            : FormatDateTime(Now(), '_', '-');
    std::string folder = RecordingFolder();
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
      if (::mkdir(folder.c_str(), 0755) != 0) {
        const int error = errno;
        CloseAndDisconnect();
        Fail("Cannot create folder \"" + folder + "\". " + std::generic_category().message(error));
        return false;
      }
      if (options_.useFolderIcon) SetFolderIcon(folder, StreamClient.StreamName.Get(), StreamClient.Bitrate.Get());
    }
  }
  if (!CreateFirstOutputFile(name)) {
    CloseAndDisconnect();
    return false;
  }
  redirectsInARow = 0;
  StreamClient.CurrentTitle = "";
  runStart_ = audioUntil_ = MonotonicNow();
  StreamClient.StartTime = runStart_;
  StreamClient.SongStart = 0.0;
  StreamClient.Extension = CutUtf8(extension, kExtensionMax);
  return true;
}

bool Recording::ScheduledLengthReached() {
  if (!options_.useScheduler || !options_.scheduledRun) return false;
  double elapsed = std::fmod(MonotonicNow() - runStart_, 1.0);
  if (elapsed < 0) elapsed += 1.0;
  DateTimeParts parts = SplitDateTime(elapsed);
  return parts.hour == options_.lengthHour && parts.minute == options_.lengthMinute &&
         parts.second >= options_.lengthSecond;
}

// The block test above looks for the very minute of the length; a pause
// between two connections may span that minute, so the pause asks whether
// the length has gone by.
bool Recording::ScheduledLengthPassed() {
  if (!options_.useScheduler || !options_.scheduledRun) return false;
  const double length =
      (options_.lengthHour * 3600.0 + options_.lengthMinute * 60.0 + options_.lengthSecond) / kSecondsPerDay;
  return MonotonicNow() - runStart_ >= length;
}

void Recording::EndScheduledRun() {
  scheduleEnded = true;
  if (options_.dailyRecord) PostInOrder([] { TheFrontEndRequests().EnableSchedulerTimer(); });
}

// Tags the file that audio went to as a finished song, when tags are wanted
// for `contentType`. False when its ID3v1 tag could not be written; the
// console line and the reason say so then.
bool Recording::TagFinishedSong(const std::string& contentType) {
  // An Ogg song's tags are its comment header (OggSplitter), never ID3.
  if (!options_.writeID3Tag || !Contains(contentType, "audio/") || IsOggContentType(contentType)) return true;
  const std::string path = CurrentOutputPath();
  FinishedSong finished{path,
                        StreamClient.FileName.Get(),
                        StreamClient.Extension.Get(),
                        StreamClient.StreamName.Get(),
                        StreamClient.Genre.Get(),
                        StreamClient.TrackNumber.Get()};
  std::optional<std::string> failure;
  // The ID3v2 tag puts a new file in the song's place: it is still one of
  // the files this recording may remove.
  RewriteCreatedFile(path, [&] { failure = TagFinishedFile(finished); });
  if (!failure) return true;
  SetConsoleMessage(Lang.ID3TAGError);
  // The reason follows the tag error in order, so that the tag error is
  // shown before the reason replaces every later text.
  PostInOrder([reason = *failure] { FailWith(reason); });
  return false;
}

// The incomplete first file, and its empty namesake in the recording
// folder, are removed once audio goes to another file; only files that this
// recording created are, so a file of an earlier recording with the same
// name stays.
void Recording::RemoveIncompleteFirstFile() {
  std::string firstFileName = StreamClient.FirstFileName;
  std::string first = JoinPath(SaveFolder(), firstFileName);
  if (options_.deleteIncomplete || IsEmptyFile(first)) RemoveIfCreatedHere(first);
  if (options_.newFolder) {
    std::string firstInFolder = JoinPath(RecordingFolder(), firstFileName);
    if (IsEmptyFile(firstInFolder)) RemoveIfCreatedHere(firstInFolder);
  }
}

// `exact`: the song's times from the stream's own clock (Ogg), which the
// song list, the documents and the CUE sheet take instead of the wall clock's.
TitleOutcome Recording::NewTitle(const std::string& title, const std::optional<ExactSongTimes>& exact) {
  TDateTime elapsed = MonotonicNow() - StreamClient.StartTime;
  SetConsoleMessage(title);
  TDateTime songLength = elapsed - StreamClient.SongStart;
  StreamClient.CurrentTitle = title;

  if (options_.splitFiles) {
    CloseOutputFile();  // the finished song is complete on disk
    if (!TagFinishedSong(StreamClient.ContentType.Get())) return TitleOutcome::TagFailure;
    std::string fileName = SongFileNameFor(title, StreamClient.Extension.Get());
    StreamClient.FileName = fileName;
    if (!CreateOutputFile(fileName)) {
      StreamClient.StopReason = "File creation error!";
      return TitleOutcome::StopPump;
    }
    RemoveIncompleteFirstFile();
  }

  const TDateTime finishedLength = exact ? exact->finishedLength : songLength;
  std::string duration = FormatDuration(finishedLength, true);
  const std::string indexTime =
      exact ? FormatIndexTime(exact->elapsed, true) : FormatIndexTime(elapsed - fileStart_);
  // The file the song goes to: its own (its name maybe numbered), or the one file.
  std::string songFile = StreamClient.FileName.Get();
  StreamClient.Songs.Append(TSong{CutUtf8(title, kTitleMax), CutUtf8(duration, kSongTimeMax),
                                  CutUtf8(indexTime, kSongTimeMax), songFile});
  int32_t count = StreamClient.SongCount.Add(1);
  if (count >= 2) {
    if (options_.createCUE && WriteCueSheet(CurrentRecordingRecord()).has_value()) {
      CloseAndDisconnect();
      StreamClient.StopReason = Lang.CUEError;
      return TitleOutcome::EndRun;
    }
    StreamClient.Songs.SetDuration(static_cast<size_t>(count - 2), duration);
    if (exact) StreamClient.Songs.SetExactLength(static_cast<size_t>(count - 2), finishedLength);
  }
  StreamClient.SongStart = elapsed;
  StreamClient.TrackNumber.Add(1);
  return TitleOutcome::Continue;
}

void Recording::Pump() {
  const int64_t blockSize = client_->BlockSize;
  const bool oggMode = StreamClient.OggMode;
  const bool withMetadata = oggMode ? oggMetaInterval_ > 0 : StreamClient.MetaInterval > 0;
  const std::string description = StreamClient.Description;
  static constexpr const char* kSpinnerChars[] = {"-", "\\", "|", "/", "-", "\\"};

  // Ogg goes to the splitter in whatever pieces the reads and the metadata leave.
  const int64_t demuxBlock = !oggMode ? blockSize : withMetadata ? oggMetaInterval_ : int64_t{UINT32_MAX};
  IcyDemuxer demuxer(static_cast<uint32_t>(demuxBlock), withMetadata);
  std::string block;
  if (!oggMode) block.reserve(static_cast<size_t>(blockSize));
  // The worker's copy of CurrentTitle: empty at the start of the pump; after
  // a reconnect the song being recorded, which goes on while the title stays.
  std::string currentTitle = StreamClient.CurrentTitle;
  std::string lastMetadata;  // the bytes of the last metadata that were not empty
  lastMetadata.reserve(IcyDemuxer::kMaxMetadataBytes);
  bool firstBlockComplete = false;
  int spinner = 0;

  // How the pump ends: through the stop flag, through a failed ID3v1 tag, or
  // with the whole run (a failed CUE sheet, the scheduled length), whose
  // connection is closed already.
  enum class End { None, Stop, TagFailure, Run };
  End end = End::None;
  // An append or a song's file failed: nothing more can be written.
  bool filesFailed = false;

  auto endAfter = [&](TitleOutcome outcome) {
    switch (outcome) {
      case TitleOutcome::Continue:
        break;
      case TitleOutcome::StopPump:
        end = End::Stop;
        filesFailed = true;
        break;
      case TitleOutcome::TagFailure:
        end = End::TagFailure;
        break;
      case TitleOutcome::EndRun:
        end = End::Run;
        break;
    }
    return outcome == TitleOutcome::Continue;
  };
  auto startCycle = [&] {
    StreamClient.ReceivedBytes.Add(static_cast<double>(block.size()));
    block.clear();
    StreamClient.BufferFill = 0;
  };
  // Appends a complete block, then checks the stop flag and the scheduled
  // length; false when the pump ends.
  auto appendBlock = [&](std::string_view bytes) {
    if (!bytes.empty()) {
      if (!AppendToOutputFile(bytes)) {
        StreamClient.StopReason = Lang.FileSaveError;
        end = End::Stop;
        filesFailed = true;
        return false;
      }
      audioUntil_ = MonotonicNow();
    }
    if (ScheduledLengthReached()) {
      CloseAndDisconnect();
      EndScheduledRun();
      end = End::Run;
      return false;
    }
    return true;
  };
  auto finishBlock = [&] {
    if (appendBlock(block)) startCycle();
  };
  auto spin = [&] {
    SetConsoleMessage(description + " [OGG] " + kSpinnerChars[spinner]);
    spinner = spinner == 5 ? 0 : spinner + 1;
  };

  // What the Ogg splitter asks of this recording.
  struct OggHost final : OggSplitter::Host {
    Recording& recording;
    End& end;
    std::function<bool(TitleOutcome)> endAfter;
    std::function<bool(std::string_view)> append;
    std::function<void()> spin;
    bool& blockArrived;

    OggHost(Recording& r, End& e, std::function<bool(TitleOutcome)> after, std::function<bool(std::string_view)> a,
            std::function<void()> s, bool& arrived)
        : recording(r), end(e), endAfter(std::move(after)), append(std::move(a)), spin(std::move(s)),
          blockArrived(arrived) {}
    bool StartSong(const std::string& title, const std::optional<ExactSongTimes>& times,
                   const std::string& extension) override {
      StreamClient.Extension = CutUtf8(extension, kExtensionMax);
      return endAfter(recording.NewTitle(title, times));
    }
    bool WriteBlock(std::string_view pages) override {
      // The spinner turns while no title is known.
      if (StreamClient.CurrentTitle.Get().empty()) spin();
      if (!append(pages)) return false;
      StreamClient.ReceivedBytes.Add(static_cast<double>(pages.size()));
      blockArrived = true;
      return true;
    }
    bool UseFirstFileExtension(const std::string& extension) override {
      StreamClient.Extension = CutUtf8(extension, kExtensionMax);
      if (RenameEmptyFirstOutputFile(FirstFileNameFor(recording.stamp_, StreamClient.StreamName.Get(), extension)))
        return true;
      recording.CloseAndDisconnect();
      return endAfter(TitleOutcome::StopPump);
    }
    void Fail(const std::string& reason) override {
      recording.Fail(reason);
      SetConsoleMessage(reason);
      end = End::Stop;
    }
    void Note(const std::string& text) override { SetConsoleMessage(text); }
  } oggHost(*this, end, endAfter, appendBlock, spin, firstBlockComplete);
  std::string announcedTitle;  // the last title of the ICY metadata on an Ogg stream
  if (oggMode) {
    if (!ogg_) ogg_ = std::make_unique<OggSplitter>(options_, static_cast<size_t>(blockSize), withMetadata);
    ogg_->StartConnection(oggHost);
  }

  startCycle();
  try {
    while (end == End::None) {
      std::string_view input = client_->ReadAvailable(std::clamp<size_t>(demuxer.Wanted(), 1, kReadPiece));
      while (end == End::None) {
        IcyDemuxer::Event event = demuxer.Next(input);
        if (event == IcyDemuxer::Event::NeedMore) break;
        switch (event) {
          case IcyDemuxer::Event::Audio: {
            std::string_view bytes = demuxer.Bytes();
            StreamClient.TotalRead.Add(static_cast<int64_t>(bytes.size()));
            if (oggMode) {
              if (!ogg_->Feed(bytes) && end == End::None) end = End::Stop;
              break;
            }
            block.append(bytes);
            int64_t fill = StreamClient.BufferFill.Add(static_cast<int64_t>(bytes.size()));
            if (currentTitle.empty()) {
              if (!firstBlockComplete)
                SetConsoleMessage(Lang.Buffering.Get() + " " + PercentText(fill, blockSize) + "%");
              else
                SetConsoleMessage(StreamClient.StreamName.Get() + " - " + description);
            }
            break;
          }
          case IcyDemuxer::Event::BlockEnd:
            if (oggMode) break;  // the splitter writes whole pages
            firstBlockComplete = true;
            if (!withMetadata) {
              SetConsoleMessage(description);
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
            // The title is a function of the metadata's bytes alone: a block
            // that repeats the last one's, as most stations send the title
            // with every block, cannot change it.
            if (!text.empty() && text != lastMetadata) {
              lastMetadata.assign(text);
              std::string title = TitleFromMetadata(text);
              if (oggMode) {
                announcedTitle = title;
              } else if (title != currentTitle) {
                currentTitle = title;
                if (!endAfter(NewTitle(title))) break;
              }
            }
            if (oggMode) {
              if (!ogg_->AnnouncedTitle(announcedTitle) && end == End::None) end = End::Stop;
            } else {
              finishBlock();
            }
            break;
          }
          case IcyDemuxer::Event::NeedMore:
            break;
        }
      }
    }
  } catch (const std::exception& error) {
    // A failed read that no stop caused: the network ended the recording.
    dropped_ = dynamic_cast<const TcpError*>(&error) && !worker_.Cancelled();
    Fail(error.what());
    SetConsoleMessage(error.what());
    end = End::Stop;
  }
  if (oggMode) ogg_->Finish(!filesFailed);
  blockArrived_ = firstBlockComplete;
  if (end == End::Run) return;
  CloseAndDisconnect();
  if (end == End::TagFailure) SetConsoleMessage(Lang.Disconnected);
}

// The same recording goes on over a new connection after each drop: the
// same files (the song being recorded continues in its file while its title
// stays), the same songs and counters, one set of documents at the end.
// Every try that fails, however it fails, counts; a try that brings a whole
// block starts the count again. The last try's reason ends the recording.
void Recording::Reconnect() {
  int tries = 0;
  while (dropped_) {
    if (blockArrived_) tries = 0;
    if (tries == kMaxReconnectTries) return;
    ++tries;
    // While the reason is set it stands in for every console text. Another
    // one in its place (the free-space guard's) comes with a stop.
    if (!StreamClient.StopReason.ReplaceIf(failure_, "")) return;
    if (ScheduledLengthPassed()) return EndScheduledRun();
    const std::chrono::milliseconds delay = ReconnectDelay(tries);
    SetConsoleMessage(ReconnectingText(Lang.Reconnecting.Get(), delay, tries));
    // A stop during the pause ends the recording at once, without a reason of its own.
    if (worker_.SleepFor(delay)) return;
    if (ScheduledLengthPassed()) return EndScheduledRun();
    dropped_ = blockArrived_ = false;
    const std::string previousType = StreamClient.ContentType;
    if (!Handshake(true)) {
      dropped_ = !redirected && !worker_.Cancelled();
      continue;
    }
    ResumeAudioClock();
    const TitleOutcome outcome = FollowStreamType(previousType);
    if (outcome == TitleOutcome::Continue) {
      Pump();
      continue;
    }
    // Ends as the pump would have with that outcome.
    if (outcome != TitleOutcome::EndRun) CloseAndDisconnect();
    if (outcome == TitleOutcome::TagFailure) SetConsoleMessage(Lang.Disconnected);
    return;
  }
}

// The time between the last block written and the new connection's audio
// is not in the files: the recording's clock (StartTime) moves on by it, so
// that the songs' indexes and lengths follow the recorded audio.
void Recording::ResumeAudioClock() {
  const TDateTime now = MonotonicNow();
  StreamClient.StartTime = StreamClient.StartTime + (now - audioUntil_);
  audioUntil_ = now;
}

// A new connection that brings another stream type (Ogg or AAC after MP3)
// ends the file that audio went to and goes on in a new one with the type's
// extension: the song being recorded in a file of its title, audio before
// the first title in a new first file, a recording into one file in a new
// one file.
TitleOutcome Recording::FollowStreamType(const std::string& previousType) {
  // Ogg again: the splitter follows its codecs within the file.
  if (IsOggContentType(previousType) && StreamClient.OggMode) return TitleOutcome::Continue;
  const std::string extension =
      CutUtf8(LowerCase(ExtensionOfContentType(StreamClient.ContentType.Get())), kExtensionMax);
  if (extension == StreamClient.Extension.Get()) return TitleOutcome::Continue;
  CloseOutputFile();
  // The new file starts without an Ogg chain of its own.
  ogg_.reset();
  const bool titled = StreamClient.SongCount > 0;
  if (options_.splitFiles) {
    if (!TagFinishedSong(previousType)) return TitleOutcome::TagFailure;
    if (!titled) RemoveIncompleteFirstFile();
  } else if (titled && options_.createCUE && WriteCueSheet(CurrentRecordingRecord()).has_value()) {
    // The file that ends keeps the sheet of its songs.
    CloseAndDisconnect();
    StreamClient.StopReason = Lang.CUEError;
    return TitleOutcome::EndRun;
  }
  StreamClient.Extension = extension;
  const std::string streamName = StreamClient.StreamName;
  bool created;
  if (options_.splitFiles && titled) {
    created = CreateOutputFile(SongFileNameFor(StreamClient.CurrentTitle.Get(), extension));
  } else if (options_.splitFiles) {
    const std::string name = FirstFileNameFor(stamp_, streamName, extension);
    StreamClient.FileName = name;
    StreamClient.FirstFileName = name;
    created = CreateFirstOutputFile(name);
  } else {
    // Named after the time it begins; the first file keeps its name for the
    // documents, the audio follows FileName. Each file has a CUE sheet of its
    // own, whose name leaves the extension out.
    const std::string name = FirstFileNameFor(FormatDateTime(Now(), ' ', '-'), streamName, extension);
    std::string fileName = name;
    std::shared_ptr<RecordingDocuments> documents = StreamClient.Documents();
    for (int number = 1; documents && documents->Wrote(JoinPath(SaveFolder(), CueFileNameFor(fileName))); ++number)
      fileName = NumberedFileName(number, name);
    created = CreateOutputFile(fileName);
    fileStart_ = MonotonicNow() - StreamClient.StartTime;
  }
  return created ? TitleOutcome::Continue : TitleOutcome::StopPump;
}

// The start that a redirect left behind, unless a stop dropped it.
void RunRedirectStart() {
  if (!redirectStartPending) return;
  redirectStartPending = false;
  TheFrontEndRequests().PressStart();
}

void RunFinishedTasks() {
  while (!recordingActive && !redirectStartPending && !finishedTasks.empty()) {
    std::function<void()> task = std::move(finishedTasks.front());
    finishedTasks.erase(finishedTasks.begin());
    task();
  }
}

}  // namespace

void TStreamThread::Execute() {
  RunRecording(station_);
  try {
    TheTaskQueue().Invoke(FinishRecording);
  } catch (const std::exception&) {
    // FinishRecording ends the recording even when a document fails to be
    // written; nothing is left for the worker to do.
  }
}

void RunRecording(const StreamAddressParts& station) {
  Worker& worker = *CurrentWorker();
  Recording recording(worker, station);
  recording.Run();
  runEndedInRedirect = recording.redirected && !worker.Cancelled();
  runEnd = {recording.scheduleEnded, recording.stationName};
}

void StartRecording(const StreamAddressParts& station) {
  if (recordingActive || WorkersShutDown()) return;
  StreamClient.Secure = station.secure;
  StreamClient.Host = station.host;
  StreamClient.Port = station.port.value_or(kHttpPort);
  StreamClient.Path = station.path;
  // A write past a file-size limit must fail like a full disk, not end the program.
  static std::once_flag ignoreFileSizeSignal;
  std::call_once(ignoreFileSizeSignal, [] { std::signal(SIGXFSZ, SIG_IGN); });
  UseRecordingOptions(CurrentRecordingOptions());
  recordingActive = true;
  stopCause.reset();
  SetConsoleMessage(Lang.Preparing.Get() + "...");
  recordingWorker = Worker::Start("recording", [station](Worker&) { TStreamThread(station).Execute(); });
  if (!recordingWorker) {
    recordingActive = false;
    TheTaskQueue().Post(RunFinishedTasks);
  }
}

namespace {

// The notice of a recording that ended by itself, after `shown` (the last
// console text): not after a stop of the user or of the program's end, and
// not after a redirect, whose recording goes on at the new address.
void NoticeEndByItself(bool redirected, const RunEnd& end, const std::string& shown) {
  if (redirected || stopCause == StopCause::User || stopCause == StopCause::Shutdown) return;
  RecordingEndNotice notice;
  notice.station = end.stationName;
  if (notice.station.empty()) notice.station = Authority(StreamClient.Host.Get(), StreamClient.Port);
  if (end.bySchedule || stopCause == StopCause::Schedule)
    notice.reason = Lang.ScheduleEnded;
  else
    notice.reason = shown.empty() ? Lang.Disconnected.Get() : shown;
  TheFrontEndRequests().NoticeRecordingEnd(notice);
}

}  // namespace

void FinishRecording() {
  const bool redirected = runEndedInRedirect;
  const RunEnd end = std::exchange(runEnd, {});
  // Whatever fails here, the recording is over afterwards.
  struct Finished {
    ~Finished() {
      recordingActive = false;
      if (runEndedInRedirect) {
        runEndedInRedirect = false;
        redirectStartPending = true;
        TheTaskQueue().Post(RunRedirectStart);
      }
      TheTaskQueue().Post(RunFinishedTasks);
    }
  } finished;

  if (auto client = StreamClient.Connection()) client->Close();
  StreamClient.IsConnected = false;
  StreamClient.SetConnection(nullptr);
  const RecordingOptions& options = RecordingSettings();
  // A document that could not be written is reported on the console line.
  std::vector<std::string> documentFailures;
  auto report = [&documentFailures](std::optional<std::string> failure) {
    if (!failure) return;
    SetConsoleMessage(*failure);
    documentFailures.push_back(std::move(*failure));
  };
  if (StreamClient.SongCount > 0) {
    const RecordingRecord record = CurrentRecordingRecord();
    report(WriteCueSheet(record));
    if (options.createSonglist) report(options.songlistHTML ? CreateHTMLSongList(record) : CreateTextSongList(record));
    if (options.createPlaylist) report(options.playlistPLS ? CreatePLSPlaylist(record) : CreateM3UPlaylist(record));
  }
  // The CUE file of a recording without a song.
  if (auto documents = StreamClient.Documents()) documents->RemoveEmpty();
  std::string reason = StreamClient.StopReason;
  if (documentFailures.empty()) {
    SetConsoleMessage(!reason.empty() ? reason : Lang.Disconnected.Get());
    NoticeEndByItself(redirected, end, reason);
    return;
  }
  std::string failures;
  for (const std::string& failure : documentFailures) failures = JoinSentences(failures, failure);
  StreamClient.DocumentFailure = failures;
  // The reason stands in for every console text: the failures go with it,
  // so that the last words say both why the recording ended and what was lost.
  if (!reason.empty()) StreamClient.StopReason = JoinSentences(reason, failures);
  SetConsoleMessage(JoinSentences(reason, failures));
  NoticeEndByItself(redirected, end, JoinSentences(reason, failures));
}

void StopRecording(StopCause cause) {
  redirectStartPending = false;
  if (recordingActive && !stopCause) stopCause = cause;
  if (recordingActive && recordingWorker) recordingWorker->Cancel();
}

bool RecordingActive() { return recordingActive; }

bool RedirectStartPending() { return redirectStartPending; }

void WhenRecordingFinished(std::function<void()> task) {
  finishedTasks.push_back(std::move(task));
  RunFinishedTasks();
}

void SetRedirectDelayForTesting(int milliseconds) { redirectDelayMs = milliseconds; }
