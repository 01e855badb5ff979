// The test station itself: what it puts on the wire must be exactly what the
// recorder's tests assume, so it is checked here with a plain socket client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "DemoStation.h"
#include "IcyServer.h"
#include "MpegFrames.h"

namespace {

using station::DeterministicAudio;
using station::IcyServer;
using station::IcyServerOptions;

enum class End { kEof, kReset, kIdle };

const char* EndName(End end) {
  switch (end) {
    case End::kEof: return "EOF";
    case End::kReset: return "reset";
    case End::kIdle: return "idle";
  }
  return "?";
}

struct Received {
  std::string bytes;
  End end;
};

// A blocking client on 127.0.0.1 with a bounded wait for every read.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }

  bool Connected() const { return connected_; }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until the server closes or resets the connection, until `limit`
  // bytes have come, or until nothing arrives for `idleMs`.
  Received Read(int idleMs = 10000, size_t limit = SIZE_MAX) {
    Received result{{}, End::kIdle};
    char buffer[65536];
    while (result.bytes.size() < limit) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, idleMs) <= 0) return result;
      const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, limit - result.bytes.size()), 0);
      if (n == 0) {
        result.end = End::kEof;
        return result;
      }
      if (n < 0) {
        result.end = errno == ECONNRESET ? End::kReset : End::kIdle;
        return result;
      }
      result.bytes.append(buffer, n);
    }
    return result;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

const std::string kRequest = "GET /stream HTTP/1.0\r\nHost: 127.0.0.1\r\nIcy-MetaData:1\r\n\r\n\r\n";

Received Fetch(IcyServer& server, int idleMs = 10000) {
  Client client(server.Port());
  EXPECT_TRUE(client.Connected());
  client.Send(kRequest);
  return client.Read(idleMs);
}

// Splits off the head (up to and including the empty line).
std::string TakeHead(std::string& bytes, const std::string& end = "\r\n\r\n") {
  const size_t at = bytes.find(end);
  if (at == std::string::npos) return {};
  std::string head = bytes.substr(0, at + end.size());
  bytes.erase(0, at + end.size());
  return head;
}

TEST(DeterministicAudio, RepeatsWithItsPeriodAndMatchesWhatTheServerSends) {
  using station::kDeterministicAudioPeriod;
  // Past the first period, and across the wrap, the bytes repeat.
  EXPECT_EQ(DeterministicAudio(kDeterministicAudioPeriod + 5, 300000), DeterministicAudio(5, 300000));
  EXPECT_EQ(DeterministicAudio(2 * kDeterministicAudioPeriod - 10, 20),
            DeterministicAudio(kDeterministicAudioPeriod - 10, 10) + DeterministicAudio(0, 10));
  EXPECT_NE(DeterministicAudio(0, 64), DeterministicAudio(1, 64));
}

TEST(IcyServer, PutsMetadataAfterEveryIntervalWithLengthAndPadding) {
  struct Case {
    std::string text;
    int lengthByte;
  };
  const std::vector<Case> cases = {
      {"StreamTitle='A';", 1},                 // exactly one unit, no padding
      {"", 0},                                 // nothing but the length byte
      {"StreamTitle='AB';", 2},                // 17 bytes: padded to 32
      {std::string(5000, 'x'), 255},           // cut to 4080
      {"StreamTitle='Sigur - Hó';", 2},        // UTF-8 bytes count as bytes
  };
  constexpr int kMetaint = 100;
  IcyServerOptions options;
  options.headers = {"icy-metaint:100", "icy-name:Test"};
  options.metaInterval = kMetaint;
  options.metadata = [&](uint64_t block) { return cases.at(block).text; };
  options.audioLimit = kMetaint * cases.size();
  options.lifetimeMs = 20000;
  IcyServer server(options);

  Received received = Fetch(server);
  EXPECT_EQ(received.end, End::kEof);
  EXPECT_EQ(TakeHead(received.bytes), "ICY 200 OK\r\nicy-metaint:100\r\nicy-name:Test\r\n\r\n");
  std::string_view body = received.bytes;
  for (size_t block = 0; block < cases.size(); ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    ASSERT_GE(body.size(), kMetaint + 1u);
    EXPECT_EQ(body.substr(0, kMetaint), DeterministicAudio(block * kMetaint, kMetaint));
    const int length = static_cast<unsigned char>(body[kMetaint]);
    EXPECT_EQ(length, cases[block].lengthByte);
    body.remove_prefix(kMetaint + 1);
    ASSERT_GE(body.size(), length * 16u);
    const std::string_view metadata = body.substr(0, length * 16);
    const std::string sent = cases[block].text.substr(0, length * 16);
    EXPECT_EQ(metadata.substr(0, sent.size()), sent);
    EXPECT_EQ(metadata.substr(sent.size()), std::string(metadata.size() - sent.size(), '\0'));
    body.remove_prefix(length * 16);
  }
  EXPECT_TRUE(body.empty()) << body.size() << " bytes after the last block";

  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], kRequest);
}

