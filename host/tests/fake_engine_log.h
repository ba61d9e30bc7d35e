// Reads the fake engine's event log into the test's own types.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "fake_engine.h"

namespace tovela::host::testing_support {

inline std::vector<std::string> FakeEngineEvents() {
  std::vector<std::string> events;
  for (size_t index = 0; index < FakeEngineEventCount(); ++index) {
    events.emplace_back(FakeEngineEvent(index));
  }
  return events;
}

inline long CountOf(const std::vector<std::string>& events, const std::string& event) {
  return std::count(events.begin(), events.end(), event);
}

inline std::string Offer(unsigned message) {
  return "offer " + std::to_string(message);
}

}  // namespace tovela::host::testing_support
