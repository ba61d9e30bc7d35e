/*
 * Serves HTTP/1.1 over Boost.Beast with one HttpConnection per admitted socket, each on its own
 * strand. A connection loops through readRequest, readHeader and onRead, posts the parsed Request
 * to the worker pool where Service::handle runs, and posts the Response back to its strand. reply
 * then writes it and reads the next request if the connection is kept alive. A Response carrying a
 * listen spec instead turns the connection into an event stream: a raw response head, a LiveHub
 * subscription, and a bounded queue that StreamSink feeds through the strand. A connection leaves
 * the ConnectionGate when closed or destroyed, and a refused socket gets a fixed answer without
 * waiting.
 */
#include "http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <list>
#include <mutex>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "log.h"

namespace tovela::backend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// A body over 1 MiB or a header over 16 KiB ends the read with body_limit or header_limit, which
// onRead answers with 413.
constexpr size_t kBodyLimit = 1024 * 1024;
constexpr size_t kHeaderLimit = 16 * 1024;
// What a kept-alive connection reads when its next request begins.
constexpr size_t kFirstRead = 4096;

// Takes the first field with that name, or an empty string when there is none, so a missing header
// and an empty one look alike to the service.
std::string headerValue(const http::request<http::string_body>& req, std::string_view name) {
  auto it = req.find(beast::string_view(name.data(), name.size()));
  return it == req.end() ? std::string() : std::string(it->value());
}

class HttpConnection;

// Hands hub events to the connection's strand; holds the connection only weakly so a
// closed connection is freed even while the hub still has the sink.
class StreamSink : public EventSink {
 public:
  explicit StreamSink(std::weak_ptr<HttpConnection> c) : connection_(std::move(c)) {}
  // Each of the three posts to the connection's strand instead of touching it from the hub's
  // thread; if the connection is already gone, the event is dropped.
  void send(EventPtr event) override;
  void finish(EventPtr lastEvent) override;
  void tick(SteadyClock::time_point now, const EventPtr& heartbeat) override;

 private:
  std::weak_ptr<HttpConnection> connection_;
};

