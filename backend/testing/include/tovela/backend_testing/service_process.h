// ServiceProcess: runs the real tovela-backend program for a test.
//
// The constructor makes a fresh temporary data folder, registers one project with the
// given id and API key, starts the service on a free loopback port and returns once
// the service prints its "listening on" line (or throws std::runtime_error after the
// start time-out). The destructor stops it (SIGTERM, then SIGKILL after a bound) and
// deletes the folder. restart() stops and starts it on the same data and port. Should
// the test process die first, the service sees its standard input close and stops.
//
// Ownership: the object owns the child process and the folder. Thread: use one object
// from one thread at a time. The service's standard error goes to a log file that
// log() returns.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tovela::backend_testing {

struct ServiceProcessOptions {
  std::string projectId = "tovela-test";
  std::string apiKey = "tvk_TestKey0000000000000000000000000000";  // 39 characters
  // Cheap password hashing so that tests that register many accounts stay fast.
  bool fastPasswordHashing = true;
  // Every test client signs up from the one loopback address: the per-address limit of
  // sign-ups is lifted unless a test is about it.
  bool liftSignUpLimit = true;
  // Above 0: the service's open-file limit (soft and hard), to play a small server.
  unsigned openFileLimit = 0;
  std::vector<std::string> extraArgs;  // more `serve` options, e.g. {"--heartbeat-ms", "200"}
  // Bounds that only a hang exceeds, even on a slow, loaded machine (a clean stop may
  // spend up to 5 s draining open requests).
  std::chrono::milliseconds startTimeout{120000};
  std::chrono::milliseconds stopTimeout{120000};
};

class ServiceProcess {
 public:
  explicit ServiceProcess(ServiceProcessOptions options = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const std::string& projectId() const { return options_.projectId; }
  const std::string& apiKey() const { return options_.apiKey; }
  const std::string& dataDir() const { return dataDir_; }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // SIGTERM and wait; returns the exit status (or -signal when killed).
  int stop();
  // SIGKILL at once, without a clean stop.
  void kill();
  void start();
  void restart();

  // Everything the service wrote to standard error so far.
  std::string log() const;

 private:
  int waitForExit(std::chrono::milliseconds bound);
  void closeStdin();

  ServiceProcessOptions options_;
  std::string root_;
  std::string dataDir_;
  std::string logPath_;
  std::string host_ = "127.0.0.1";
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;  // the service stops when this closes
};

}  // namespace tovela::backend_testing
