// tovela-backend: the service program.
//   tovela-backend serve --data DIR --listen HOST:PORT [options]
//   tovela-backend add-project --data DIR --id ID [--api-key KEY]
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "crypto.h"
#include "hashing_pool.h"
#include "http_server.h"
#include "live_hub.h"
#include "log.h"
#include "service.h"
#include "store.h"

namespace asio = boost::asio;
using namespace tovela::backend;

namespace {

// Prints every command form to standard error and returns 2, the exit status used for any bad
// command line, so callers can write return usage().
int usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  tovela-backend serve --data DIR --listen HOST:PORT [--heartbeat-ms N]\n"
               "      [--argon2-ops N] [--argon2-mem-kib N] [--workers N]\n"
               "      [--lookup-burst-person N] [--lookup-interval-person-ms N]\n"
               "      [--lookup-burst-address N] [--lookup-interval-address-ms N]\n"
               "      [--sign-in-backoff-ms N] [--families-per-hour N]\n"
               "      [--sign-up-burst-address N] [--sign-up-interval-address-ms N]\n"
               "      [--hash-threads N] [--hash-queue N]\n"
               "      [--max-connections N] [--connections-per-address N]\n"
               "      [--header-timeout-ms N] [--request-timeout-ms N]\n"
               "      [--stream-queue-events N] [--streams-per-address N]\n"
               "      [--stop-on-stdin-eof yes]\n"
               "  tovela-backend add-project --data DIR --id ID [--api-key KEY]\n");
  return 2;
}

// Options keyed by name without the leading dashes; a repeated option keeps its last value, and ok
// turns false on the first word that breaks the pairing.
struct Args {
  std::map<std::string, std::string> values;
  bool ok = true;
};

// Reads argv from `first` on in pairs "--name value". A word without "--", or an option at the end
// with no value after it, stops parsing with ok false: "--data /d --id" fails because --id has no
// value. Names are not checked here; each command rejects the ones it does not know.
Args parseArgs(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string key = argv[i];
    if (key.rfind("--", 0) != 0 || i + 1 >= argc) {
      a.ok = false;
      return a;
    }
    a.values[key.substr(2)] = argv[++i];
  }
  return a;
}

// Succeeds only when the whole string parses as a long long that is not negative: "12" passes,
// while "12ms", "-3", "" and out-of-range values fail. Zero passes here, and serve refuses it
// separately where it needs a positive number.
bool toNumber(const std::string& s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

// Descriptors kept free beyond those open once the store is: the listening socket, the
// event loop's, SQLite's temporary files, a refused connection's while it is answered.
constexpr size_t kSpareDescriptors = 64;
// The least room for connections that serve accepts; with less it exits rather than start.
constexpr size_t kFewestConnections = 16;

// Raises the open-file limit as far as allowed, so that many streams can stay open, and
// returns it.
size_t raiseFileLimit() {
  // When the limit cannot be read, 1024 is assumed. The soft limit is raised to the hard one; if
  // that fails the current limit is read again so the value returned is the one in force. An
  // unlimited value is reported as 1048576 so that the arithmetic in serve stays finite.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  if (lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) getrlimit(RLIMIT_NOFILE, &lim);
  }
  return lim.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(lim.rlim_cur);
}

// Counts the entries of /proc/self/fd; an error ends the count early and returns what was counted
// so far, which is 0 when the directory cannot be opened.
size_t openDescriptors() {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  return n;
}

// Needs --data and --id, allows --api-key and refuses anything else. A given key is validated,
// otherwise a new one is generated. Exit status is 2 for bad arguments and 1 when the id is taken,
// 0 on success.
int addProject(const Args& args) {
  auto data = args.values.find("data");
  auto id = args.values.find("id");
  if (!args.ok || data == args.values.end() || id == args.values.end()) return usage();
  for (const auto& [k, v] : args.values)
    if (k != "data" && k != "id" && k != "api-key") return usage();
  if (!isValidProjectId(id->second)) {
    std::fprintf(stderr, "the project id must be 1-63 of a-z 0-9 - and start with a letter\n");
    return 2;
  }
  std::string key;
  if (auto k = args.values.find("api-key"); k != args.values.end()) {
    key = k->second;
    if (!isValidApiKey(key)) {
      std::fprintf(stderr, "the API key must be 39 characters of A-Z a-z 0-9 _ -\n");
      return 2;
    }
  } else {
    key = generateApiKey();
  }
  Store store(data->second, 1);
  // The store receives only secretHash(key); the plain key is shown once, on standard output, and
  // the caller must keep it.
  if (!store.addProject(id->second, secretHash(key))) {
    std::fprintf(stderr, "a project with this id exists\n");
    return 1;
  }
  std::printf("%s\n", key.c_str());
  return 0;
}