TEST(IcyServer, ServesGivenAudioStatusLineAndLineEnds) {
  // Whole writes, and writes cut into 7-byte pieces across line and segment ends.
  for (size_t maxWrite : {size_t{0}, size_t{7}}) {
    SCOPED_TRACE("maxWrite " + std::to_string(maxWrite));
    IcyServerOptions options;
    options.statusLine = "HTTP/1.1 200 OK";
    options.lineEnd = "\n";
    options.headers = {"content-type:audio/mpeg"};
    options.metaInterval = 0;
    options.audio = [](uint64_t offset, size_t count) {
      std::string bytes(count, '\0');
      for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((offset + i) % 251);
      return bytes;
    };
    options.audioLimit = 300000;  // more than one audio segment
    options.maxWrite = maxWrite;
    options.lifetimeMs = 20000;
    IcyServer server(options);

    Received received = Fetch(server);
    EXPECT_EQ(received.end, End::kEof);
    EXPECT_EQ(TakeHead(received.bytes, "\n\n"), "HTTP/1.1 200 OK\ncontent-type:audio/mpeg\n\n");
    ASSERT_EQ(received.bytes.size(), 300000u);
    EXPECT_EQ(received.bytes, options.audio(0, 300000));
  }
}

TEST(IcyServer, SendsRawMetadataAndRawResponsesAsGiven) {
  IcyServerOptions options;
  options.metaInterval = 10;
  const std::string full = "\xff" + std::string(4080, 'a');
  const std::string shortOfItsLength = std::string("\x02", 1) + "short";
  options.rawMetadata = [&](uint64_t block) { return block == 0 ? full : shortOfItsLength; };
  options.audioLimit = 20;
  options.lifetimeMs = 20000;
  {
    IcyServer server(options);
    Received received = Fetch(server);
    TakeHead(received.bytes);
    EXPECT_EQ(received.bytes, DeterministicAudio(0, 10) + full + DeterministicAudio(10, 10) + shortOfItsLength);
  }
  options.rawResponse = "ICY 200 OK\r\nicy-name:" + std::string(20000, 'n') + "\r\n\r\nbody";
  IcyServer server(options);
  Received received = Fetch(server);
  EXPECT_EQ(received.end, End::kEof);
  EXPECT_EQ(received.bytes, options.rawResponse);
}

TEST(IcyServer, FaultsHappenAtTheByteAsked) {
  // Body: 100 audio bytes, then StreamTitle='Artist - Song'; in 2 units.
  constexpr int kMetaint = 100;
  const std::string title = "StreamTitle='Artist - Song';";
  std::string block1 = DeterministicAudio(0, kMetaint) + '\x02' + title + std::string(32 - title.size(), '\0');
  const std::string fullBody = block1 + DeterministicAudio(kMetaint, kMetaint);

  struct Case {
    const char* name;
    std::function<void(IcyServerOptions&)> set;
    size_t bytes;
    End end;
  };
  const std::vector<Case> cases = {
      {"close after the headers", [](auto& o) { o.closeAfterStreamBytes = 0; }, 0, End::kEof},
      {"close mid-block", [](auto& o) { o.closeAfterStreamBytes = 50; }, 50, End::kEof},
      {"close after the length byte", [](auto& o) { o.closeAfterStreamBytes = 101; }, 101, End::kEof},
      {"close mid-metadata", [](auto& o) { o.closeAfterStreamBytes = 110; }, 110, End::kEof},
      {"reset mid-block", [](auto& o) { o.closeAfterStreamBytes = 150; o.reset = true; }, 150, End::kReset},
      {"reset mid-metadata", [](auto& o) { o.closeAfterStreamBytes = 120; o.reset = true; }, 120, End::kReset},
      {"stall mid-block", [](auto& o) { o.stallAfterStreamBytes = 150; }, 150, End::kIdle},
      {"stall before close", [](auto& o) { o.stallAfterStreamBytes = 60; o.closeAfterStreamBytes = 90; }, 60, End::kIdle},
      {"close before stall", [](auto& o) { o.stallAfterStreamBytes = 90; o.closeAfterStreamBytes = 60; }, 60, End::kEof},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IcyServerOptions options;
    options.metaInterval = kMetaint;
    options.metadata = [&](uint64_t block) { return block == 0 ? title : std::string(); };
    options.lifetimeMs = 20000;
    c.set(options);
    IcyServer server(options);
    // A stall shows as silence on an open connection.
    Received received = Fetch(server, c.end == End::kIdle ? 300 : 10000);
    ASSERT_EQ(TakeHead(received.bytes), "ICY 200 OK\r\n\r\n");
    EXPECT_EQ(EndName(received.end), std::string(EndName(c.end)));
    EXPECT_EQ(received.bytes, fullBody.substr(0, c.bytes));
  }
}

