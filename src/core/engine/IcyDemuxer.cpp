#include "engine/IcyDemuxer.h"

#include <algorithm>

#include "text/TextUtil.h"

IcyDemuxer::IcyDemuxer(uint32_t blockSize, bool withMetadata)
    : blockSize_(std::max<uint32_t>(blockSize, 1)), withMetadata_(withMetadata) {
  meta_.reserve(255 * 16);
}

size_t IcyDemuxer::Wanted() const {
  switch (state_) {
    case State::Audio:
      return blockSize_ - blockFill_;
    case State::MetaLength:
      return 1;
    case State::Metadata:
      return metaWanted_ - meta_.size();
  }
  return 1;
}

IcyDemuxer::Event IcyDemuxer::Next(std::string_view& input) {
  bytes_ = {};
  switch (state_) {
    case State::Audio: {
      if (blockFill_ == blockSize_) {
        blockFill_ = 0;
        if (withMetadata_) state_ = State::MetaLength;
        return Event::BlockEnd;
      }
      if (input.empty()) return Event::NeedMore;
      size_t take = std::min<size_t>(input.size(), blockSize_ - blockFill_);
      bytes_ = input.substr(0, take);
      input.remove_prefix(take);
      blockFill_ += static_cast<uint32_t>(take);
      return Event::Audio;
    }
    case State::MetaLength:
      if (input.empty()) return Event::NeedMore;
      metaLength_ = static_cast<unsigned char>(input.front());
      input.remove_prefix(1);
      metaWanted_ = metaLength_ * 16u;
      meta_.clear();
      state_ = State::Metadata;
      return Event::MetaLength;
    case State::Metadata: {
      size_t take = std::min(input.size(), metaWanted_ - meta_.size());
      meta_.append(input.substr(0, take));
      input.remove_prefix(take);
      if (meta_.size() < metaWanted_) return Event::NeedMore;
      state_ = State::Audio;
      bytes_ = meta_;
      return Event::Metadata;
    }
  }
  return Event::NeedMore;
}

std::string TitleFromMetadata(std::string_view metadata) {
  // The zero bytes that pad the block become spaces too and go with the trim.
  std::string text = Trim(ReplaceAll(ControlsToSpaces(ToUtf8(metadata)), "StreamTitle='", ""));
  size_t url = text.find("';StreamUrl=");
  if (url != std::string::npos)
    text.resize(url);
  else
    text = DropLastChars(text, 2);
  return ReplaceAll(text, ":", " - ");
}
