#pragma once
// The Ogg side of a recording: splits an Ogg Vorbis or Opus stream into
// songs at its chain boundaries, the titles coming from each chain's own
// comment header. Each song file starts with its chain's header pages (with
// the recording's tags added), so that it decodes on its own; song lengths
// and times come from the granule positions.
//
// A chain that announces a new title becomes a song once it has played a
// second: a shorter one (a station that chains ten thousand times a second)
// stays in the song being recorded, which keeps the files and the song list
// to songs. A station that also sends ICY titles has them used for a chain
// without a title of its own, split at the next page with the chain's header
// pages repeated; titles in the stream win over them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/OggClock.h"
#include "engine/OggReader.h"
#include "engine/RecordingOptions.h"
#include "text/Clock.h"

// A new song's times from the stream's own clock, in days.
struct ExactSongTimes {
  TDateTime elapsed;         // the recording's audio before the new song
  TDateTime finishedLength;  // of the song that the new one ends
};

class OggSplitter {
 public:
  // What the splitter asks of the recording. A call that returns false ends
  // the pump; the recording has noted why.
  class Host {
   public:
    virtual ~Host() = default;
    // The new-title handling: in split mode it has made the song's file (of
    // the codec's `extension`). No times for a stream without a clock.
    virtual bool StartSong(const std::string& title, const std::optional<ExactSongTimes>& times,
                           const std::string& extension) = 0;
    // Appends whole pages to the file that the current song goes to.
    virtual bool WriteBlock(std::string_view pages) = 0;
    // The first file, still empty, takes the codec's extension.
    virtual bool UseFirstFileExtension(const std::string& extension) = 0;
    // The stream cannot go on being recorded.
    virtual void Fail(const std::string& reason) = 0;
    // A console text: a chain that was dropped.
    virtual void Note(const std::string& text) = 0;
  };

  // `blockSize`: whole pages are written at the end of a piece of input
  // once they come to this much. `announcing`: the station sends ICY
  // metadata too, and the pump hands over the title of each block of it.
  OggSplitter(const RecordingOptions& options, size_t blockSize, bool announcing);
  ~OggSplitter();
  OggSplitter(const OggSplitter&) = delete;
  OggSplitter& operator=(const OggSplitter&) = delete;

  // Each connection starts with a fresh reader; the song and the chain being
  // recorded go on. `host` serves until Finish.
  void StartConnection(Host& host);
  bool Feed(std::string_view bytes);
  // The title that the station sends outside the stream (ICY metadata),
  // after each metadata block.
  bool AnnouncedTitle(const std::string& title);
  // The connection's pump ends: the pages held back are written unless
  // `write` is false (the files failed), and the last song gets its exact length.
  void Finish(bool write);

  // The bytes held back now (for the statistics' read buffer).
  size_t Held() const;

 private:
  struct Pending;

  bool OnHeaders(const OggChain& chain);
  bool OnPage();
  bool StartChainSong(const OggChain& chain, const std::string& title, bool titled,
                      std::unique_ptr<OggSegmentClock> clock);
  bool CommitPending();
  void AppendPending(const Pending& pending);
  bool AwaitAnnouncement(const OggChain& chain);
  void MergePending();
  bool SplitForAnnouncedTitle();
  void BecomeCurrent(const OggChain& chain, bool titled);
  void WriteHeaders(const OggChain& chain, const std::string& announced);
  // `borrowed`: the page lies in the reader's buffer, where it may stay
  // until the end of the piece of input.
  void AppendPage(std::string_view page, bool audio, bool borrowed = false);
  void Keep();
  void EndSegment();
  std::unique_ptr<OggSegmentClock> ClockFor(const OggChain& chain, bool afterHeaders) const;
  std::optional<ExactSongTimes> Times() const;
  bool Flush();

  const RecordingOptions& options_;
  const size_t blockSize_;
  const bool announcing_;
  bool announcementSeen_ = false;
  Host* host_ = nullptr;
  std::unique_ptr<OggReader> reader_;
  std::string block_;           // whole pages for the current file
  // Pages after block_ that are still in the reader's buffer, one after the
  // other: written from there when they make a block on their own, else
  // copied to block_ at the end of the piece of input (or before anything
  // else is added).
  std::string_view run_;
  std::string title_;           // of the song being recorded
  std::optional<OggCodec> fileCodec_;  // of the file being written
  bool wroteAny_ = false;       // a page went to a file already
  bool sawPage_ = false;        // the stream brought a page
  double songSeconds_ = 0;      // the current song's audio before the running segment
  double audioSeconds_ = 0;     // the recording's audio before it
  bool exact_ = true;           // every chain so far had a clock
  std::optional<OggChain> chain_;  // the chain being recorded
  bool chainTitled_ = false;    // it carries a title of its own
  std::unique_ptr<OggSegmentClock> segment_;  // its pages in the current file
  int64_t shift_ = 0;           // added to its page numbers in the current file
  uint32_t lastSequence_ = 0;   // of its last audio page, as the station numbered it
  bool resumed_ = false;        // it came again on a new connection; its next page may follow on
  bool firstOfConnection_ = false;  // no chain has come on this connection yet
  std::unique_ptr<Pending> pending_;  // a new chain that has not played a second yet
  std::string announced_;       // the last title announced outside the stream
  bool announcedSplit_ = false;  // the song changes at the chain's next page
};
