#include "engine/OggReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "text/TextUtil.h"

namespace {

std::string_view PacketText(const ogg_packet& packet) {
  return {reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes)};
}

std::string CleanTag(std::string_view value) { return Trim(ControlsToSpaces(ToUtf8(value))); }

// The last lacing value of a page is below 255 when its last packet ends on it.
bool EndsWithWholePacket(const ogg_page& page) {
  const size_t segments = page.header[26];
  return segments == 0 || page.header[27 + segments - 1] < 255;
}

}  // namespace

OggReader::OggReader() : OggReader(Limits{}) {}

OggReader::OggReader(Limits limits) : limits_(limits) { ogg_sync_init(&sync_); }

OggReader::~OggReader() {
  CloseStream();
  ogg_sync_clear(&sync_);
}

void OggReader::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(bytes.size()));
  if (buffer == nullptr) throw std::bad_alloc();
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync_, static_cast<long>(bytes.size()));
}

std::string_view OggReader::PageBytes() const {
  // libogg hands out a page as its header and its body, one after the other in its buffer.
  return {reinterpret_cast<const char*>(page_.header), static_cast<size_t>(page_.header_len + page_.body_len)};
}

OggReader::Event OggReader::Next() {
  if (pagePending_) {
    pagePending_ = false;
    return Event::Page;
  }
  while (true) {
    const long result = ogg_sync_pageseek(&sync_, &page_);
    if (result == 0) return Event::NeedMore;
    if (result < 0) {
      skipped_ += static_cast<uint64_t>(-result);
      continue;
    }
    if (ogg_page_version(&page_) != 0) {
      skipped_ += static_cast<uint64_t>(result);
      continue;
    }
    Event event;
    if (Take(event)) return event;
  }
}

bool OggReader::InGroup(uint32_t serial) const {
  return std::find(group_.begin(), group_.end(), serial) != group_.end();
}

void OggReader::OpenStream(uint32_t serial) {
  CloseStream();
  ogg_stream_init(&stream_, static_cast<int>(serial));
  streamOpen_ = true;
}

void OggReader::CloseStream() {
  if (streamOpen_) ogg_stream_clear(&stream_);
  streamOpen_ = false;
}

OggReader::Event OggReader::Drop(std::string reason) {
  dropped_ += chain_.headerPages.size();
  chain_ = OggChain{};
  CloseStream();
  state_ = State::Dropping;
  dropReason_ = std::move(reason);
  return Event::ChainDropped;
}

// Sorts the page that page_ holds; true with `event` when it makes one.
bool OggReader::Take(Event& event) {
  if (ogg_page_bos(&page_)) return TakeBeginning(event);
  lastWasBeginning_ = false;
  audioPage_ = false;
  const auto serial = static_cast<uint32_t>(ogg_page_serialno(&page_));
  switch (state_) {
    case State::BeforeChain:
      event = Event::Page;
      return true;
    case State::Collecting:
      if (InGroup(serial)) return TakeHeaderPage(event);
      break;
    case State::Playing:
      if (InGroup(serial)) {
        audioPage_ = haveAudio_ && serial == chain_.serial;
        event = Event::Page;
        return true;
      }
      break;
    case State::Dropping:
      break;
  }
  // A page of no stream of the chain cannot be played with it.
  dropped_ += PageBytes().size();
  return false;
}

