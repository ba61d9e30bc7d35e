/*
 * Deep-copies an app display list into vectors the object owns. The constructor first counts the
 * bytes of all texts and family names and the number of gradient stops. It reserves exactly that
 * much, then copies the data and points each command's text, stops and family into the copies. The
 * reservation means no later insert reallocates, so pointers written earlier stay valid.
 */
#include "display_list.h"

#include <cstring>

namespace tovela::engine {

DisplayList::DisplayList(const TovelaDisplayList& list)
    : background_(list.background), partial_(list.partial != 0) {
  // Damage rectangles are kept only for a partial list; a full list is treated as all damage.
  if (partial_ && list.damage) damage_.assign(list.damage, list.damage + list.damage_count);
  // A list without commands keeps only its background, partial flag and damage.
  if (!list.commands || list.command_count == 0) return;
  commands_.assign(list.commands, list.commands + list.command_count);
  // First size the storage, so that the pointers into it stay put.
  size_t total = 0;
  size_t stopCount = 0;
  for (const TovelaDrawCommand& command : commands_) {
    // One byte for the terminator added after each text.
    if (command.text) total += command.text_length + 1;
    if (command.font.family) total += std::strlen(command.font.family) + 1;
    if (command.stops) stopCount += command.stop_count;
  }
  storage_.reserve(total);
  stops_.reserve(stopCount);
  for (TovelaDrawCommand& command : commands_) {
    if (command.text) {
      const size_t at = storage_.size();
      // Text is copied by its given length, not up to a terminator, and a terminator is added
      // after it.
      storage_.insert(storage_.end(), command.text, command.text + command.text_length);
      storage_.push_back('\0');
      command.text = storage_.data() + at;
    } else {
      // A command without text has its length reset, so that readers never pair a null text with a
      // length.
      command.text_length = 0;
    }
    if (command.stops && command.stop_count > 0) {
      const size_t at = stops_.size();
      stops_.insert(stops_.end(), command.stops, command.stops + command.stop_count);
      command.stops = stops_.data() + at;
    } else {
      // Commands with no stops are normalised to a null pointer and a count of zero.
      command.stops = nullptr;
      command.stop_count = 0;
    }
    if (command.font.family) {
      const size_t at = storage_.size();
      // Copies the family name with its own terminator, matching the strlen + 1 counted above.
      storage_.insert(storage_.end(), command.font.family,
                      command.font.family + std::strlen(command.font.family) + 1);
      command.font.family = storage_.data() + at;
    }
  }
}

}  // namespace tovela::engine
