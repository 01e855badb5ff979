#include "engine/OggSplitter.h"

#include <span>
#include <utility>
#include <vector>

#include "engine/StreamClient.h"
#include "tags/OggPages.h"
#include "tags/OggSongTags.h"

namespace {

// A chain shorter than this is no song of its own.
constexpr double kMinSongSeconds = 1.0;
// A new chain is held back while it proves itself at most this long.
constexpr size_t kMaxPendingBytes = 1 << 20;
// Pages are written at least this often, whatever the input's pieces.
constexpr size_t kMaxBlockBytes = 256 * 1024;
constexpr double kSecondsPerDay = 86400.0;
// A stream that brings this much without a single page is no Ogg stream.
constexpr uint64_t kNotOggBytes = 256 * 1024;

std::string TitleOf(const OggChain& chain) {
  if (!chain.artist.empty() && !chain.title.empty()) return chain.artist + " - " + chain.title;
  return chain.artist.empty() ? chain.title : chain.artist;
}

size_t PageSize(std::string_view page) {
  const size_t segments = static_cast<uint8_t>(page[26]);
  size_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += static_cast<uint8_t>(page[kOggPageHeaderBytes + i]);
  return kOggPageHeaderBytes + segments + body;
}

}  // namespace

// A new chain held back: one with a title of its own until it has played a
// second, or one without a title until the station's first ICY metadata.
struct OggSplitter::Pending {
  OggChain chain;
  std::string title;
  bool awaitsAnnouncement = false;
  std::unique_ptr<OggSegmentClock> clock;
  std::string pages;
  std::vector<std::pair<size_t, bool>> starts;  // each page's offset, and whether it is audio
};

OggSplitter::OggSplitter(const RecordingOptions& options, size_t blockSize, bool announcing)
    : options_(options), blockSize_(blockSize), announcing_(announcing), title_(StreamClient.CurrentTitle.Get()) {}

OggSplitter::~OggSplitter() = default;

void OggSplitter::StartConnection(Host& host) {
  host_ = &host;
  reader_ = std::make_unique<OggReader>();
  firstOfConnection_ = true;
}

size_t OggSplitter::Held() const {
  return block_.size() + run_.size() + (pending_ ? pending_->pages.size() : 0);
}

void OggSplitter::Keep() {
  block_.append(run_);
  run_ = {};
}

bool OggSplitter::Feed(std::string_view bytes) {
  reader_->Feed(bytes);
  for (OggReader::Event event; (event = reader_->Next()) != OggReader::Event::NeedMore;) {
    bool go = true;
    sawPage_ = true;
    switch (event) {
      case OggReader::Event::Headers:
        go = OnHeaders(reader_->Chain());
        break;
      case OggReader::Event::Page:
        go = OnPage();
        break;
      case OggReader::Event::ChainDropped:
        // A new chain whose pages do not come: the one before it has ended.
        if (pending_) MergePending();
        EndSegment();
        chain_.reset();
        chainTitled_ = announcedSplit_ = false;
        host_->Note(reader_->DropReason());
        break;
      case OggReader::Event::ChainStart:
      case OggReader::Event::NeedMore:
        break;
    }
    if (!go) return false;
  }
  if (!sawPage_ && reader_->SkippedBytes() >= kNotOggBytes) {
    host_->Fail("The station's stream is not Ogg, though its content type says so.");
    return false;
  }
  if (block_.empty() && run_.size() >= blockSize_) {
    // A block of pages straight from the reader's buffer, without a copy.
    const std::string_view pages = std::exchange(run_, {});
    wroteAny_ = true;
    if (!host_->WriteBlock(pages)) return false;
  }
  Keep();
  StreamClient.BufferFill = static_cast<int64_t>(Held());
  return block_.size() < blockSize_ || Flush();
}

bool OggSplitter::Flush() {
  Keep();
  if (block_.empty()) return true;
  wroteAny_ = true;
  const bool written = host_->WriteBlock(block_);
  block_.clear();
  StreamClient.BufferFill = static_cast<int64_t>(Held());
  return written;
}

std::unique_ptr<OggSegmentClock> OggSplitter::ClockFor(const OggChain& chain, bool afterHeaders) const {
  if (chain.format.codec == OggCodec::Unknown) return nullptr;
  return std::make_unique<OggSegmentClock>(chain.format, chain.vorbisModes, chain.serial, afterHeaders);
}

void OggSplitter::EndSegment() {
  if (!segment_) return;
  const double seconds = segment_->Seconds();
  songSeconds_ += seconds;
  audioSeconds_ += seconds;
  segment_.reset();
}

std::optional<ExactSongTimes> OggSplitter::Times() const {
  if (!exact_) return std::nullopt;
  return ExactSongTimes{audioSeconds_ / kSecondsPerDay, songSeconds_ / kSecondsPerDay};
}

