// The HTTP/1.1 front of the service (Boost.Beast): accepts connections within the
// limits of a ConnectionGate (a connection over them is answered with a refusal and
// closed at once), reads requests with size limits and deadlines, hands each request
// to the Service on a worker pool,
// writes the answer, and turns a live-query answer into a server-sent-event stream fed
// by the LiveHub. Logs one line per request to standard error.
//
// Threads: the socket work runs on the io_context's threads (one strand per connection);
// Service::handle runs on the server's own worker pool. stop() may be called from any
// thread; it stops accepting and refuses new work.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "connection_gate.h"
#include "live_hub.h"
#include "service.h"

namespace tovela::backend {

struct HttpServerOptions {
  size_t workerThreads = 64;
  std::chrono::milliseconds heartbeatInterval{15000};
  // A request's deadlines, from its first byte (from the opening, for a connection's
  // first request): its header must have arrived within the one, all of it within the
  // other. A client that trickles its request slowly holds a connection no longer.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds requestTimeout{30000};
  // A kept-alive connection waits this long for the first byte of its next request.
  std::chrono::seconds idleTimeout{60};
  // An answer or a stream's event that is not written within this ends the connection.
  std::chrono::seconds writeTimeout{30};
  ConnectionLimits connections;
  size_t streamQueueEvents = 64;
  size_t streamQueueBytes = 8 * 1024 * 1024;
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, Service& service, LiveHub& hub,
             const boost::asio::ip::tcp::endpoint& endpoint, HttpServerOptions options);
  ~HttpServer();

  // The port bound to, also after stop().
  unsigned short port() const { return port_; }
  void start();
  void stop();
  bool stopping() const { return stopping_; }
  // Requests being handled plus open streams.
  size_t busy() const { return inFlight_ + openStreams_; }
  // Waits for the worker pool to finish what it has.
  void joinWorkers();

  // Used by connections.
  Service& service() { return service_; }
  LiveHub& hub() { return hub_; }
  boost::asio::thread_pool& workers() { return workers_; }
  ConnectionGate& gate() { return gate_; }
  const HttpServerOptions& options() const { return options_; }
  std::atomic<size_t> inFlight_{0};
  std::atomic<size_t> openStreams_{0};

 private:
  void accept();
  // Answers a connection that the gate did not admit, without waiting, and closes it.
  static void refuse(boost::asio::ip::tcp::socket& socket, ConnectionGate::Admission why);

  boost::asio::io_context& io_;
  Service& service_;
  LiveHub& hub_;
  HttpServerOptions options_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  boost::asio::thread_pool workers_;
  ConnectionGate gate_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tovela::backend
