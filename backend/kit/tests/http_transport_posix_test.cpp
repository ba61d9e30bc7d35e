// The socket transport against a scripted server on the loopback address: every
// framing of a response, broken responses, requests as sent, event streams read
// as they arrive, and cancellation of a blocked read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kBound = 120s;  // only a hang reaches it, even on a loaded machine

// Takes one connection on a free loopback port, reads one request and hands the
// socket to `answer`, which writes whatever the test scripts; the connection ends
// when `answer` returns. Write errors are
// ignored: a client may give up on a broken response before it has all been sent.
class ScriptedServer {
 public:
  using Answer = std::function<void(tcp::socket&)>;

  explicit ScriptedServer(Answer answer) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      boost::system::error_code error;
      acceptor_.accept(connection_, error);
      if (error) return;
      connection_.set_option(tcp::no_delay(true), error);
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(connection_, buffer, request, error);
      if (error) return;
      request_.set_value(request);
      answer(connection_);
      ::shutdown(connection_.native_handle(), SHUT_RDWR);
    });
  }

  // Hangs up first, so that a test that failed mid-stream does not wait for ever.
  ~ScriptedServer() {
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    ::shutdown(connection_.native_handle(), SHUT_RDWR);
    thread_.join();
  }

  std::string url(const std::string& target = "/") const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + target;
  }

  // The request as the server read it.
  http::request<http::string_body> request() {
    auto read = request_.get_future();
    EXPECT_EQ(read.wait_for(kBound), std::future_status::ready);
    return read.get();
  }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_{context_, {asio::ip::make_address("127.0.0.1"), 0}};
  tcp::socket connection_{context_};
  std::promise<http::request<http::string_body>> request_;
  std::thread thread_;
};

void write(tcp::socket& socket, const std::string& text) {
  boost::system::error_code ignored;
  asio::write(socket, asio::buffer(text), ignored);
}

// One byte per send, the hardest split for the response reader.
void writeBytewise(tcp::socket& socket, const std::string& text) {
  for (char c : text) write(socket, std::string(1, c));
}

// Waits for the client to close its side.
void holdOpen(tcp::socket& socket) {
  char byte;
  boost::system::error_code ignored;
  while (!ignored) socket.read_some(asio::buffer(&byte, 1), ignored);
}

