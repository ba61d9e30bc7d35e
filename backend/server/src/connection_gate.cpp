/*
 * Turns a client address into the key that connections are counted by, and admits or releases
 * connections under one mutex against the total, per-address and reserve limits.
 */
#include "connection_gate.h"

#include <algorithm>

namespace tovela::backend {

std::string clientAddressKey(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  // Zeroing the low 8 bytes keeps the /64 prefix, so 2001:db8::1 and 2001:db8::2 both become
  // "2001:db8::/64".
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

ConnectionGate::ConnectionGate(ConnectionLimits limits)
    : limits_(limits), reserve_(std::max<size_t>(1, limits.total / 10)) {}

ConnectionGate::Admission ConnectionGate::admit(const std::string& addressKey) {
  std::lock_guard lock(mutex_);
  if (open_ >= limits_.total) return Admission::ServiceFull;
  auto it = perAddress_.find(addressKey);
  const size_t held = it == perAddress_.end() ? 0 : it->second;
  if (held >= limits_.perAddress) return Admission::AddressFull;
  // With a total of 1024 the reserve is 102, so once 922 connections are open, an address already
  // holding 4 or more is refused.
  if (open_ + reserve_ >= limits_.total && held >= kFewConnections) return Admission::ServiceFull;
  ++open_;
  if (it == perAddress_.end())
    perAddress_.emplace(addressKey, 1);
  else
    ++it->second;
  return Admission::Admitted;
}

void ConnectionGate::release(const std::string& addressKey) {
  std::lock_guard lock(mutex_);
  auto it = perAddress_.find(addressKey);
  if (it == perAddress_.end()) return;
  --open_;
  if (--it->second == 0) perAddress_.erase(it);
}

size_t ConnectionGate::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace tovela::backend