// Checks every option before opening anything, then sizes the connection limits from the open-file
// limit, wires store commits into the hub, builds the service and HTTP server, and runs the event
// loop until a signal or stdin EOF starts the drain.
int serve(const Args& args) {
  static const char* kKnown[] = {"data",
                                 "listen",
                                 "heartbeat-ms",
                                 "argon2-ops",
                                 "argon2-mem-kib",
                                 "workers",
                                 "lookup-burst-person",
                                 "lookup-interval-person-ms",
                                 "lookup-burst-address",
                                 "lookup-interval-address-ms",
                                 "sign-in-backoff-ms",
                                 "families-per-hour",
                                 "sign-up-burst-address",
                                 "sign-up-interval-address-ms",
                                 "hash-threads",
                                 "hash-queue",
                                 "max-connections",
                                 "connections-per-address",
                                 "header-timeout-ms",
                                 "request-timeout-ms",
                                 "stream-queue-events",
                                 "streams-per-address",
                                 "stop-on-stdin-eof"};
  if (!args.ok) return usage();
  std::map<std::string, long long> numbers;
  // Every name must be in kKnown; stop-on-stdin-eof takes yes or no; data and listen are text;
  // every other option must be a positive number, so "--workers 0" and "--workers -1" exit with 2.
  for (const auto& [k, v] : args.values) {
    if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* n) { return k == n; }) ==
        std::end(kKnown))
      return usage();
    if (k == "stop-on-stdin-eof") {
      if (v != "yes" && v != "no") return usage();
      continue;
    }
    if (k != "data" && k != "listen") {
      long long n;
      if (!toNumber(v, n) || n == 0) {
        std::fprintf(stderr, "--%s takes a positive number\n", k.c_str());
        return 2;
      }
      numbers[k] = n;
    }
  }
  auto data = args.values.find("data");
  auto listen = args.values.find("listen");
  if (data == args.values.end() || listen == args.values.end()) return usage();
  // The split is at the last colon, so an IPv6 address keeps its own colons: "::1:8080" gives host
  // "::1" and port 8080. Port 0 passes the check, and the line printed once listening shows
  // server.port().
  const auto colon = listen->second.rfind(':');
  long long port;
  if (colon == std::string::npos || !toNumber(listen->second.substr(colon + 1), port) ||
      port > 65535)
    return usage();
  boost::system::error_code ec;
  auto address = asio::ip::make_address(listen->second.substr(0, colon), ec);
  if (ec) {
    std::fprintf(stderr, "--listen takes an IP address and a port\n");
    return 2;
  }
  // Returns the parsed option or the fallback, which below is each field's current default, so an
  // option left out leaves its default in place.
  auto number = [&](const char* k, long long fallback) {
    auto it = numbers.find(k);
    return it == numbers.end() ? fallback : it->second;
  };

  ServiceOptions serviceOptions;
  serviceOptions.hashCost.opsLimit =
      static_cast<unsigned long long>(number("argon2-ops", serviceOptions.hashCost.opsLimit));
  // Given in KiB and stored in bytes; the default is turned into KiB for the fallback and
  // multiplied back, so 65536 becomes 67108864 bytes.
  serviceOptions.hashCost.memLimitBytes =
      static_cast<size_t>(number("argon2-mem-kib", serviceOptions.hashCost.memLimitBytes / 1024)) *
      1024;
  serviceOptions.lookupBurstPerPerson =
      static_cast<int>(number("lookup-burst-person", serviceOptions.lookupBurstPerPerson));
  serviceOptions.lookupIntervalPerPerson = std::chrono::milliseconds(
      number("lookup-interval-person-ms", serviceOptions.lookupIntervalPerPerson.count()));
  serviceOptions.lookupBurstPerAddress =
      static_cast<int>(number("lookup-burst-address", serviceOptions.lookupBurstPerAddress));
  serviceOptions.lookupIntervalPerAddress = std::chrono::milliseconds(
      number("lookup-interval-address-ms", serviceOptions.lookupIntervalPerAddress.count()));
  serviceOptions.signIn.firstWindow = std::chrono::milliseconds(
      number("sign-in-backoff-ms", serviceOptions.signIn.firstWindow.count()));
  serviceOptions.familiesPerPersonPerHour =
      static_cast<int>(number("families-per-hour", serviceOptions.familiesPerPersonPerHour));
  serviceOptions.signUpBurstPerAddress =
      static_cast<int>(number("sign-up-burst-address", serviceOptions.signUpBurstPerAddress));
  serviceOptions.signUpIntervalPerAddress = std::chrono::milliseconds(
      number("sign-up-interval-address-ms", serviceOptions.signUpIntervalPerAddress.count()));
  HttpServerOptions httpOptions;
  httpOptions.heartbeatInterval =
      std::chrono::milliseconds(number("heartbeat-ms", httpOptions.heartbeatInterval.count()));
  // The worker count falls back to 64 rather than to the options' own default.
  httpOptions.workerThreads = static_cast<size_t>(number("workers", 64));
  httpOptions.streamQueueEvents =
      static_cast<size_t>(number("stream-queue-events", httpOptions.streamQueueEvents));
  httpOptions.headerTimeout =
      std::chrono::milliseconds(number("header-timeout-ms", httpOptions.headerTimeout.count()));
  httpOptions.requestTimeout =
      std::chrono::milliseconds(number("request-timeout-ms", httpOptions.requestTimeout.count()));
  httpOptions.connections.perAddress = static_cast<size_t>(number(
      "connections-per-address", static_cast<long long>(httpOptions.connections.perAddress)));
  // Half the cores hash, so that a flood of sign-ins leaves the others to everything else;
  // hashing never ties up more than half the request threads.
  const size_t quarter = httpOptions.workerThreads / 4;
  // With 64 workers, quarter is 16: on 8 cores hashing gets min(4, 16) = 4 threads and a queue of
  // min(16, 16) = 16, and 20 stays below 64. With 2 workers quarter is 0, giving 1 thread and no
  // queue, still below 2; with 1 worker that same 1 + 0 reaches 1 and serve refuses to start.
  const auto hashThreads = static_cast<size_t>(number(
      "hash-threads",
      std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency() / 2, quarter))));
  const auto hashQueue = static_cast<size_t>(number("hash-queue", std::min<size_t>(16, quarter)));
  if (hashThreads + hashQueue >= httpOptions.workerThreads) {
    std::fprintf(stderr, "--hash-threads and --hash-queue together must stay below --workers\n");
    return 2;
  }

  const size_t fileLimit = raiseFileLimit();
  // Many request threads each with an arena of its own hold on to much freed memory.
  mallopt(M_ARENA_MAX, 4);
  // With SIGPIPE ignored, writing to a socket the client has closed fails with an error instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The store is opened before descriptors are counted, so its open files are part of `used`
  // below.
  Store store(data->second, 8);

  // Connections stay below the open-file limit, so that accept never fails for want of a
  // descriptor and the store can always open what it needs.
  const size_t used = openDescriptors() + kSpareDescriptors;
  // With a limit of 1024 and 20 descriptors open, used is 84 and room is 940, which is also the
  // default for --max-connections; a limit below used gives room 0.
  const size_t room = fileLimit > used ? fileLimit - used : 0;
  httpOptions.connections.total =
      static_cast<size_t>(number("max-connections", static_cast<long long>(room)));
  // Checked whatever --max-connections says, since room also bounds the descriptors left for the
  // store and the spare ones.
  if (room < kFewestConnections) {
    std::fprintf(stderr,
                 "the open-file limit (%zu) leaves room for only %zu connections; raise it "
                 "(ulimit -n)\n",
                 fileLimit, room);
    return 1;
  }
  // An explicit value above room is refused; the message names total plus used as the limit it
  // would need.
  if (httpOptions.connections.total > room) {
    std::fprintf(stderr,
                 "--max-connections %zu needs an open-file limit of at least %zu; it is %zu\n",
                 httpOptions.connections.total, httpOptions.connections.total + used, fileLimit);
    return 1;
  }
  logMessage("at most " + std::to_string(httpOptions.connections.total) + " connections, " +
             std::to_string(httpOptions.connections.perAddress) + " per address");

  StreamLimits streamLimits;
  // Only the per-address stream limit is set here; the per-session limit and the session clock
  // keep their defaults.
  streamLimits.perAddress =
      static_cast<size_t>(number("streams-per-address", streamLimits.perAddress));
  LiveHub hub(store, httpOptions.heartbeatInterval, streamLimits);
  // Each commit the store makes is handed to the hub; the listener is cleared at the end, before
  // the hub is destroyed ahead of the store.
  store.setChangeListener([&hub](uint64_t seq, std::vector<DocChange> changes) {
    hub.onCommit(seq, std::move(changes));
  });
  HashingPool hashing(hashThreads, hashQueue);
  // Built in dependency order; as locals they are destroyed in reverse, so the service goes before
  // the hashing pool, the hub and the store.
  Service service(store, hub, hashing, serviceOptions);

  asio::io_context io;
  HttpServer server(io, service, hub,
                    asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)),
                    httpOptions);
  server.start();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  asio::steady_timer drain(io);
  auto deadline = std::chrono::steady_clock::now();
  // Kept in a std::function so that its timer handler can call it again. Every 20 ms it checks
  // whether the server is still busy, and it stops the loop once nothing is busy or the deadline
  // has passed; everything captured by reference lives in this frame until io.run returns.
  std::function<void()> waitForDrain = [&] {
    if (server.busy() == 0 || std::chrono::steady_clock::now() > deadline) {
      io.stop();
      return;
    }
    drain.expires_after(std::chrono::milliseconds(20));
    drain.async_wait([&](boost::system::error_code) { waitForDrain(); });
  };
  // Runs once on SIGINT or SIGTERM: the server stops, the hub ends every stream, and the drain
  // then has five seconds at most.
  signals.async_wait([&](boost::system::error_code, int) {
    server.stop();
    hub.shutdown();  // every stream gets its last event
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    waitForDrain();
  });

  // A test harness that dies without stopping us closes our standard input.
  if (auto it = args.values.find("stop-on-stdin-eof");
      it != args.values.end() && it->second == "yes") {
    // Reads and discards input until EOF or a read error, then raises SIGTERM so that the same
    // drain as for a signal runs. The thread is detached and never joined.
    std::thread([] {
      char buf[256];
      while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
      }
      std::raise(SIGTERM);
    }).detach();
  }

  // Between 2 and 8 threads run the loop, the main thread among them; hardware_concurrency may
  // give 0, and that still yields 2.
  const unsigned ioThreads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < ioThreads; ++i) threads.emplace_back([&] { io.run(); });
  std::printf("listening on %s:%u\n", address.to_string().c_str(), server.port());
  // Flushed so that a process reading the output through a pipe sees the line at once.
  std::fflush(stdout);
  io.run();
  for (auto& t : threads) t.join();
  // Runs after every loop thread has returned from io.run, so no handler is still running when the
  // workers are joined.
  server.joinWorkers();
  // From here on a commit does not reach the hub, which is destroyed before the store when serve
  // returns.
  store.setChangeListener(nullptr);
  logMessage("stopped");
  return 0;
}

}  // namespace

// Crypto is set up first. "add-project" and "serve" pick a command, and a first argument that
// starts with "--" means serve with no command word. Any exception is logged as one line and gives
// exit status 1.
int main(int argc, char** argv) {
  try {
    initCrypto();
    if (argc >= 2 && std::strcmp(argv[1], "add-project") == 0)
      return addProject(parseArgs(argc, argv, 2));
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return serve(parseArgs(argc, argv, 2));
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) return serve(parseArgs(argc, argv, 1));
    return usage();
  } catch (const std::exception& e) {
    logMessage(e.what());
    return 1;
  }
}
