/*
 * Runs the backend program as a child process. The constructor makes a temporary root holding the
 * data folder and the log, runs add-project to its end, then calls start(). start() launches serve
 * and reads its standard output until the listening line gives the port. pid_ above zero marks a
 * running child, and each call checks it first. stop() and kill() reap the child and close the
 * standard-input pipe whose write end stdinWrite_ holds. Each spawn opens the log in append mode,
 * so log() returns the standard error of every run so far.
 */
#include "tovela/backend_testing/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tovela::backend_testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Only non-negative descriptors are duplicated onto 0, 1 and 2; a negative one leaves the parent's
// in place. posix_spawn does not search PATH, so args[0] must be a path. A nonzero return code
// throws with its strerror text.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd, int stdinFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// A normal exit gives its code, a killed child gives minus the signal (SIGKILL gives -9), anything
// else gives -1.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

ServiceProcess::ServiceProcess(ServiceProcessOptions options) : options_(std::move(options)) {
  // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's mutable buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "tovela-backend-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  dataDir_ = root_ + "/data";
  logPath_ = root_ + "/service.log";

  const int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot open the service log");
  // Its standard output is the key itself, which stays out of the log.
  const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = spawn({TOVELA_BACKEND_BINARY, "add-project", "--data", dataDir_, "--id",
                           options_.projectId, "--api-key", options_.apiKey},
                          nullFd, logFd);
  ::close(logFd);
  ::close(nullFd);
  int status = 0;
  // waitpid is retried only when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The log holds add-project's standard error, so the exception carries the reason.
  if (decodeStatus(status) != 0) throw std::runtime_error("add-project failed:\n" + log());
  start();
}

// The error_code overload keeps remove_all from throwing out of the destructor.
ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) stop();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void ServiceProcess::start() {
  // After the first start port_ holds the port the service reported, so stop() then start()
  // listens on the same address. On the first call it is 0 and the service picks a free port.
  if (pid_ > 0) return;
  int pipeFds[2];
  // O_CLOEXEC keeps every pipe end out of the child except those spawn duplicates onto 0, 1 and 2.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  const int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The service stops when its standard input closes, which happens at the latest when
  // this process ends, even without the destructor.
  int stdinFds[2];
  if (pipe2(stdinFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  std::vector<std::string> args;
  if (options_.openFileLimit > 0) {
    // util-linux's prlimit sets the limit and then becomes the service itself.
    const std::string limit = std::to_string(options_.openFileLimit);
    // prlimit then becomes the first argument, so spawn runs it and it runs the service.
    args = {"/usr/bin/prlimit", "--nofile=" + limit + ":" + limit, "--"};
  }
  args.insert(args.end(), {TOVELA_BACKEND_BINARY, "serve", "--data", dataDir_, "--listen",
                           host_ + ":" + std::to_string(port_), "--stop-on-stdin-eof", "yes"});
  if (options_.fastPasswordHashing) {
    args.insert(args.end(), {"--argon2-ops", "1", "--argon2-mem-kib", "64"});
  }
  if (options_.liftSignUpLimit) args.insert(args.end(), {"--sign-up-burst-address", "1000000000"});
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  try {
    // If the spawn fails, every descriptor made above is closed before the exception goes on.
    pid_ = spawn(args, pipeFds[1], logFd, stdinFds[0]);
  } catch (...) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(stdinFds[0]);
    ::close(stdinFds[1]);
    ::close(logFd);
    throw;
  }
  ::close(pipeFds[1]);
  ::close(stdinFds[0]);
  ::close(logFd);
  // The parent's copy of the output write end is closed above. That way read() returns 0 once the
  // child exits, which ends the loop below.
  stdinWrite_ = stdinFds[1];

  // Read standard output until the "listening on HOST:PORT" line.
  const std::string prefix = "listening on ";
  std::string out;
  const auto deadline = SteadyClock::now() + options_.startTimeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    // The wait is recomputed each pass. A poll time-out or an interrupted poll loops back and
    // breaks here once the deadline has passed.
    if (left.count() <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) break;  // the program ended before listening
    out.append(buf, static_cast<size_t>(n));
    // The whole buffer is searched again after each read, so a line split across reads is still
    // found. The newline is searched from the prefix on.
    const auto at = out.find(prefix);
    const auto eol = at == std::string::npos ? std::string::npos : out.find('\n', at);
    if (eol != std::string::npos) {
      const std::string address = out.substr(at + prefix.size(), eol - at - prefix.size());
      port_ = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
      ::close(pipeFds[0]);
      return;
    }
  }
  ::close(pipeFds[0]);
  // The child is killed and reaped before the throw, so a failed start leaves no process behind.
  kill();
  throw std::runtime_error("tovela-backend did not start listening:\n" + log());
}

// Polls without blocking every 5 ms. -1000 is returned only when the bound passes; decodeStatus
// never gives it, since it returns 0 to 255, minus a signal number, or -1.
int ServiceProcess::waitForExit(std::chrono::milliseconds bound) {
  const auto deadline = SteadyClock::now() + bound;
  int status = 0;
  while (SteadyClock::now() < deadline) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return decodeStatus(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1000;  // still running
}

// When stopTimeout passes, the child is killed and the result is reported as -SIGKILL. Standard
// input is closed on both paths.
int ServiceProcess::stop() {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  int status = waitForExit(options_.stopTimeout);
  if (status == -1000) {
    kill();
    status = -SIGKILL;
  }
  closeStdin();
  return status;
}

void ServiceProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  closeStdin();
}

// Setting -1 makes a second call, as from kill() inside stop(), do nothing.
void ServiceProcess::closeStdin() {
  if (stdinWrite_ >= 0) ::close(stdinWrite_);
  stdinWrite_ = -1;
}

void ServiceProcess::restart() {
  stop();
  start();
}

// Reads the whole file on each call.
std::string ServiceProcess::log() const {
  std::ifstream in(logPath_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tovela::backend_testing
