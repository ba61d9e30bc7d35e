/*
 * Holds one process-wide messenger pointer, null at first. setInstance swaps in a new one and
 * returns the previous.
 */
#include "tovela/services/binary_messenger.h"

#include <utility>

namespace tovela {

namespace {
BinaryMessenger* processMessenger = nullptr;
}

BinaryMessenger* BinaryMessenger::instance() {
  return processMessenger;
}

BinaryMessenger* BinaryMessenger::setInstance(BinaryMessenger* messenger) {
  return std::exchange(processMessenger, messenger);
}

}  // namespace tovela
