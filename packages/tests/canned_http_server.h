// A one-thread HTTP server on the loopback address for tests: answers every
// request with the canned response registered for its path (404 otherwise), then
// closes the connection. Starts listening in the constructor; the destructor stops
// it. Windows (Winsock) and POSIX sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketHandle = SOCKET;
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketHandle = int;
#endif

namespace tovela::packages::testing {

// The constructor sets up Winsock, the listener, the port and then the thread, and the destructor
// tears them down in reverse. The serving thread reads responses_, listener_ and stopping_.
class CannedHttpServer {
 public:
  // `responses` maps a request target ("/path") to the whole raw response.
  explicit CannedHttpServer(std::map<std::string, std::string> responses)
      : responses_(std::move(responses)) {
#if defined(_WIN32)
    WSADATA data;
    // On Windows, Winsock has to be started before any socket call.
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname then reads back the one it chose.
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // Kept in host order for url() and for the destructor's wake-up connection.
    port_ = ntohs(address.sin_port);
    // Started only after the socket is bound and listening, so a url() handed out right after
    // construction already accepts connections.
    thread_ = std::thread([this] { serve(); });
  }

  ~CannedHttpServer() {
    // Set before the wake-up connect, so serve() sees it as soon as accept returns.
    stopping_ = true;
    // Wake the accept() with a connection of our own.
    SocketHandle poke = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ::connect(poke, reinterpret_cast<sockaddr*>(&address), sizeof address);
    closeSocket(poke);
    // Joined before the listener is closed, so serve() has returned before its socket goes away.
    thread_.join();
    closeSocket(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  static void closeSocket(SocketHandle socket) {
#if defined(_WIN32)
    ::closesocket(socket);
#else
    ::close(socket);
#endif
  }

  void serve() {
    while (!stopping_) {
      SocketHandle client = ::accept(listener_, nullptr, nullptr);
      if (stopping_) {
        closeSocket(client);
        return;
      }
      std::string request;
      char buffer[4096];
      // Reads until the blank line that ends the headers and leaves any request body unread; a
      // closed or failing connection stops the read early.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // The target sits between the first two spaces of the request line, so "GET /plain HTTP/1.1"
      // gives "/plain".
      const auto start = request.find(' ') + 1;
      const std::string target = request.substr(start, request.find(' ', start) - start);
      const auto found = responses_.find(target);
      const std::string response =
          found != responses_.end()
              ? found->second
              : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      size_t sent = 0;
      // Loops because send may take only part of the buffer; an error stops the sending.
      while (sent < response.size()) {
        const int n = static_cast<int>(
            ::send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0));
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      closeSocket(client);
    }
  }

  std::map<std::string, std::string> responses_;
  SocketHandle listener_;
  uint16_t port_ = 0;
  // Atomic because the destructor writes it on the test thread while serve() reads it on its own
  // thread.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tovela::packages::testing