// A single TCP connection that serves requests in turn and may become a one-way event stream. Its
// members are used only on its strand, so the flags need no lock; each async handler holds
// shared_from_this(), which keeps the object alive while any operation is pending.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // `address` is the connection's key in the server's gate, which admitted it.
  HttpConnection(tcp::socket socket, std::string address, HttpServer& server)
      : stream_(std::move(socket)), server_(server), address_(std::move(address)) {}
  // Gives back the gate slot if close() did not; inGate_ makes the release happen once.
  ~HttpConnection() { leaveGate(); }

  void start() {
    // The shared pointer in the handler keeps the connection alive until its first read is started
    // on the strand.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

  // Stream side; all on the strand.
  void enqueue(EventPtr event, bool last) {
    // Once the stream has closed or its last event is queued, later events are dropped.
    if (closed_ || finishing_) return;
    const auto& opts = server_.options();
    // A reader that overflows either bound (64 events or 8 MiB by default) loses everything queued
    // and gets one error event that ends the stream; a last event skips the bound.
    if (!last && (queue_.size() >= opts.streamQueueEvents ||
                  queuedBytes_ + event->size() > opts.streamQueueBytes)) {
      queue_.clear();
      queuedBytes_ = 0;
      event = makeErrorEvent(ErrorCode::ResourceExhausted,
                             "the stream fell behind and was closed; listen again");
      last = true;
    }
    // Counts queued events only; writeNext subtracts an event's size when it takes that event off
    // the queue.
    queuedBytes_ += event->size();
    queue_.push_back(std::move(event));
    if (last) finishing_ = true;
    // One write is in flight at a time; a running write picks this event up through writeNext when
    // it completes.
    if (!writing_) writeNext();
  }

  void tick(SteadyClock::time_point now, const EventPtr& heartbeat) {
    if (closed_) return;
    if (writing_) {
      // Stream writes go to the raw socket, outside the tcp_stream's expiry, so a write stuck past
      // writeTimeout is caught here, at the hub tick's granularity.
      if (now - writeStarted_ > server_.options().writeTimeout) closeStream();
      return;
    }
    // A heartbeat goes out only when nothing is queued and nothing has been sent for a heartbeat
    // interval (15 s by default).
    if (queue_.empty() && now - lastSend_ >= server_.options().heartbeatInterval)
      enqueue(heartbeat, false);
  }

  auto executor() { return stream_.get_executor(); }

 private:
  // A connection's first request is read at once; a kept-alive connection's next one
  // once its first byte has come within the idle time.
  void readRequest() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(kHeaderLimit);
    // A first request, or bytes already buffered from a client that sent ahead, goes straight to
    // the header read and its deadlines; otherwise the idle wait comes first.
    if (requests_ == 0 || buffer_.size() > 0) {
      readHeader();
      return;
    }
    // The idle timeout covers only the wait for the first byte; readHeader then sets the request
    // deadlines.
    stream_.expires_after(server_.options().idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->buffer_.commit(n);
                              if (ec) {
                                self->close();
                                return;
                              }
                              self->readHeader();
                            });
  }

  void readHeader() {
    const auto& opts = server_.options();
    // Fixed now, so time spent on the header counts toward the whole request: with 10 s and 30 s,
    // a header that takes 8 s leaves 22 s for the body.
    requestDeadline_ = SteadyClock::now() + opts.requestTimeout;
    // The minimum keeps the header deadline within the request deadline even if headerTimeout is
    // set above requestTimeout.
    stream_.expires_after(std::min(opts.headerTimeout, opts.requestTimeout));
    http::async_read_header(
        stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
          // A request without a body is complete once its header is read, so it skips the body
          // read.
          if (ec || self->parser_->is_done()) {
            self->onRead(ec);
            return;
          }
          // The body read gets what remains of the request deadline, not a fresh timeout.
          self->stream_.expires_at(self->requestDeadline_);
          http::async_read(self->stream_, self->buffer_, *self->parser_,
                           [self](beast::error_code ec, size_t) { self->onRead(ec); });
        });
  }

  void onRead(beast::error_code ec) {
    // An oversized request is answered with 413 and closed, and it is logged with '-' as its
    // method and target.
    if (ec == http::error::body_limit || ec == http::error::header_limit ||
        ec == http::error::buffer_overflow) {
      replyAndClose(
          413,
          errorBody(ErrorCode::PayloadTooLarge, "the request is larger than the service accepts"),
          "-", "-");
      return;
    }
    // The client went away, timed out, or the read was cancelled: close without an answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof) {
      close();
      return;
    }
    // Any other parse error means the request is malformed: answer 400 and close.
    if (ec) {
      replyAndClose(400, errorBody(ErrorCode::InvalidArgument, "the request is not valid HTTP"),
                    "-", "-");
      return;
    }
    ++requests_;
    // No deadline applies while the service works; reply sets the write timeout.
    stream_.expires_never();
    auto& req = parser_->get();
    // While stopping, the request never reaches the service, and keepAlive_ false makes this the
    // connection's last answer.
    if (server_.stopping()) {
      keepAlive_ = false;
      started_ = SteadyClock::now();
      method_ = std::string(req.method_string());
      target_ = std::string(req.target());
      reply(Response{503, errorBody(ErrorCode::Unavailable, "the service is stopping"),
                     std::nullopt, std::nullopt});
      return;
    }
    Request request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.body = std::move(req.body());
    // A missing header reaches the service as an empty string.
    request.project = headerValue(req, "X-Tovela-Project");
    request.apiKey = headerValue(req, "X-Tovela-Api-Key");
    request.authorization = headerValue(req, "Authorization");
    request.clientAddress = address_;
    keepAlive_ = req.keep_alive();
    method_ = request.method;
    target_ = request.target;
    started_ = SteadyClock::now();
    // Counted until the answer is back on the strand, and busy() reports it.
    ++server_.inFlight_;
    // handle runs on the worker pool, off the io_context threads; its Response is posted back to
    // the strand because reply touches connection state.
    asio::post(server_.workers(), [self = shared_from_this(), request = std::move(request)] {
      Response response = self->server_.service().handle(request);
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        --self->server_.inFlight_;
        self->reply(std::move(response));
      });
    });
  }

  double elapsedMs() const {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - started_).count();
  }

  void reply(Response response) {
    // A live-query answer becomes a stream, unless the server began stopping while the request was
    // being handled, in which case it is replaced by a 503.
    if (response.listen) {
      if (server_.stopping()) {
        response = Response{503, errorBody(ErrorCode::Unavailable, "the service is stopping"),
                            std::nullopt, std::nullopt};
      } else {
        startStream(std::move(*response.listen));
        return;
      }
    }
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(response.status), 11);
    res->set(http::field::content_type, "application/json");
    res->set(http::field::cache_control, "no-store");
    if (response.retryAfterSeconds)
      res->set(http::field::retry_after, std::to_string(*response.retryAfterSeconds));
    // Keep-alive ends once the server is stopping, so connections wind down after their current
    // answer.
    res->keep_alive(keepAlive_ && !server_.stopping());
    res->body() = std::move(response.body);
    res->prepare_payload();
    logRequest(method_, target_, response.status, elapsedMs());
    // A write that runs past writeTimeout reaches the handler with an error and closes the
    // connection.
    stream_.expires_after(server_.options().writeTimeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, size_t) {
                        // A kept-alive answer loops back to readRequest for the next request on
                        // this connection.
                        if (ec || !res->keep_alive()) {
                          self->close();
                          return;
                        }
                        self->readRequest();
                      });
  }

  // Used when the request was not parsed, so the caller supplies the method and target for the log
  // line.
  void replyAndClose(int status, std::string body, const char* method, const char* target) {
    keepAlive_ = false;
    method_ = method;
    target_ = target;
    started_ = SteadyClock::now();
    reply(Response{status, std::move(body), std::nullopt, std::nullopt});
  }

  void startStream(ListenSpec spec) {
    // A stream's request is logged as 200 when the stream starts, not when it ends.
    logRequest(method_, target_, 200, elapsedMs());
    streaming_ = true;
    // An idle stream keeps nothing of its request.
    parser_.reset();
    // Assigning a new buffer releases the old one's storage.
    buffer_ = beast::flat_buffer();
    method_.clear();
    // clear() keeps the capacity; shrink_to_fit asks for it to be released.
    method_.shrink_to_fit();
    target_.clear();
    target_.shrink_to_fit();
    // Decremented in closeStream, which closed_ guards against running twice.
    ++server_.openStreams_;
    // The head is written raw, with Connection: close and no length, since the body lasts until
    // the connection ends; as the first queued item, it goes out before any snapshot.
    static const EventPtr kHead = std::make_shared<const std::string>(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "Connection: close\r\n\r\n");
    enqueue(kHead, false);
    // A read that ends tells us the client went away.
    stream_.socket().async_read_some(
        asio::buffer(probe_),
        [self = shared_from_this()](beast::error_code, size_t) { self->closeStream(); });
    // Subscribed after the head is queued, so the hub's first snapshot lands behind it; the sink
    // holds the connection only weakly.
    subscription_ =
        server_.hub().subscribe(std::move(spec), std::make_shared<StreamSink>(weak_from_this()));
    // closeStream unsubscribes only when this is set.
    subscribed_ = true;
  }

  void writeNext() {
    // Clearing writing_ lets the next enqueue start a write; a queue drained after the last event
    // closes the stream.
    if (queue_.empty() || closed_) {
      writing_ = false;
      if (finishing_ && !closed_) closeStream();
      return;
    }
    writing_ = true;
    writeStarted_ = SteadyClock::now();
    EventPtr event = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= event->size();
    // The handler's copy of event keeps the bytes alive until the write completes; writeStarted_
    // is what tick checks for a stuck write.
    asio::async_write(stream_.socket(), asio::buffer(*event),
                      [self = shared_from_this(), event](beast::error_code ec, size_t) {
                        if (ec) {
                          self->closeStream();
                          return;
                        }
                        // Resets the heartbeat wait.
                        self->lastSend_ = SteadyClock::now();
                        self->writeNext();
                      });
  }

  void closeStream() {
    if (closed_) return;
    // The unsubscribe runs later on the hub thread; events that arrive meanwhile are dropped by
    // enqueue because close() sets closed_.
    if (subscribed_) server_.hub().unsubscribe(subscription_);
    subscribed_ = false;
    queue_.clear();
    --server_.openStreams_;
    close();
  }

  void close() {
    // Idempotent, so each of the paths that end a connection may call it.
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    // Errors are ignored, since the peer may already have reset the socket.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
    leaveGate();
  }

  void leaveGate() {
    if (inGate_) server_.gate().release(address_);
    inGate_ = false;
  }

  beast::tcp_stream stream_;
  HttpServer& server_;
  const std::string address_;
  // True from construction, because the server admits the address before creating the connection.
  bool inGate_ = true;
  SteadyClock::time_point requestDeadline_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keepAlive_ = false;
  size_t requests_ = 0;
  std::string method_;
  std::string target_;
  SteadyClock::time_point started_;

  bool streaming_ = false;
  bool subscribed_ = false;
  uint64_t subscription_ = 0;
  bool writing_ = false;
  bool finishing_ = false;
  bool closed_ = false;
  std::list<EventPtr> queue_;  // allocates nothing while empty, unlike a deque
  size_t queuedBytes_ = 0;
  SteadyClock::time_point writeStarted_;
  // Starts at construction, so the first heartbeat comes no sooner than one interval after the
  // connection opened.
  SteadyClock::time_point lastSend_ = SteadyClock::now();
  // Target of the read that notices the client leaving; its contents are never used.
  char probe_[16];
};

