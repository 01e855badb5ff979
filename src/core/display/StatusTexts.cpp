#include "display/StatusTexts.h"

#include "config/Lang.h"
#include "config/Version.h"
#include "text/TextUtil.h"

std::string IdleTrayHint() { return "Airwavebottler " + ProgramVersion(); }

std::string RipTimeText(const RecordingSnapshot& state, TDateTime now) {
  return FormatDuration(now - state.StartTime, false);
}

std::string StreamTypeText(const RecordingSnapshot& state) {
  return UpperCase(state.Codec.empty() ? state.Extension : state.Codec);
}

std::string BitrateText(const RecordingSnapshot& state) { return state.Bitrate + "Kbps"; }

std::string TrayHint(const RecordingSnapshot& state, TDateTime now) {
  if (!state.IsConnected || state.Songs.empty()) return IdleTrayHint();
  return "[Ripping]\r\n\r\n" + Lang.CurrentSong.Get() + " " + state.Songs.back().Title + "\r\n" +
         Lang.Time.Get() + " " + FormatDuration(now - state.StartTime - state.SongStart, true);
}

std::string PlatformHint(const std::string& hint, size_t maxCharacters) {
  std::string text = ReplaceAll(hint, "\r\n", "\n");
  std::u32string characters = DecodeUtf8(text);
  if (characters.size() <= maxCharacters) return text;
  // Cut at a character boundary, leaving room for the ellipsis.
  return DropLastChars(text, characters.size() - (maxCharacters > 0 ? maxCharacters - 1 : 0)) + "\u2026";
}

std::string RecordingEndNoticeText(const RecordingEndNotice& notice) {
  auto plain = [](const std::string& text) {
    return ReplaceAll(ReplaceAll(ControlsToSpaces(ToUtf8(text)), "<", "\u2039"), ">", "\u203A");
  };
  return plain(notice.station) + "\n" + plain(notice.reason);
}

std::string FreeSpaceStopReason(const std::string& volume) {
  return Lang.RecordStoppedReason.Get() + " " + volume;
}