bool OggReader::TakeBeginning(Event& event) {
  const auto serial = static_cast<uint32_t>(ogg_page_serialno(&page_));
  // Beginning-of-stream pages in a row open the streams of one chain; after
  // any other page, or for a stream the chain has already, one starts a new chain.
  const bool newChain = !lastWasBeginning_ || InGroup(serial);
  lastWasBeginning_ = true;
  audioPage_ = false;
  if (newChain) {
    chain_ = OggChain{};
    group_.clear();
    haveAudio_ = false;
    CloseStream();
    state_ = State::Collecting;
    chain_.serial = serial;
  } else if (state_ == State::Dropping) {
    dropped_ += PageBytes().size();
    return false;
  }
  if (group_.size() == limits_.maxStreams) {
    event = Drop("The Ogg stream plays too many streams at once.");
    return true;
  }
  if (!HoldsHeaderPage(event)) return true;
  group_.push_back(serial);
  chain_.grouped = group_.size() > 1;

  if (!haveAudio_) {
    OpenStream(serial);
    ogg_packet packet;
    std::optional<OggStreamFormat> format;
    if (ogg_stream_pagein(&stream_, &page_) == 0 && ogg_stream_packetout(&stream_, &packet) == 1)
      format = ParseIdentificationHeader(PacketText(packet));
    else
      format = OggStreamFormat{};  // no whole packet: not a stream the recorder knows
    if (!format) {
      event = Drop("The Ogg stream's identification header cannot be read.");
      return true;
    }
    if (format->codec == OggCodec::Unknown) {
      CloseStream();
    } else {
      haveAudio_ = true;
      chain_.serial = serial;
      chain_.format = *format;
      chain_.headerPackets.emplace_back(PacketText(packet));
      chain_.audioHeaderPages = 1;
      chain_.headersOnOwnPages = ogg_page_packets(&page_) == 1 && !ogg_page_continued(&page_) && EndsWithWholePacket(page_);
    }
  }
  if (newChain) {
    event = Event::ChainStart;
    return true;
  }
  return false;
}

bool OggReader::TakeHeaderPage(Event& event) {
  const auto serial = static_cast<uint32_t>(ogg_page_serialno(&page_));
  if (!haveAudio_) {
    // No stream the recorder knows: the chain's headers are its beginning
    // pages, and this page is its first page after them.
    state_ = State::Playing;
    pagePending_ = true;
    event = Event::Headers;
    return true;
  }
  if (!HoldsHeaderPage(event)) return true;
  if (serial != chain_.serial) return false;
  ++chain_.audioHeaderPages;
  if (ogg_stream_pagein(&stream_, &page_) != 0) {
    event = Drop("The Ogg stream's headers cannot be read.");
    return true;
  }
  ogg_packet packet;
  while (chain_.headerPackets.size() < chain_.format.headerPackets() + 1) {
    const int result = ogg_stream_packetout(&stream_, &packet);
    if (result == 0) return false;
    if (result < 0) {
      event = Drop("A page of the Ogg stream's headers is missing.");
      return true;
    }
    chain_.headerPackets.emplace_back(PacketText(packet));
  }
  // Whatever else ends on this page is audio that shares the headers' page.
  chain_.headersOnOwnPages = chain_.headersOnOwnPages && !chain_.grouped &&
                             ogg_stream_packetpeek(&stream_, nullptr) == 0 && EndsWithWholePacket(page_);
  if (!FinishHeaders()) {
    event = Drop("The Ogg stream's headers cannot be read.");
    return true;
  }
  state_ = State::Playing;
  event = Event::Headers;
  return true;
}

// Keeps the page with the chain's header pages; false with a drop when they
// would outgrow the limit.
bool OggReader::HoldsHeaderPage(Event& event) {
  if (chain_.headerPages.size() + PageBytes().size() > limits_.maxHeaderBytes) {
    event = Drop("The Ogg stream's headers do not end.");
    return false;
  }
  chain_.headerPages.append(PageBytes());
  return true;
}

bool OggReader::FinishHeaders() {
  CloseStream();
  const OggStreamFormat& format = chain_.format;
  std::optional<VorbisComments> comments = ParseCommentHeader(chain_.headerPackets[1], format.flavour());
  if (!comments) return false;
  if (format.codec == OggCodec::Vorbis) {
    if (!StartsWith(chain_.headerPackets[2], std::string_view("\x05vorbis", 7))) return false;
    chain_.vorbisModes = VorbisModeFlags(chain_.headerPackets[2]).value_or(std::vector<bool>{});
  }
  chain_.comments = std::move(*comments);
  chain_.title = CleanTag(CommentValue(chain_.comments, "TITLE"));
  chain_.artist = CleanTag(CommentValue(chain_.comments, "ARTIST"));
  return true;
}