void OggSplitter::BecomeCurrent(const OggChain& chain, bool titled) {
  chain_ = chain;
  chainTitled_ = titled;
  fileCodec_ = chain.format.codec;
  if (chain.format.codec == OggCodec::Unknown) exact_ = false;
  StreamClient.Codec = OggCodecName(chain.format.codec);
  StreamClient.SampleRate = static_cast<int32_t>(chain.format.sampleRate);
  StreamClient.Channels = static_cast<int32_t>(chain.format.channels);
}

// The chain's header pages at the start of a song's file: with the
// recording's fields added when split songs are tagged, where the headers
// stand on pages of their own.
void OggSplitter::WriteHeaders(const OggChain& chain, const std::string& announced) {
  Keep();
  shift_ = 0;
  if (options_.splitFiles && options_.writeID3Tag && chain.headersOnOwnPages &&
      chain.format.codec != OggCodec::Unknown) {
    OggHeaderPages headers;
    headers.identificationPage = chain.headerPages.substr(0, PageSize(chain.headerPages));
    headers.packets.assign(chain.headerPackets.begin() + 1, chain.headerPackets.end());
    headers.flavour = chain.format.flavour();
    headers.pages = chain.audioHeaderPages - 1;
    const OggSongFields fields{StreamClient.StreamName.Get(), StreamClient.SongCount.Get(), announced};
    if (std::optional<RewrittenHeaderPages> tagged = RewriteOggHeaderPages(headers, fields)) {
      block_ += tagged->bytes;
      shift_ = tagged->sequenceShift;
      return;
    }
  }
  block_ += chain.headerPages;
}

void OggSplitter::AppendPage(std::string_view page, bool audio, bool borrowed) {
  if (audio) lastSequence_ = OggPageSequence(page);
  const bool renumbered = audio && shift_ != 0;
  if (borrowed && !renumbered) {
    if (run_.empty()) {
      run_ = page;
      return;
    }
    if (run_.data() + run_.size() == page.data()) {
      run_ = std::string_view(run_.data(), run_.size() + page.size());
      return;
    }
  }
  Keep();
  const size_t at = block_.size();
  block_.append(page);
  if (renumbered)
    RenumberOggPage(std::span(block_.data() + at, page.size()),
                    static_cast<uint32_t>(OggPageSequence(page) + static_cast<uint32_t>(shift_)));
}

bool OggSplitter::OnHeaders(const OggChain& chain) {
  // A reconnect that brings the chain being recorded again: it goes on in
  // its file, whose headers it has. (The same chain again within one
  // connection is the song played again.)
  const bool firstOfConnection = std::exchange(firstOfConnection_, false);
  if (firstOfConnection && !pending_ && chain_ && chain.serial == chain_->serial &&
      chain.headerPages == chain_->headerPages) {
    resumed_ = true;
    return true;
  }
  if (pending_) MergePending();
  EndSegment();
  announcedSplit_ = false;
  resumed_ = false;
  const std::string own = TitleOf(chain);
  const std::string title = own.empty() ? announced_ : own;
  const bool codecChange = fileCodec_ && *fileCodec_ != chain.format.codec;
  if (codecChange && !options_.splitFiles) {
    host_->Fail("The station changed from " + OggCodecName(*fileCodec_) + " to " +
                OggCodecName(chain.format.codec) + ", which one file cannot hold.");
    return false;
  }
  const std::string extension = OggCodecExtension(chain.format.codec);
  if (!wroteAny_ && Held() == 0 && StreamClient.SongCount == 0 && extension != StreamClient.Extension.Get() &&
      !host_->UseFirstFileExtension(extension))
    return false;

  if (AwaitAnnouncement(chain)) return true;
  if (title == title_ && !codecChange) {
    // The same song goes on in a new chain, in the same file.
    BecomeCurrent(chain, !own.empty());
    shift_ = 0;
    Keep();
    block_ += chain.headerPages;
    segment_ = ClockFor(chain, true);
    return true;
  }
  std::unique_ptr<OggSegmentClock> clock = ClockFor(chain, true);
  if (StreamClient.SongCount > 0 && !codecChange && clock) {
    pending_ = std::make_unique<Pending>();
    pending_->chain = chain;
    pending_->title = title;
    pending_->clock = std::move(clock);
    return true;
  }
  return StartChainSong(chain, title, !own.empty(), std::move(clock));
}

// Whether a chain without a title of its own waits for the first ICY title:
// as with an MP3 station, the audio before the first metadata block is the
// first song's.
bool OggSplitter::AwaitAnnouncement(const OggChain& chain) {
  if (!announcing_ || announcementSeen_ || !TitleOf(chain).empty() || chain.format.codec == OggCodec::Unknown)
    return false;
  pending_ = std::make_unique<Pending>();
  pending_->chain = chain;
  pending_->awaitsAnnouncement = true;
  pending_->clock = ClockFor(chain, true);
  return true;
}