TEST(IcyServer, EachConnectionCanBeServedDifferently) {
  // The first connection breaks off after its first block; the second goes
  // on from block 1 and ends after block 2; the third is turned away.
  constexpr int kMetaint = 100;
  IcyServerOptions options;
  options.metaInterval = kMetaint;
  options.metadata = [](uint64_t block) { return "StreamTitle='" + std::to_string(block) + "';"; };
  options.audioLimit = 3 * kMetaint;
  options.lifetimeMs = 20000;
  options.forConnection = [](size_t connection, IcyServerOptions& own) {
    if (connection == 0) own.closeAfterStreamBytes = kMetaint + 17 + 10;
    if (connection == 1) own.audioStart = kMetaint;
    if (connection == 2) own.rawResponse = "HTTP/1.0 404 Not Found\r\n\r\n";
  };
  IcyServer server(options);
  auto block = [](uint64_t index) {
    return DeterministicAudio(index * kMetaint, kMetaint) +
           station::IcyMetadataBlock("StreamTitle='" + std::to_string(index) + "';");
  };

  Received first = Fetch(server);
  ASSERT_EQ(TakeHead(first.bytes), "ICY 200 OK\r\n\r\n");
  EXPECT_EQ(first.bytes, block(0) + DeterministicAudio(kMetaint, 10));
  Received second = Fetch(server);
  ASSERT_EQ(TakeHead(second.bytes), "ICY 200 OK\r\n\r\n");
  EXPECT_EQ(EndName(second.end), std::string("EOF"));
  EXPECT_TRUE(second.bytes == block(1) + block(2)) << second.bytes.size() << " bytes";
  EXPECT_EQ(Fetch(server).bytes, "HTTP/1.0 404 Not Found\r\n\r\n");
  EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST(IcyServer, SilentServerAnswersNothingAndKeepsTheRequest) {
  IcyServerOptions options;
  options.silent = true;
  options.lifetimeMs = 20000;
  IcyServer server(options);
  Client client(server.Port());
  client.Send(kRequest);
  ASSERT_TRUE(server.WaitForRequests(1, 10000));
  Received received = client.Read(300);
  EXPECT_EQ(received.end, End::kIdle);
  EXPECT_EQ(received.bytes, "");
  EXPECT_EQ(server.Requests(), std::vector<std::string>{kRequest});
}

TEST(IcyServer, PacesAudio) {
  constexpr double kRate = 4000;
  IcyServerOptions options;
  options.metaInterval = 0;
  options.bytesPerSecond = kRate;
  options.burstBytes = 1000;
  options.lifetimeMs = 20000;
  IcyServer server(options);
  const auto start = std::chrono::steady_clock::now();
  Client client(server.Port());
  client.Send(kRequest);
  std::string bytes = client.Read(10000, 1).bytes;  // the head arrives at once
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    Received more = client.Read(50, 1000);
    bytes += more.bytes;
    ASSERT_EQ(more.end, End::kIdle);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  TakeHead(bytes);
  // The burst comes at once; after it, no more than the rate allows (one
  // pacing step of slack).
  EXPECT_GE(bytes.size(), 1000u);
  EXPECT_LE(bytes.size(), 1000 + kRate * seconds + kRate / 50 + 1);
  EXPECT_EQ(bytes, DeterministicAudio(0, bytes.size()));
}

TEST(IcyServer, StopsByItselfAndLimitsConnections) {
  IcyServerOptions options;
  options.stallAfterStreamBytes = 0;
  options.lifetimeMs = 300;
  options.maxConnections = 1;
  IcyServer server(options);
  Client first(server.Port());
  first.Send(kRequest);
  ASSERT_TRUE(server.WaitForRequests(1, 10000));
  Client second(server.Port());
  Received refused = second.Read(10000);
  EXPECT_NE(refused.end, End::kIdle);
  EXPECT_EQ(refused.bytes, "");

  // The stalled connection ends with the server's lifetime...
  Received received = first.Read(10000);
  EXPECT_NE(received.end, End::kIdle);
  EXPECT_EQ(received.bytes, "ICY 200 OK\r\n\r\n");
  // ...and then no one is listening any more.
  bool refusedAfterLifetime = false;
  for (int attempt = 0; attempt < 100 && !refusedAfterLifetime; ++attempt) {
    refusedAfterLifetime = !Client(server.Port()).Connected();
    if (!refusedAfterLifetime) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refusedAfterLifetime);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(MpegFrames, FramesRunAtExactly128KbitPerSecond) {
  // Two periods of frames: a header at every frame start, and 49 frames in
  // 20480 bytes, which is 1.28 s of audio (49 * 1152 samples at 44100 Hz).
  const std::string stream = station::MpegFrameStream(0, 2 * station::kMpegPeriodBytes);
  size_t at = 0;
  int padded = 0;
  for (uint64_t frame = 0; frame < 2 * station::kMpegFramesPerPeriod; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_LT(at + 4, stream.size());
    EXPECT_EQ(static_cast<unsigned char>(stream[at]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(stream[at + 1]), 0xFB);
    const unsigned char third = stream[at + 2];
    EXPECT_EQ(third & 0xFC, 0x90);  // 128 kbit/s, 44100 Hz
    const size_t size = station::MpegFrameSize(frame);
    EXPECT_EQ(size, 417u + ((third & 0x02) ? 1 : 0));
    padded += (third & 0x02) ? 1 : 0;
    at += size;
  }
  EXPECT_EQ(at, stream.size());
  EXPECT_EQ(padded, 2 * 47);
  EXPECT_EQ(station::kMpegPeriodBytes * station::kMpegSampleRate,
            station::kMpegFramesPerPeriod * station::kMpegSamplesPerFrame * station::kMpegBytesPerSecond);
  for (uint64_t offset : {1ull, 417ull, 20479ull, 20480ull, 1234567ull}) {
    EXPECT_EQ(station::MpegFrameStream(offset, 30000),
              station::MpegFrameStream(offset % station::kMpegPeriodBytes, 30000))
        << offset;
  }
  EXPECT_EQ(station::MpegFrameStream(5, 100), stream.substr(5, 100));
}

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) output += "[exit status " + std::to_string(status) + "]";
  return output;
}

TEST(MpegFrames, DecodesWithoutErrors) {
  if (std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffmpeg or ffprobe missing";
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("awb-frames-" + std::to_string(::getpid()) + ".mp3");
  {
    std::ofstream out(file, std::ios::binary);
    out << station::MpegFrameStream(0, 10 * station::kMpegBytesPerSecond);
  }
  const std::string quoted = "'" + file.string() + "'";
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + quoted + " -f null - 2>&1"), "");
  EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format=duration,bit_rate:stream=codec_name,sample_rate,channels"
                       " -of default=noprint_wrappers=1 " + quoted + " 2>&1"),
            "codec_name=mp3\nsample_rate=44100\nchannels=2\nduration=10.000000\nbit_rate=128000\n");
  std::filesystem::remove(file);
}

