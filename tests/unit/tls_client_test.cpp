#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ErrorText.h"
#include "TempDir.h"
#include "TlsTestServer.h"
#include "net/TcpClient.h"
#include "net/TlsSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) % 256);
  return bytes;
}

// A test CA that the client trusts through the extra CA file, and a good
// certificate from it for both loopback names.
class TlsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_.WriteCertificate(caFile_);
    SetExtraCaFile(caFile_);
  }
  void TearDown() override { SetExtraCaFile(std::nullopt); }

  TempDir dir_;
  std::string caFile_ = dir_ / "ca.pem";
  TestCa ca_;
  TlsCredentials good_ = ca_.Issue({"localhost", "127.0.0.1"});
};

TEST_F(TlsClientTest, LinesBytesAndBlocksAsOverPlainTcp) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    std::string request, serverName;
    TlsTestServer server(good_, [&](TlsServerConnection& connection) {
      serverName = connection.ServerName();
      connection.ReceiveUntil("\r\n", &request);
      connection.Send("ICY 200 OK\r\nicy-name:x\n\r\nAB");
      std::this_thread::sleep_for(20ms);
      connection.Send("CDEF");
    });
    TcpClient client(host, server.Port(), Transport::Tls);
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.BlockSize.Get(), 32768);
    client.WriteLine("GET / HTTP/1.0");
    EXPECT_EQ(client.ReadLine(), "ICY 200 OK");
    EXPECT_EQ(client.ReadLine(), "icy-name:x");
    EXPECT_EQ(client.ReadLine(), "");
    EXPECT_EQ(client.ReadByte(), 'A');
    EXPECT_EQ(client.ReadString(3), "BCD");
    EXPECT_EQ(client.ReadAvailable(100), "EF");
    EXPECT_EQ(ErrorOf([&] { client.ReadByte(); }), "Connection closed gracefully.");
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Join(), "");
    EXPECT_EQ(request, "GET / HTTP/1.0\r\n");
    // The name goes out as SNI; an address literal is not a server name.
    EXPECT_EQ(serverName, host == std::string("localhost") ? "localhost" : "");
  }
}

TEST_F(TlsClientTest, HowTheServerEndsTheConnection) {
  enum class End { CloseNotify, NoCloseNotify, Reset };
  struct Case {
    End end;
    const char* error;
  };
  for (Case c : {Case{End::CloseNotify, "Connection closed gracefully."},
                 Case{End::NoCloseNotify, "Connection closed gracefully."},
                 Case{End::Reset, "Connection reset by peer."}}) {
    SCOPED_TRACE(c.error);
    TlsTestServer server(good_, [&](TlsServerConnection& connection) {
      connection.Send("line\r\ntail");
      connection.ReceiveUntil("ack\r\n");
      if (c.end == End::NoCloseNotify) connection.CloseWithoutNotify();
      if (c.end == End::Reset) connection.Reset();
    });
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    client.Connect();
    EXPECT_EQ(client.ReadLine(), "line");
    client.WriteLine("ack");
    EXPECT_EQ(ErrorOf([&] { client.ReadLine(); }), c.error);
    EXPECT_FALSE(client.ClosedHere());
    // What TcpLines relies on to hand out the text after the last line.
    EXPECT_EQ(client.PeerClosed(), c.end != End::Reset);
    if (c.end != End::Reset) {
      EXPECT_EQ(client.TakeBuffered(), "tail");
    }
  }
}

TEST_F(TlsClientTest, BurstsAndLargeWritesDoNotWaitForTheReadTimeOut) {
  // Each time the server sends and then waits: every byte must come out of
  // the session without another byte arriving on the socket. First many
  // small records that arrive together (the session reads them from the
  // socket at once but hands them out one by one), then 3 MiB.
  const std::string small = Pattern(300 * 100, 3), down = Pattern(3 << 20, 1), up = Pattern(1 << 20, 2);
  std::string received;
  TlsTestServer server(good_, [&](TlsServerConnection& connection) {
    for (size_t at = 0; at < small.size(); at += 100) connection.Send(small.substr(at, 100));
    connection.ReceiveUntil("next\r\n");
    connection.Send(down);
    while (received.size() < up.size()) {
      std::string more = connection.Receive();
      if (more.empty()) return;
      received += more;
    }
    connection.Send("ok\r\n");
    connection.ReceiveUntil("never");  // until the client goes away
  });
  TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
  client.SetReadTimeout(3000);
  client.Connect();
  std::this_thread::sleep_for(200ms);  // until all the small records are there
  EXPECT_TRUE(client.ReadString(small.size()) == small) << "the small records differ";
  client.WriteLine("next");
  std::string got;
  size_t piece = 1;
  while (got.size() < down.size() - 100000) {
    got += client.ReadAvailable(piece);
    piece = piece * 3 % 70001 + 1;  // sizes from 1 byte to beyond one record
  }
  got += client.ReadString(down.size() - got.size());
  EXPECT_TRUE(got == down) << "the bytes differ";
  client.Write(up);
  EXPECT_EQ(client.ReadLine(), "ok");
  EXPECT_TRUE(received == up) << received.size() << " bytes received";
  client.Close();
}