bool OggSplitter::StartChainSong(const OggChain& chain, const std::string& title, bool titled,
                                 std::unique_ptr<OggSegmentClock> clock) {
  if (!Flush()) return false;
  if (!host_->StartSong(title, Times(), OggCodecExtension(chain.format.codec))) return false;
  title_ = title;
  songSeconds_ = 0;
  BecomeCurrent(chain, titled);
  WriteHeaders(chain, titled ? "" : title);
  segment_ = std::move(clock);
  return true;
}

bool OggSplitter::CommitPending() {
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (!StartChainSong(pending->chain, pending->title, !TitleOf(pending->chain).empty(), std::move(pending->clock)))
    return false;
  AppendPending(*pending);
  return true;
}

void OggSplitter::AppendPending(const Pending& pending) {
  for (size_t i = 0; i < pending.starts.size(); ++i) {
    const size_t begin = pending.starts[i].first;
    const size_t end = i + 1 < pending.starts.size() ? pending.starts[i + 1].first : pending.pages.size();
    AppendPage(std::string_view(pending.pages).substr(begin, end - begin), pending.starts[i].second);
  }
}

// A chain held back that is no song of its own (it ended before it played a
// second, or no ICY title came for it) stays in the song being recorded, as
// it came; its clock runs on with its pages.
void OggSplitter::MergePending() {
  std::unique_ptr<Pending> pending = std::move(pending_);
  segment_ = std::move(pending->clock);
  BecomeCurrent(pending->chain, !TitleOf(pending->chain).empty());
  shift_ = 0;
  Keep();
  block_ += pending->chain.headerPages;
  AppendPending(*pending);
}

bool OggSplitter::OnPage() {
  const std::string_view page = reader_->PageBytes();
  const bool audio = reader_->AudioPage();
  if (pending_) {
    pending_->starts.emplace_back(pending_->pages.size(), audio);
    pending_->pages.append(page);
    if (audio) pending_->clock->AddPage(reader_->Page());
    const bool full = pending_->pages.size() + pending_->chain.headerPages.size() >= kMaxPendingBytes;
    if (pending_->awaitsAnnouncement) {
      if (full) MergePending();
      return true;
    }
    if (pending_->clock->Seconds() >= kMinSongSeconds || full) return CommitPending();
    return true;
  }
  if (audio && resumed_) {
    // A page lost between the connections starts a new run of the chain.
    resumed_ = false;
    if (OggPageSequence(page) != lastSequence_ + 1) {
      EndSegment();
      segment_ = ClockFor(*chain_, false);
    }
  }
  if (audio && announcedSplit_ && !SplitForAnnouncedTitle()) return false;
  AppendPage(page, audio, true);
  if (audio && segment_) segment_->AddPage(reader_->Page());
  return Held() < kMaxBlockBytes || Flush();
}

bool OggSplitter::AnnouncedTitle(const std::string& title) {
  announced_ = title;
  announcementSeen_ = true;
  if (pending_ && pending_->awaitsAnnouncement) {
    if (title.empty() || title == title_) {
      MergePending();
      return true;
    }
    pending_->title = title;
    return CommitPending();
  }
  // In-stream titles win; a chain whose headers are not known cannot be repeated.
  if (chainTitled_ || pending_ || !chain_ || chain_->format.codec == OggCodec::Unknown) return true;
  announcedSplit_ = title != title_;
  return true;
}

// The song changes in the middle of a chain: in split mode its file starts
// with the chain's header pages again.
bool OggSplitter::SplitForAnnouncedTitle() {
  announcedSplit_ = false;
  EndSegment();
  if (!Flush()) return false;
  if (!host_->StartSong(announced_, Times(), OggCodecExtension(chain_->format.codec))) return false;
  title_ = announced_;
  songSeconds_ = 0;
  if (options_.splitFiles) WriteHeaders(*chain_, announced_);
  segment_ = ClockFor(*chain_, options_.splitFiles);
  return true;
}

void OggSplitter::Finish(bool write) {
  // A chain cut short by the end of the connection keeps the title it came
  // with; one that waited for an ICY title stays in the song being recorded.
  if (pending_ && write) {
    if (pending_->awaitsAnnouncement)
      MergePending();
    else if (!CommitPending())
      write = false;
  }
  pending_.reset();
  if (write) Flush();
  block_.clear();
  run_ = {};
  const size_t songs = StreamClient.Songs.Count();
  if (exact_ && songs > 0)
    StreamClient.Songs.SetExactLength(songs - 1,
                                      (songSeconds_ + (segment_ ? segment_->Seconds() : 0.0)) / kSecondsPerDay);
  host_ = nullptr;
}