// Waits until the thread whose id `thread` will hold sleeps in a socket receive
// (Linux: /proc names the system call a thread is in).
bool waitUntilReceiving(const std::atomic<pid_t>& thread) {
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < end) {
    if (thread.load() != 0) {
      std::ifstream state("/proc/self/task/" + std::to_string(thread.load()) + "/syscall");
      long call = -1;
      if (state >> call && call == SYS_recvfrom) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

HttpRequest get(const std::string& url, const std::string& method = "GET") {
  HttpRequest request;
  request.method = method;
  request.url = url;
  return request;
}

const std::string kStreamHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(SocketTransportTest, ReadsBodiesOfEveryFraming) {
  struct Case {
    const char* name;
    const char* method;
    std::string response;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"chunked", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nwiki\r\n5\r\npedia\r\n0\r\n"
       "Trailer: 1\r\n\r\n",
       200, "wikipedia"},
      {"until close", "GET", "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nmissing",
       404, "missing"},
      {"interim first", "GET",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201,
       "ok"},
      {"large head", "GET",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(20 * 1024, 'x') +
           "\r\nContent-Length: 1\r\n\r\n!",
       200, "!"},
      {"no content", "GET", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"head", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, ""},
  };
  auto transport = makePlatformTransport();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](tcp::socket& socket) { writeBytewise(socket, c.response); });
    const HttpResponse response = transport->send(get(server.url(), c.method));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(SocketTransportTest, ReadsHeadersCaseInsensitively) {
  ScriptedServer server([](tcp::socket& socket) {
    write(socket,
          "HTTP/1.1 200 OK\r\ncontent-TYPE:   application/json; charset=utf-8  \r\n"
          "Content-Length: 0\r\n\r\n");
  });
  const HttpResponse response = makePlatformTransport()->send(get(server.url()));
  EXPECT_EQ(findHeader(response.headers, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(findHeader(response.headers, "X-Missing"), std::nullopt);
}

TEST(SocketTransportTest, RejectsBrokenResponses) {
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",                     // cut short
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",           // chunk cut short
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",            // bad chunk size
      "SMTP 220 hello\r\n\r\n",                                                 // not HTTP
      "HTTP/1.1 20 OK\r\n\r\n",                                                 // bad status
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",                          // bad length
      "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70 * 1024, 'x') + "\r\n\r\n",  // head too large
      "",                                                                       // no answer at all
  };
  auto transport = makePlatformTransport();
  for (const auto& response : cases) {
    SCOPED_TRACE(response.substr(0, 60));
    ScriptedServer server([&](tcp::socket& socket) { write(socket, response); });
    EXPECT_THROW(transport->send(get(server.url())), TransportError);
  }
}

TEST(SocketTransportTest, SendsTheRequestItWasGiven) {
  ScriptedServer server(
      [](tcp::socket& socket) { write(socket, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
  HttpRequest request = get(server.url("/v1/x?a=1"), "POST");
  request.headers = {{"X-Tovela-Project", "p1"}, {"Accept", "application/json"}};
  makePlatformTransport()->send(request);

  const auto seen = server.request();
  EXPECT_EQ(seen.method_string(), "POST");
  EXPECT_EQ(seen.target(), "/v1/x?a=1");
  EXPECT_EQ(seen[http::field::host], server.url("").substr(std::string("http://").size()));
  EXPECT_EQ(seen["X-Tovela-Project"], "p1");
  EXPECT_EQ(seen[http::field::accept], "application/json");
  // An empty POST still says how long it is.
  EXPECT_EQ(seen[http::field::content_length], "0");
}

TEST(SocketTransportTest, RefusesHeadersThatWouldSplitTheRequest) {
  auto transport = makePlatformTransport();
  for (const auto& header : HttpHeaders{{"X-Bad", "a\r\nX-Injected: 1"}, {"X-Bad:", "a"}}) {
    HttpRequest request = get("http://127.0.0.1:1/");
    request.headers = {header};
    EXPECT_THROW(transport->send(request), std::invalid_argument) << header.first;
  }
}

TEST(SocketTransportTest, HandsOutEachEventAsItArrives) {
  std::promise<void> firstRead;
  ScriptedServer server([&](tcp::socket& socket) {
    write(socket, kStreamHead + "6\r\nfirst\n\r\n");
    // The rest only once the client has the first event: a reader that waited
    // for more would get both at once, after the bound.
    firstRead.get_future().wait_for(kBound);
    write(socket, "7\r\nsecond\n\r\n0\r\n\r\n");
  });
  auto stream = makePlatformTransport()->openStream(get(server.url()));
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(stream->read(), "first\n");
  firstRead.set_value();
  EXPECT_EQ(stream->read(), "second\n");
  EXPECT_EQ(stream->read(), std::nullopt);
}

TEST(SocketTransportTest, CancelEndsABlockedReadAndEveryLaterOne) {
  // Declared before the server, which hangs up first should the read not end.
  std::unique_ptr<HttpStream> stream;
  std::future<std::optional<std::string>> pending;
  ScriptedServer server([](tcp::socket& socket) {
    write(socket, kStreamHead + "6\r\nfirst\n\r\n");
    holdOpen(socket);
  });
  stream = makePlatformTransport()->openStream(get(server.url()));
  ASSERT_EQ(stream->read(), "first\n");

  std::atomic<pid_t> reader{0};
  pending = std::async(std::launch::async, [&] {
    reader = ::gettid();
    return stream->read();
  });
  ASSERT_TRUE(waitUntilReceiving(reader));
  stream->cancel();
  ASSERT_EQ(pending.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(pending.get(), std::nullopt);
  EXPECT_EQ(stream->read(), std::nullopt);
}

}  // namespace
}  // namespace tovela::backend_kit
