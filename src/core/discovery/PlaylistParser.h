#pragma once
// Playlist addresses and bodies, as pure functions, so that tests and fuzzers
// drive them without a socket: which addresses are playlists, where one is
// fetched from, the request, the status line, and the stream addresses that a
// PLS, M3U or XSPF body lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class PlaylistKind : uint8_t { M3U = 0, PLS = 1, XSPF = 2 };

// A playlist answer is read up to this many bytes of lines after its status
// line (the headers included); what was found up to there stands, as after a
// read time-out.
inline constexpr uint64_t kMaxPlaylistBodyBytes = 4 * 1024 * 1024;
// Of the addresses a body lists, the last this many are kept: every one of
// them goes into the recent list in turn, which holds far fewer, and the
// last one is recorded.
inline constexpr size_t kMaxPlaylistAddresses = 100;

inline constexpr const char* kPlaylistNotFound = "Playlist doesn't exists!";
inline constexpr const char* kPlaylistServerError = "Internal server error";

// Where a playlist is fetched from.
struct PlaylistTarget {
  std::string Host;
  std::string Path;  // without its leading "/"
  int32_t Port = 80;
  PlaylistKind Kind = PlaylistKind::M3U;
  bool Secure = false;  // fetched over TLS: the address began with "https://"
};

// The start action's test: the lower-case address ends in ".m3u", ".pls" or ".xspf".
bool IsPlaylistAddress(std::string_view address);

// The kind named by the last six characters of an address (after "http://"
// has been removed), or nothing when they name none the resolver reads.
std::optional<PlaylistKind> PlaylistKindOf(std::string_view address);

// Splits a playlist address into host, port, path and kind, and whether it
// is fetched over TLS ("https://" in front, port 443 unless it names one).
// Nothing when the kind is unknown or the port is not a decimal number: the
// request is dropped.
std::optional<PlaylistTarget> ParsePlaylistAddress(std::string_view address);

// The HTTP/1.0 request for a playlist, sent as one write.
std::string PlaylistRequest(const PlaylistTarget& target);

// The number between the first and the second blank of a status line;
// nothing without a second blank or when that text is not a number.
std::optional<int> PlaylistStatusCode(std::string_view statusLine);

// Picks stream addresses out of body lines as they arrive. An https address
// keeps its "https://" (a plain one loses its "http://"), so that it is
// recorded over TLS; schemes are matched in any letter case. Feed every line
// (without its line end) to Line; when the data has ended, or has stopped
// coming within the read time-out (a server that keeps the connection open
// after its last line), pass what came after the last line end to End.
// Reading that stops at kMaxPlaylistBodyBytes ends with End() and nothing
// after the last whole line. When it stops on a broken connection, call
// nothing more. Either way what was found so far stands.
//
// Only the last kMaxPlaylistAddresses addresses are kept.
class PlaylistBodyParser {
 public:
  explicit PlaylistBodyParser(PlaylistKind kind) : kind_(kind) {}

  void Line(std::string_view line);
  void End(std::string_view rest = {});

  // In the order found.
  std::vector<std::string> Addresses() const;
  bool Found() const { return !addresses_.empty(); }

 private:
  void Take(std::string address);

  PlaylistKind kind_;
  bool afterExtinf_ = false;
  bool ended_ = false;
  std::string lastLine_;
  // The addresses kept are the last kMaxPlaylistAddresses of these; the
  // earlier ones are dropped in batches.
  std::vector<std::string> addresses_;
};

// A whole body at once: split at LF (a CR before it is dropped), the text after
// the last LF treated as data that ended without a line end.
std::vector<std::string> ParsePlaylistBody(PlaylistKind kind, std::string_view body);
// The first address of a whole body, read the same way (a plain M3U list
// yields its last line, as above); nothing when it names none.
std::optional<std::string> FirstPlaylistAddress(PlaylistKind kind, std::string_view body);
