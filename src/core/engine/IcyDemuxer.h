#pragma once
// Separates an ICY stream into audio blocks and metadata blocks. It is fed
// bytes and does no I/O of its own: the recording worker reads the socket and
// feeds what arrived, in pieces of any size.

#include <cstdint>
#include <string>
#include <string_view>

class IcyDemuxer {
 public:
  enum class Event {
    NeedMore,    // the input is used up
    Audio,       // `Bytes()` are audio of the current block
    BlockEnd,    // the current block holds blockSize bytes
    MetaLength,  // the length byte of a metadata block was read (`MetaLengthByte()`)
    Metadata,    // a whole metadata block is in `Bytes()` (L × 16 bytes, maybe none)
  };

  // The longest metadata block: its length byte counts 16-byte units.
  static constexpr size_t kMaxMetadataBytes = 255 * 16;

  // withMetadata: a metadata block follows every audio block.
  IcyDemuxer(uint32_t blockSize, bool withMetadata);

  // Takes bytes from the front of `input` up to the next event.
  Event Next(std::string_view& input);

  std::string_view Bytes() const { return bytes_; }
  unsigned MetaLengthByte() const { return metaLength_; }
  uint32_t BlockFill() const { return blockFill_; }
  // How many bytes the current state still wants before its next boundary.
  size_t Wanted() const;

 private:
  enum class State { Audio, MetaLength, Metadata };

  uint32_t blockSize_;
  bool withMetadata_;
  State state_ = State::Audio;
  uint32_t blockFill_ = 0;
  unsigned metaLength_ = 0;
  size_t metaWanted_ = 0;
  std::string meta_;
  std::string_view bytes_;
};

// The song title in a metadata text such as StreamTitle='Artist - Song';StreamUrl='';
// The text is taken as UTF-8 when it is valid UTF-8, otherwise as Windows-1252;
// each control character in it becomes a space (see ControlsToSpaces).
std::string TitleFromMetadata(std::string_view metadata);