void StreamSink::send(EventPtr event) {
  if (auto c = connection_.lock())
    asio::post(c->executor(), [c, event = std::move(event)] { c->enqueue(event, false); });
}

void StreamSink::finish(EventPtr lastEvent) {
  if (auto c = connection_.lock())
    asio::post(c->executor(), [c, event = std::move(lastEvent)] { c->enqueue(event, true); });
}

void StreamSink::tick(SteadyClock::time_point now, const EventPtr& heartbeat) {
  if (auto c = connection_.lock())
    asio::post(c->executor(), [c, now, heartbeat] { c->tick(now, heartbeat); });
}

}  // namespace

// Opens, binds and listens in the constructor, so port() already holds the bound port (including
// one picked for port 0) before start(); Asio throws on failure.
HttpServer::HttpServer(asio::io_context& io, Service& service, LiveHub& hub,
                       const tcp::endpoint& endpoint, HttpServerOptions options)
    : io_(io),
      service_(service),
      hub_(hub),
      options_(options),
      acceptor_(asio::make_strand(io)),
      workers_(options.workerThreads),
      gate_(options.connections) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
}

HttpServer::~HttpServer() {
  // Waits for handle calls still on the pool, which use this server.
  joinWorkers();
}

void HttpServer::start() {
  accept();
}