TEST(DemoStation, ServesMpegAudioWithChangingTitles) {
  IcyServerOptions options = station::DemoStationOptions(20000);
  EXPECT_EQ(options.bytesPerSecond, 16000);
  const std::string metaintHeader = "icy-metaint:" + std::to_string(options.metaInterval);
  EXPECT_NE(std::find(options.headers.begin(), options.headers.end(), metaintHeader), options.headers.end());
  const int blocks = 3 * station::kDemoSecondsPerSong;
  options.bytesPerSecond = 0;  // no need to wait here
  options.audioLimit = uint64_t(options.metaInterval) * blocks;
  IcyServer server(options);

  Received received = Fetch(server);
  EXPECT_EQ(received.end, End::kEof);
  const std::string head = TakeHead(received.bytes);
  EXPECT_NE(head.find("\r\nicy-name:Airwavebottler Demo Radio\r\n"), std::string::npos);
  std::string audio;
  std::vector<std::string> titles;
  std::string_view body = received.bytes;
  const std::string prefix = "StreamTitle='", suffix = "';StreamUrl='';";
  for (int block = 0; block < blocks; ++block) {
    ASSERT_GT(body.size(), size_t(options.metaInterval));
    audio.append(body.substr(0, options.metaInterval));
    const size_t length = static_cast<unsigned char>(body[options.metaInterval]) * 16;
    const std::string metadata(body.substr(options.metaInterval + 1, length));
    body.remove_prefix(options.metaInterval + 1 + length);
    // StreamTitle='...';StreamUrl=''; and zero bytes up to the block's end
    const size_t end = metadata.find(suffix);
    ASSERT_TRUE(metadata.starts_with(prefix) && end != std::string::npos) << metadata;
    EXPECT_EQ(metadata.find_first_not_of('\0', end + suffix.size()), std::string::npos) << metadata;
    const std::string text = metadata.substr(prefix.size(), end - prefix.size());
    if (titles.empty() || titles.back() != text) titles.push_back(text);
  }
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(audio, station::MpegFrameStream(0, audio.size()));
  const auto& all = station::DemoTitles();
  EXPECT_EQ(titles, std::vector<std::string>(all.begin(), all.begin() + 3));
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

}  // namespace
