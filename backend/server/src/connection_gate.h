// Counts the open connections, in all and per client address, and decides whether a
// new one may open. A client that opens connections and trickles nothing or a byte now
// and then would otherwise hold descriptors until none is left for anyone:
//   - one address holds at most `perAddress` connections;
//   - in all at most `total` are open (kept below the open-file limit, so that accept
//     never fails for want of a descriptor and a refusal can be answered);
//   - the last tenth of the `total` (at least one) is kept for addresses that hold
//     fewer than kFewConnections, as an ordinary client does, so that many busy
//     addresses together still leave room for them.
//
// An "address" is an IPv4 address or the /64 network of an IPv6 one (one subscriber
// is commonly given a whole /64). Threads: safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace tovela::backend {

struct ConnectionLimits {
  size_t total = 1024;
  size_t perAddress = 128;
};

// The key that per-address limits count by.
std::string clientAddressKey(const boost::asio::ip::address& address);

class ConnectionGate {
 public:
  static constexpr size_t kFewConnections = 4;
  enum class Admission { Admitted, AddressFull, ServiceFull };

  explicit ConnectionGate(ConnectionLimits limits);

  // Counts a new connection from `addressKey` when it may open.
  Admission admit(const std::string& addressKey);
  // Ends a connection that admit() counted.
  void release(const std::string& addressKey);
  size_t open() const;

 private:
  const ConnectionLimits limits_;
  const size_t reserve_;
  mutable std::mutex mutex_;
  size_t open_ = 0;
  std::unordered_map<std::string, size_t> perAddress_;
};

}  // namespace tovela::backend