void HttpServer::accept() {
  // Each accepted socket gets a new strand, so connections run in parallel while each one's
  // handlers run one at a time.
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    // After stop(), no new accept is started, which ends the loop.
    if (stopping_) return;
    if (ec) {
      // Out of descriptors or similar: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(acceptor_.get_executor());
      timer->expires_after(std::chrono::milliseconds(50));
      timer->async_wait([this, timer](beast::error_code) {
        if (!stopping_) accept();
      });
      return;
    }
    // A client that has already gone has no remote endpoint; its socket is closed when it goes out
    // of scope.
    const auto remote = socket.remote_endpoint(ec);
    if (!ec) {
      std::string address = clientAddressKey(remote.address());
      // The gate counts the connection from here on; HttpConnection gives the count back when it
      // closes.
      const auto admission = gate_.admit(address);
      if (admission == ConnectionGate::Admission::Admitted) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<HttpConnection>(std::move(socket), std::move(address), *this)->start();
      } else {
        refuse(socket, admission);
      }
    }
    // Re-arms the accept for the next connection, whatever happened to this one.
    accept();
  });
}

void HttpServer::refuse(tcp::socket& socket, ConnectionGate::Admission why) {
  // Exceeding the per-address limit gives ResourceExhausted, and the overall limit gives
  // Unavailable; httpStatusOf picks the status for each.
  const bool addressFull = why == ConnectionGate::Admission::AddressFull;
  const ErrorCode code = addressFull ? ErrorCode::ResourceExhausted : ErrorCode::Unavailable;
  const std::string body =
      errorBody(code, addressFull ? "too many connections from this address"
                                  : "the service has too many connections; try again shortly");
  const auto status = static_cast<http::status>(httpStatusOf(code));
  const std::string answer = "HTTP/1.1 " + std::to_string(httpStatusOf(code)) + " " +
                             std::string(http::obsolete_reason(status)) +
                             "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
                             "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
  // Raw non-blocking calls keep a refusal from stalling the acceptor's strand.
  const int fd = socket.native_handle();
  // What has come of the request is read first: a close with unread data resets the
  // connection, and the client could lose the answer. Nothing here waits.
  char discard[4096];
  // At most 16 reads of 4 KiB, so no more than 64 KiB is discarded; the loop stops as soon as
  // nothing is waiting.
  for (int i = 0; i < 16 && ::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
  }
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the result is not checked.
  [[maybe_unused]] const auto sent =
      ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void HttpServer::stop() {
  // The flag takes effect at once for connections; closing the acceptor is posted to its strand,
  // where the acceptor is used.
  stopping_ = true;
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
}

void HttpServer::joinWorkers() {
  // join waits for the handle calls already queued to finish.
  workers_.join();
}

}  // namespace tovela::backend
