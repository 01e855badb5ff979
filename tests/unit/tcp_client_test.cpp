#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "ErrorText.h"
#include "net/TcpClient.h"

namespace {

// A one-connection server on the loopback address: accepts, runs `script`
// with the connected socket, then closes it.
class ScriptedServer {
 public:
  ScriptedServer(int family, std::function<void(int)> script) {
    listen_ = ::socket(family, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_loopback;
      bound_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      socklen_t length = sizeof address;
      getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin6_port);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      socklen_t length = sizeof address;
      getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
    ::listen(listen_, 1);
    thread_ = std::thread([this, script] {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      script(fd);
      ::close(fd);
    });
  }
  ~ScriptedServer() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }
  bool Bound() const { return bound_; }

 private:
  int listen_;
  int port_ = 0;
  bool bound_ = false;
  std::thread thread_;
};

void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

TEST(TcpClient, LinesBytesAndBlocksOverIPv4AndIPv6AndAHostName) {
  struct Case {
    int family;
    const char* host;
  };
  for (Case c : {Case{AF_INET, "127.0.0.1"}, Case{AF_INET6, "::1"}, Case{AF_INET, "localhost"}}) {
    SCOPED_TRACE(c.host);
    std::string received;
    ScriptedServer server(c.family, [&](int fd) {
      char buffer[256];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got > 0) received.assign(buffer, static_cast<size_t>(got));
      Send(fd, "ICY 200 OK\r\nicy-name:x\n\r\nAB");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Send(fd, "CDEF");
    });
    if (!server.Bound()) GTEST_SKIP() << "no loopback address for this family";
    TcpClient client(c.host, server.Port());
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
    EXPECT_EQ(received, "GET / HTTP/1.0\r\n");
  }
}

TEST(TcpClient, LineLimitAndTimeOuts) {
  // A line of exactly 16384 bytes is read; one more byte makes the read fail.
  for (size_t length : {size_t{16384}, size_t{16385}}) {
    ScriptedServer server(AF_INET, [&](int fd) { Send(fd, std::string(length, 'x') + "\r\n"); });
    TcpClient client("127.0.0.1", server.Port());
    client.Connect();
    if (length == 16384)
      EXPECT_EQ(client.ReadLine().size(), 16384u);
    else
      EXPECT_EQ(ErrorOf([&] { client.ReadLine(); }), "Max line length exceeded.");
  }
  // A line that does not complete in time comes back empty and keeps its bytes.
  ScriptedServer slow(AF_INET, [](int fd) {
    Send(fd, "partial");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Send(fd, " line\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  });
  TcpClient client("127.0.0.1", slow.Port());
  client.SetReadTimeout(150);
  client.Connect();
  EXPECT_EQ(client.ReadLine(), "");
  client.SetReadTimeout(5000);
  EXPECT_EQ(client.ReadLine(), "partial line");
  client.SetReadTimeout(100);
  EXPECT_EQ(ErrorOf([&] { client.ReadByte(); }), "Read timed out.");
}

TEST(TcpClient, CloseFromAnotherThreadEndsAPendingRead) {
  ScriptedServer server(AF_INET, [](int fd) {
    char byte;
    ::recv(fd, &byte, 1, 0);  // waits until the client goes away
  });
  TcpClient client("127.0.0.1", server.Port());
  client.SetReadTimeout(25000);
  client.Connect();
  auto start = std::chrono::steady_clock::now();
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Close();
  });
  EXPECT_EQ(ErrorOf([&] { client.ReadAvailable(10); }), "Connection closed.");
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "long before the read time-out";
  EXPECT_FALSE(client.Connected());
  client.Close();  // a second close does nothing
}

ConnectFailure FailureOf(TcpClient& client) {
  try {
    client.Connect();
  } catch (const TcpError& error) {
    return error.Failure();
  }
  return ConnectFailure::None;
}

TEST(TcpClient, ConnectFailures) {
  int port;
  {
    ScriptedServer probe(AF_INET, [](int) {});
    port = probe.Port();
    TcpClient poke("127.0.0.1", port);
    poke.Connect();
  }
  TcpClient refused("127.0.0.1", port);
  EXPECT_EQ(ErrorOf([&] { refused.Connect(); }), "Connection refused.");
  TcpClient refusedAgain("127.0.0.1", port);
  EXPECT_EQ(FailureOf(refusedAgain), ConnectFailure::Refused);
  for (int badPort : {70000, 0, -1}) {
    TcpClient badPortClient("127.0.0.1", badPort);
    EXPECT_EQ(ErrorOf([&] { badPortClient.Connect(); }), "Invalid port.") << badPort;
    TcpClient again("127.0.0.1", badPort);
    EXPECT_EQ(FailureOf(again), ConnectFailure::InvalidPort) << badPort;
  }
  // Closed before it connects: the connect fails at once.
  TcpClient closed("127.0.0.1", port);
  closed.Close();
  EXPECT_EQ(ErrorOf([&] { closed.Connect(); }), "Connection closed.");
}

// A bracketed IPv6 literal, as an address names it, connects.
TEST(TcpClient, BracketedIPv6Literal) {
  ScriptedServer server(AF_INET6, [](int fd) { Send(fd, "hello\r\n"); });
  if (!server.Bound()) GTEST_SKIP() << "no IPv6 loopback address";
  TcpClient client("[::1]", server.Port());
  client.Connect();
  EXPECT_EQ(client.ReadLine(), "hello");
}

// Names and networks out of reach, in a network namespace of its own with
// nothing in it (the test runs itself again there): no lookup leaves the
// machine, and every route is missing.
TEST(TcpClient, ConnectFailuresWithoutANetwork) {
  if (!std::getenv("AWB_IN_EMPTY_NETWORK")) {
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -rn is not permitted here";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "AWB_IN_EMPTY_NETWORK=1 unshare -rn '" + self +
                                "' --gtest_filter=TcpClient.ConnectFailuresWithoutANetwork > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run it alone with AWB_IN_EMPTY_NETWORK=1 under unshare -rn";
    return;
  }
  struct Case {
    const char* host;
    const char* text;
    ConnectFailure failure;
  };
  for (Case c : {Case{"radio.example.org", "Host not found.", ConnectFailure::HostNotFound},
                 Case{"10.1.2.3", "Network is unreachable.", ConnectFailure::Unreachable},
                 Case{"[2001:db8::1]", "Network is unreachable.", ConnectFailure::Unreachable}}) {
    SCOPED_TRACE(c.host);
    TcpClient client(c.host, 8000);
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), c.text);
    TcpClient again(c.host, 8000);
    EXPECT_EQ(FailureOf(again), c.failure);
  }
}

}  // namespace