TEST_F(TlsClientTest, CertificateFailuresNameTheReason) {
  TestCa stranger("Unknown Test CA");
  struct Case {
    const char* name;
    TlsCredentials credentials;
    const char* host;
    const char* error;
  };
  const Case cases[] = {
      {"expired", ca_.Issue({"localhost", "127.0.0.1"}, -2 * 86400, -86400), "127.0.0.1",
       "TLS certificate has expired."},
      {"not yet valid", ca_.Issue({"localhost", "127.0.0.1"}, 86400, 2 * 86400), "localhost",
       "TLS certificate is not yet valid."},
      {"another name, for an address", ca_.Issue({"other.example"}), "127.0.0.1",
       "TLS certificate is not for host 127.0.0.1."},
      {"another name, for a name", ca_.Issue({"127.0.0.1", "other.example"}), "localhost",
       "TLS certificate is not for host localhost."},
      // An address is checked against the IP entries, not against names.
      {"address as a DNS name", ca_.Issue({"DNS:127.0.0.1"}), "127.0.0.1",
       "TLS certificate is not for host 127.0.0.1."},
      {"unknown issuer", stranger.Issue({"localhost", "127.0.0.1"}), "127.0.0.1",
       "TLS certificate is not trusted (unknown issuer)."},
      {"self-signed", SelfSignedCredentials({"localhost", "127.0.0.1"}), "localhost",
       "TLS certificate is not trusted (self-signed)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool scriptRan = false;
    TlsTestServer server(c.credentials, [&](TlsServerConnection&) { scriptRan = true; });
    TcpClient client(c.host, server.Port(), Transport::Tls);
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), c.error);
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(server.Join(), "") << "the server saw the handshake fail";
    EXPECT_FALSE(scriptRan);
  }
}

TEST_F(TlsClientTest, ServersThatDoNotSpeakTls) {
  struct Case {
    const char* answer;
    const char* error;
  };
  for (Case c : {Case{"", "TLS handshake failed (connection closed by the server)."},
                 Case{"HTTP/1.0 400 Bad Request\r\n\r\n", "TLS handshake failed (wrong version number)."}}) {
    SCOPED_TRACE(c.error);
    // The server reads the client's hello first: closing on bytes it has
    // not read would reset the connection instead of ending it.
    TlsTestServer server(std::nullopt, [&](TlsServerConnection& connection) {
      connection.Receive();
      connection.Send(c.answer);
    });
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), c.error);
    EXPECT_FALSE(client.Connected());
  }
}

TEST_F(TlsClientTest, ExtraCaFileSetting) {
  auto connect = [&] {
    TlsTestServer server(good_, [](TlsServerConnection& connection) { connection.Send("hello\r\n"); });
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    return ErrorOf([&] {
      client.Connect();
      if (client.ReadLine() != "hello") throw TcpError("wrong line");
    });
  };
  SetExtraCaFile("");
  EXPECT_EQ(connect(), "TLS certificate is not trusted (unknown issuer).");
  SetExtraCaFile(dir_ / "missing.pem");
  EXPECT_EQ(connect(), "TLS CA file " + dir_ / "missing.pem" + " cannot be read.");
  // Unset, the environment variable names the file.
  SetExtraCaFile(std::nullopt);
  ::setenv("AIRWAVEBOTTLER_CA_FILE", caFile_.c_str(), 1);
  EXPECT_EQ(ExtraCaFile(), caFile_);
  EXPECT_EQ(connect(), "no error");
  ::unsetenv("AIRWAVEBOTTLER_CA_FILE");
  EXPECT_EQ(connect(), "TLS certificate is not trusted (unknown issuer).");
  // The file is read again when it is set again, even under the same name.
  TestCa other("Other Test CA");
  other.WriteCertificate(caFile_);
  SetExtraCaFile(caFile_);
  EXPECT_EQ(connect(), "TLS certificate is not trusted (unknown issuer).");
  ca_.WriteCertificate(caFile_);
  SetExtraCaFile(caFile_);
  EXPECT_EQ(connect(), "no error");
}

