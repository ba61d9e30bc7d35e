// A small blocking HTTP client for the service's tests: one request per connection
// (Beast), plus an event-stream reader with a bounded wait per event.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tovela/backend_testing/request_bodies.h"
#include "tovela/backend_testing/service_process.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend::testing {

struct HttpResult {
  int status = 0;
  std::string body;
  std::string retryAfter;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
  std::string code() const;  // error code of an error body, "" otherwise
};

struct Headers {
  std::string project;
  std::string apiKey;
  std::string token;  // sent as a bearer token when not empty
};

class TestClient {
 public:
  TestClient(std::string host, uint16_t port, Headers headers)
      : host_(std::move(host)), port_(port), headers_(std::move(headers)) {}
  explicit TestClient(const backend_testing::ServiceProcess& service)
      : TestClient(service.host(), service.port(), {service.projectId(), service.apiKey(), ""}) {}

  HttpResult send(const std::string& method, const std::string& path, const std::string& body = "",
                  std::optional<Headers> override = std::nullopt) const;
  HttpResult post(const std::string& path, const nlohmann::json& body) const {
    return send("POST", path, body.dump());
  }

  TestClient withToken(std::string token) const {
    Headers h = headers_;
    h.token = std::move(token);
    return TestClient(host_, port_, h);
  }
  const Headers& headers() const { return headers_; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

 private:
  std::string host_;
  uint16_t port_;
  Headers headers_;
};

struct Event {
  std::string type;
  nlohmann::json data;
};

// How long a test waits for something the service is to send: a bound that only a hang
// exceeds, even on a slow, loaded machine.
inline constexpr std::chrono::milliseconds kAnswerBound = std::chrono::seconds(120);

// Opens a live query; status() is the HTTP status; next() waits up to `bound` for the
// next event and returns nothing on time-out or end of stream.
class EventStream {
 public:
  // A receiveBuffer above 0 sets the socket's receive buffer, to play a slow reader.
  EventStream(const TestClient& client, const std::string& collection, const nlohmann::json& query,
              int receiveBuffer = 0);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  int status() const { return status_; }
  // The status line and the header lines, as sent.
  const std::string& head() const { return head_; }
  const std::string& errorBody() const { return pending_; }
  std::optional<Event> next(std::chrono::milliseconds bound = kAnswerBound);
  // Next event that is not a heartbeat.
  std::optional<Event> nextNonHeartbeat(std::chrono::milliseconds bound = kAnswerBound);
  bool ended() const { return ended_; }

 private:
  int fd_ = -1;
  int status_ = 0;
  std::string head_;
  bool ended_ = false;
  std::string pending_;
};

// Helpers over the protocol.
struct Account {
  std::string uid;
  std::string email;
  std::string token;
};
Account signUp(const TestClient& client, const std::string& email,
               const std::string& password = "secret-1");

// Test data and request bodies, for the tests in this namespace.
using backend_testing::inviteCodeFor;
using backend_testing::inviteQuery;
using backend_testing::joinWrite;
using backend_testing::membersQuery;
using backend_testing::newFamily;
using backend_testing::textValue;

}  // namespace tovela::backend::testing
