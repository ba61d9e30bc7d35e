// Shared pieces of the service benchmarks: a keep-alive HTTP client, sign-up helpers,
// percentiles and the service's resident memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "tovela/backend_testing/request_bodies.h"
#include "tovela/backend_testing/service_process.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using backend_testing::inviteCodeFor;
using backend_testing::joinWrite;
using backend_testing::membersQuery;
using backend_testing::newFamily;
using backend_testing::textValue;
using nlohmann::json;

struct Reply {
  int status = 0;
  std::string body;
};

// One kept-alive connection, from `source` (a loopback address) when one is given; a
// request that takes longer than `timeout` throws. Not thread-safe.
class KeepAliveClient {
 public:
  KeepAliveClient(const backend_testing::ServiceProcess& s, std::string token = "",
                  const std::string& source = "",
                  std::chrono::seconds timeout = std::chrono::seconds(60))
      : stream_(io_),
        project_(s.projectId()),
        key_(s.apiKey()),
        token_(std::move(token)),
        timeout_(timeout) {
    if (!source.empty()) {
      stream_.socket().open(asio::ip::tcp::v4());
      stream_.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(source), 0));
    }
    const asio::ip::tcp::endpoint to(asio::ip::make_address(s.host()), s.port());
    runBounded([&](auto done) { stream_.async_connect(to, done); });
    // Without this, a request written in two pieces waits for the peer's delayed ACK.
    stream_.socket().set_option(asio::ip::tcp::no_delay(true));
  }
  void setToken(std::string t) { token_ = std::move(t); }

  Reply send(http::verb method, const std::string& path, const std::string& body) {
    http::request<http::string_body> req(method, path, 11);
    req.set(http::field::host, "bench");
    req.set("X-Tovela-Project", project_);
    req.set("X-Tovela-Api-Key", key_);
    if (!token_.empty()) req.set(http::field::authorization, "Bearer " + token_);
    req.keep_alive(true);
    req.body() = body;
    req.prepare_payload();
    runBounded([&](auto done) { http::async_write(stream_, req, done); });
    http::response<http::string_body> res;
    runBounded([&](auto done) { http::async_read(stream_, buffer_, res, done); });
    return Reply{static_cast<int>(res.result_int()), std::move(res.body())};
  }

 private:
  // Runs one asynchronous step to its end or the time-out (the stream's deadlines bind
  // only its asynchronous calls); throws on either's failure.
  template <class Start>
  void runBounded(Start start) {
    beast::error_code ec;
    stream_.expires_after(timeout_);
    start([&ec](beast::error_code e, auto&&...) { ec = e; });
    io_.restart();
    io_.run();
    if (ec) throw beast::system_error(ec);
  }

  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string project_, key_, token_;
  std::chrono::seconds timeout_;
};

struct Person {
  std::string uid;
  std::string token;
};

inline std::string signUpBody(const std::string& email) {
  return json{{"email", email}, {"password", "bench-password"}}.dump();
}

// Signs up, again after a while when the service is checking too many passwords.
inline Person signUp(KeepAliveClient& c, const std::string& email) {
  auto r = c.send(http::verb::post, "/v1/accounts/sign-up", signUpBody(email));
  for (int tries = 1; r.status == 503 && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r = c.send(http::verb::post, "/v1/accounts/sign-up", signUpBody(email));
  }
  if (r.status != 200) throw std::runtime_error("sign-up failed: " + r.body);
  auto j = json::parse(r.body);
  return Person{j["user"]["uid"], j["token"]};
}

// Extra `serve` options from TOVELA_BENCH_SERVE_ARGS (space-separated), for experiments.
// Every client of these benchmarks comes from the one loopback address, so the limits of
// connections and of live queries per address are lifted.
inline backend_testing::ServiceProcessOptions serviceOptions() {
  backend_testing::ServiceProcessOptions o;
  o.extraArgs = {"--connections-per-address", "1000000", "--streams-per-address", "1000000"};
  if (const char* env = std::getenv("TOVELA_BENCH_SERVE_ARGS")) {
    std::string s = env, word;
    for (char c : s + " ") {
      if (c == ' ') {
        if (!word.empty()) o.extraArgs.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return o;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * (v.size() - 1) + 0.5));
  return v[i];
}

// Resident memory of a process in KiB (VmRSS).
inline long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace tovela::backend::bench
