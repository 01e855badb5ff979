#include "CliOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "StatusLine.h"
#include "TerminalText.h"
#include "config/Lang.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/Clock.h"
#include "text/TextUtil.h"

namespace {

// The redirect's text, shown before its new recording starts.
constexpr const char* kRedirectText = "HTTP 302 Found";

}  // namespace

size_t CliOutput::TerminalWidth() {
  winsize size{};
  int columns = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  if (columns <= 0) columns = 80;
  // The last column stays free: a line that fills it would wrap on some terminals.
  return static_cast<size_t>(columns - 1);
}

namespace {

bool IsBufferingText(const std::string& text) {
  return StartsWith(text, Trim(Lang.Buffering.Get()) + " ") && EndsWith(text, "%");
}

// The tens of a buffering text's percentage (0 to 10), or -1.
int BufferingTenth(const std::string& text) {
  if (!IsBufferingText(text)) return -1;
  const size_t start = Trim(Lang.Buffering.Get()).size() + 1;
  std::optional<int64_t> percent = ParseDecimal(std::string_view(text).substr(start, text.size() - 1 - start));
  return percent ? static_cast<int>(std::clamp<int64_t>(*percent, 0, 100) / 10) : -1;
}

// Lang.Connected followed by the dots of the handshake's steps.
bool IsHandshakeStep(const std::string& text) {
  std::string connected = Trim(Lang.Connected.Get());
  return !connected.empty() && StartsWith(text, connected) &&
         text.find_first_not_of('.', connected.size()) == std::string::npos;
}

}  // namespace

bool CliOutput::StandardOutputIsTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

CliOutput::~CliOutput() { Clear(); }

bool CliOutput::Failed() const { return !std::cout; }

void CliOutput::ConsoleText(const std::string& text) {
  if (!terminal_) {
    // A log takes the filling of the first block in steps of 10 %, not a
    // line for each piece that arrives.
    const int tenth = BufferingTenth(text);
    if (tenth >= 0 && tenth == bufferingTenth_) return;
    bufferingTenth_ = tenth;
    Line(text);
    return;
  }
  if (IsProgress(text)) {
    status_ = text;
  } else {
    // The songs come first; the last one is finished too when the recording
    // is over or ending (a stop, or the reason why it ends).
    RecordingSnapshot state = TakeRecordingSnapshot();
    bool ending = !state.IsConnected || text == Trim(Lang.Disconnected.Get()) ||
                  (!state.StopReason.empty() && text == state.StopReason);
    PrintSongs(state, ending);
    PrintAbove(PrintableText(text));
    status_.clear();
  }
  Refresh();
}

void CliOutput::Line(const std::string& text) {
  if (terminal_) {
    PrintAbove(PrintableText(text));
    Refresh();
  } else {
    std::cout << PrintableText(text) << std::endl;
  }
}

void CliOutput::ErrorLine(const std::string& text) {
  Clear();
  // A message box's text may have lines of its own.
  for (const std::string& line : Explode("\n", ReplaceAll(text, "\r\n", "\n")))
    std::cerr << PrintableText(line) << '\n';
  std::cerr << std::flush;
  Refresh();
}

void CliOutput::Refresh() {
  if (!terminal_) return;
  RecordingSnapshot state = TakeRecordingSnapshot();
  PrintSongs(state, !state.IsConnected);
  if (!RecordingActive()) {
    Clear();
    return;
  }
  // After a text of its own line the status line waits for the next progress.
  if (status_.empty())
    Clear();
  else
    Draw(StatusLineText(state, status_, MonotonicNow(), TerminalWidth()));
}

void CliOutput::Finish() {
  if (!terminal_) return;
  PrintSongs(TakeRecordingSnapshot(), true);
  status_.clear();
  Clear();
}

// The texts that end a stage (the stop action's, a redirect's, a failure's)
// stay on the screen; the texts of a connected recording replace each other.
bool CliOutput::IsProgress(const std::string& text) const {
  std::string reason = StreamClient.StopReason.Get();
  if (!reason.empty() && text == reason) return false;
  for (const std::string& stage : {Lang.Preparing.Get() + "...", Lang.Connecting.Get(), Lang.Disconnected.Get(),
                                   Lang.ID3TAGError.Get(), std::string(kRedirectText)})
    if (text == Trim(stage)) return false;
  if (IsBufferingText(text) || IsHandshakeStep(text)) return true;
  return StreamClient.IsConnected;
}

// A song is finished when the next title has come, or when the recording has ended (`all`).
void CliOutput::PrintSongs(const RecordingSnapshot& state, bool all) {
  size_t count = state.Songs.size();
  // A new recording has begun with an empty list.
  if (count < songsPrinted_) songsPrinted_ = 0;
  size_t finished = all ? count : (count > 0 ? count - 1 : 0);
  TDateTime now = MonotonicNow();
  for (; songsPrinted_ < finished; ++songsPrinted_) PrintAbove(SongLineText(state, songsPrinted_, now));
}

void CliOutput::PrintAbove(const std::string& line) {
  std::cout << (drawn_ ? "\r\033[K" : "") << line << '\n' << std::flush;
  drawn_ = false;
}

void CliOutput::Draw(const std::string& line) {
  // Without automatic margins a line that is still too wide (wide characters)
  // is cut by the terminal instead of wrapping, so "\r" reaches its start.
  std::cout << "\r\033[?7l" << line << "\033[K\033[?7h" << std::flush;
  drawn_ = true;
}

void CliOutput::Clear() {
  if (!drawn_) return;
  std::cout << "\r\033[K" << std::flush;
  drawn_ = false;
}
