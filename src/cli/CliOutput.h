#pragma once
// Where the headless recorder's texts go. Piped or redirected, every text is
// a line of its own, for logs and scripts (the buffering of the first block
// at most once per 10 %). On a terminal the progress of the
// recording (buffering, the handshake's steps, the station's texts and the
// figures) rewrites one status line in place, and each finished song and
// every other text is printed above it. Everything printed is made safe for
// a terminal first. Main thread.

#include <cstddef>
#include <string>

#include "engine/RecordingSnapshot.h"

class CliOutput {
 public:
  // Standard output is a terminal that can take the status line.
  static bool StandardOutputIsTerminal();
  // The columns that a line on the terminal may fill (80 when it does not say).
  static size_t TerminalWidth();

  explicit CliOutput(bool terminal) : terminal_(terminal) {}
  ~CliOutput();
  CliOutput(const CliOutput&) = delete;
  CliOutput& operator=(const CliOutput&) = delete;

  bool Terminal() const { return terminal_; }

  // A status text of the recorder.
  void ConsoleText(const std::string& text);
  // A line of the program's own, on standard output or standard error.
  void Line(const std::string& text);
  void ErrorLine(const std::string& text);
  // The timer's tick on a terminal: the songs finished since, and the status
  // line with the figures of now.
  void Refresh();
  // The recording is over: its last song is printed and the status line cleared.
  void Finish();
  // Standard output took no more text (its reader has gone).
  bool Failed() const;

 private:
  bool IsProgress(const std::string& text) const;
  void PrintSongs(const RecordingSnapshot& state, bool all);
  void PrintAbove(const std::string& line);
  void Draw(const std::string& line);
  void Clear();

  bool terminal_;
  std::string status_;       // the latest progress text
  size_t songsPrinted_ = 0;  // of the recording's song list
  bool drawn_ = false;       // the status line is on the screen
  int bufferingTenth_ = -1;  // piped: the tens of the buffering percentage printed last
};
