#pragma once
// Follows the pages of an Ogg stream: finds each page (libogg: page sync and
// CRC), tells where a new chain begins (its beginning-of-stream pages), holds
// the chain's header pages back until its headers are complete, and reads the
// codec, rate, channels and tags from them. It is fed bytes and does no I/O
// of its own; the recording worker reads the socket and feeds what arrived.
//
// A chain is what follows a run of beginning-of-stream pages: one logical
// stream or several played together. Its audio stream is the first Vorbis or
// Opus stream among them. Input that is no page (garbage, a page with a wrong
// CRC) is skipped up to the next page. A chain whose headers cannot be read,
// or whose header pages outgrow the limit, is dropped up to the next chain.

#include <ogg/ogg.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/OggCodec.h"
#include "tags/VorbisComments.h"

struct OggChain {
  // The format of the audio stream; codec Unknown when the chain has none
  // that the recorder knows (it then has no tags either).
  OggStreamFormat format;
  uint32_t serial = 0;  // of the audio stream, or of the chain's first stream
  bool grouped = false;  // more than one logical stream
  // The chain's pages up to the one that ends its headers, in stream order.
  std::string headerPages;
  // The audio stream's header packets: identification, comments[, setup].
  std::vector<std::string> headerPackets;
  // How many of the header pages are the audio stream's.
  uint32_t audioHeaderPages = 0;
  // The headers stand on pages of their own, as Vorbis and Opus require:
  // the identification header alone on the first page, audio from a fresh
  // page on after the last header, no other stream's pages among them.
  // Only then can the header pages be laid out again.
  bool headersOnOwnPages = true;
  VorbisComments comments;
  std::vector<bool> vorbisModes;  // empty when the setup header's modes were not found
  // TITLE and ARTIST of the comments as clean UTF-8 text, trimmed.
  std::string title;
  std::string artist;
};

class OggReader {
 public:
  enum class Event {
    NeedMore,      // the input is used up
    Page,          // Page(): a page of the chain after its headers, or one before any chain
    ChainStart,    // a beginning-of-stream page starts a new chain; its header pages are held back
    Headers,       // Chain(): the new chain's headers are complete
    ChainDropped,  // DropReason(): the new chain cannot be followed; its pages are dropped
  };

  struct Limits {
    size_t maxHeaderBytes = 4 << 20;  // room for tags with pictures
    size_t maxStreams = 16;           // logical streams in one chain
  };

  OggReader();
  explicit OggReader(Limits limits);
  ~OggReader();
  OggReader(const OggReader&) = delete;
  OggReader& operator=(const OggReader&) = delete;

  // Takes all of `bytes`. Call it only after Next() has returned NeedMore:
  // the page of the last event lives in the same buffer.
  void Feed(std::string_view bytes);
  Event Next();

  // The page of the last Page event, valid until the next Feed.
  std::string_view PageBytes() const;
  ogg_page& Page() { return page_; }
  // It belongs to the chain's audio stream (not to another stream of the
  // chain, nor to the stream before the first chain).
  bool AudioPage() const { return audioPage_; }
  int64_t Granule() const { return ogg_page_granulepos(&page_); }
  // The pages before the first chain belong to no known chain.
  bool InChain() const { return state_ != State::BeforeChain; }

  // The chain of the last Headers event (and of the pages after it).
  const OggChain& Chain() const { return chain_; }
  const std::string& DropReason() const { return dropReason_; }

  // Input that was no page, and pages that belonged to no chain that could
  // be followed, over the reader's life.
  uint64_t SkippedBytes() const { return skipped_; }
  uint64_t DroppedBytes() const { return dropped_; }

 private:
  enum class State { BeforeChain, Collecting, Playing, Dropping };

  bool Take(Event& event);
  bool TakeBeginning(Event& event);
  bool TakeHeaderPage(Event& event);
  bool FinishHeaders();
  bool HoldsHeaderPage(Event& event);
  Event Drop(std::string reason);
  bool InGroup(uint32_t serial) const;
  void OpenStream(uint32_t serial);
  void CloseStream();

  Limits limits_;
  ogg_sync_state sync_;
  ogg_page page_{};
  State state_ = State::BeforeChain;
  OggChain chain_;
  std::vector<uint32_t> group_;
  bool haveAudio_ = false;
  bool lastWasBeginning_ = false;
  bool audioPage_ = false;
  // A page that ended the headers of a chain without an audio stream comes
  // as a Page event after the Headers event.
  bool pagePending_ = false;
  ogg_stream_state stream_{};
  bool streamOpen_ = false;
  std::string dropReason_;
  uint64_t skipped_ = 0;
  uint64_t dropped_ = 0;
};
