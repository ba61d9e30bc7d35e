#include "tovela/backend_kit/event_stream_parser.h"

namespace tovela::backend_kit {

std::vector<ServerEvent> EventStreamParser::feed(const std::string& piece) {
  std::vector<ServerEvent> events;
  for (char c : piece) {
    // Lines end with CRLF, LF or CR; a CR followed by LF is one line end even
    // when the two arrive in different pieces.
    if (sawCarriageReturn_) {
      sawCarriageReturn_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      sawCarriageReturn_ = c == '\r';
      std::string line;
      line.swap(buffer_);
      processLine(line, events);
      continue;
    }
    buffer_ += c;
  }
  return events;
}

void EventStreamParser::processLine(const std::string& rawLine, std::vector<ServerEvent>& out) {
  std::string line = rawLine;
  if (atStart_) {
    atStart_ = false;
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // byte-order mark
  }
  if (line.empty()) {
    if (hasData_) {
      ServerEvent event;
      if (!type_.empty()) event.type = type_;
      event.data = data_;
      event.id = lastId_;
      out.push_back(std::move(event));
    }
    type_.clear();
    data_.clear();
    hasData_ = false;
    return;
  }
  if (line.front() == ':') return;  // comment, used as keep-alive
  const auto colon = line.find(':');
  const std::string field = line.substr(0, colon);
  std::string value;
  if (colon != std::string::npos) {
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
  }
  if (field == "data") {
    if (hasData_) data_ += '\n';
    data_ += value;
    hasData_ = true;
  } else if (field == "event") {
    type_ = value;
  } else if (field == "id") {
    if (value.find('\0') == std::string::npos) lastId_ = value;
  }
  // "retry" and unknown fields are ignored: reconnection timing is the client's.
}

}  // namespace tovela::backend_kit
