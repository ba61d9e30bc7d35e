// Drives a Task to its end on a loop, with a bound that fails the test instead of
// hanging. The default bound is one that only a hang exceeds, even on a loaded machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "tovela/async/event_loop.h"
#include "tovela/async/task.h"

namespace tovela::packages::testing {

template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
async::Task<> collect(async::Task<T> task, Outcome<T>* outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome->value = co_await std::move(task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

struct Nothing {};

inline async::Task<Nothing> asValue(async::Task<> task) {
  co_await std::move(task);
  co_return Nothing{};
}

// Real-clock loops wait for workers; virtual-clock loops only run what is ready.
template <typename T>
T runToEnd(async::EventLoop& loop, async::Task<T> task,
           std::chrono::milliseconds bound = std::chrono::seconds(120)) {
  Outcome<T> outcome;
  auto driver = collect(std::move(task), &outcome);
  loop.runUntil([&] { return outcome.done; }, bound);
  if (!outcome.done) throw std::runtime_error("the task did not end in time");
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.value);
}

inline void runToEnd(async::EventLoop& loop, async::Task<> task,
                     std::chrono::milliseconds bound = std::chrono::seconds(120)) {
  runToEnd(loop, asValue(std::move(task)), bound);
}

}  // namespace tovela::packages::testing
