// BinaryMessenger: the app side of the named channels between the app library
// and the native plug-in halves.
//
// Messages are byte strings (encoded with the channel codec by both sides).
// - send(): one message to the native side; the Future gives the reply, or fails
//   with ChannelError("no handler ...") when nothing handles the channel there.
// - setHandler(): receives messages that the native side sends to the app (stream
//   events, calls) on the loop's thread; `reply` answers them (at most once).
//   A null handler removes the channel's handler.
// There is one messenger per process: the engine binding installs it at start,
// tests install an in-process router. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../async/future.h"

namespace tovela {

using Bytes = std::vector<std::uint8_t>;

class ChannelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BinaryMessenger {
 public:
  using Reply = std::function<void(Bytes reply)>;
  using Handler = std::function<void(Bytes message, Reply reply)>;

  virtual ~BinaryMessenger() = default;

  virtual async::Future<Bytes> send(const std::string& channel, Bytes message) = 0;
  virtual void setHandler(const std::string& channel, Handler handler) = 0;

  // The process's messenger, or null before one was installed.
  static BinaryMessenger* instance();
  // Installs the process's messenger (not owned); returns the previous one.
  static BinaryMessenger* setInstance(BinaryMessenger* messenger);
};

}  // namespace tovela