TEST_F(TlsClientTest, CaFilesThatAreNoRegularFilesAreRefusedAtOnce) {
  const std::string fifo = dir_ / "ca.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that opened the FIFO as a file would wait for a writer for
  // good: this one comes after a while, so that such a wait fails the test
  // instead of hanging it.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (auto until = Clock::now() + 3s; !done && Clock::now() < until;) std::this_thread::sleep_for(10ms);
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  for (const std::string& path : {fifo, std::string(dir_.Path())}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(CaFileProblem(path), "TLS CA file " + path + " is not a regular file.");
    SetExtraCaFile(path);
    TlsTestServer server(good_, [](TlsServerConnection& connection) { connection.Send("hello\r\n"); });
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "TLS CA file " + path + " is not a regular file.");
    EXPECT_LT(Clock::now() - start, 1s);
  }
  done = true;
  writer.join();
  EXPECT_EQ(CaFileProblem(dir_ / "missing.pem"), "TLS CA file " + dir_ / "missing.pem" + " cannot be read.");
  EXPECT_EQ(CaFileProblem(caFile_), std::nullopt);
}

// A CA file of thousands of certificates takes a while to load. The loading
// comes before the connect's time starts, and a stop ends it.
TEST_F(TlsClientTest, ALargeCaFileCountsNeitherAgainstTheConnectTimeOutNorDelaysAStop) {
  // Distinct certificates, as in a real bundle: each one is decoded.
  std::string pem = ca_.CertificatePem();
  for (int i = 0; i < 1000; ++i) pem += ca_.Issue({"filler" + std::to_string(i) + ".test"}).certificatePem;
  const std::string large = dir_ / "large.pem";
  WriteTestFile(large, pem);
  SetExtraCaFile(large);
  const std::atomic<bool> never{false};
  auto start = Clock::now();
  ASSERT_TRUE(LoadTrustStore(never));
  const auto loading = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

  // A connect time-out of half the loading time: the handshake alone fits.
  SetExtraCaFile(large);  // read again
  TlsTestServer server(good_, [](TlsServerConnection& connection) { connection.Send("hello\r\n"); });
  TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
  client.SetConnectTimeout(static_cast<int>(std::max<int64_t>(loading.count() / 2, 50)));
  EXPECT_EQ(ErrorOf([&] {
              client.Connect();
              if (client.ReadLine() != "hello") throw TcpError("wrong line");
            }),
            "no error")
      << "loading took " << loading.count() << " ms";

  SetExtraCaFile(large);
  TlsTestServer other(good_, [](TlsServerConnection& connection) { connection.Send("hello\r\n"); });
  TcpClient stopped("127.0.0.1", other.Port(), Transport::Tls);
  std::thread closer([&] {
    std::this_thread::sleep_for(loading / 10);
    stopped.Close();
  });
  start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { stopped.Connect(); }), "Connection closed.");
  const auto took = Clock::now() - start;
  closer.join();
  EXPECT_LT(took, loading * 3 / 4) << "loading took " << loading.count() << " ms";
}

TEST_F(TlsClientTest, StalledHandshakeEndsOnCloseOrTimeOut) {
  // The server accepts and never answers the ClientHello.
  auto silent = [](TlsServerConnection& connection) {
    while (!connection.Receive().empty()) {
    }
  };
  {
    TlsTestServer server(std::nullopt, silent);
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    client.SetConnectTimeout(25000);
    auto start = Clock::now();
    std::thread closer([&] {
      std::this_thread::sleep_for(100ms);
      client.Close();
    });
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "Connection closed.");
    closer.join();
    EXPECT_LT(Clock::now() - start, 20s) << "long before the connect time-out";
    EXPECT_FALSE(client.Connected());
  }
  {
    TlsTestServer server(std::nullopt, silent);
    TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
    client.SetConnectTimeout(300);
    auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "TLS handshake timed out.");
    EXPECT_GE(Clock::now() - start, 250ms);
    EXPECT_FALSE(client.Connected());
  }
}

TEST_F(TlsClientTest, ReadTimeOutsAndCloseDuringARead) {
  TlsTestServer server(good_, [](TlsServerConnection& connection) {
    connection.Send("partial");
    std::this_thread::sleep_for(400ms);
    connection.Send(" line\r\n");
    connection.Receive();  // until the client goes away
  });
  TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
  client.SetReadTimeout(150);
  client.Connect();
  // A line that does not complete in time comes back empty and keeps its bytes.
  EXPECT_EQ(client.ReadLine(), "");
  client.SetReadTimeout(5000);
  EXPECT_EQ(client.ReadLine(), "partial line");
  client.SetReadTimeout(100);
  EXPECT_EQ(ErrorOf([&] { client.ReadByte(); }), "Read timed out.");
  client.SetReadTimeout(25000);
  auto start = Clock::now();
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    client.Close();
  });
  EXPECT_EQ(ErrorOf([&] { client.ReadAvailable(10); }), "Connection closed.");
  closer.join();
  EXPECT_LT(Clock::now() - start, 20s) << "long before the read time-out";
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(ErrorOf([&] { client.WriteLine("late"); }), "Connection closed.");
}

}  // namespace
