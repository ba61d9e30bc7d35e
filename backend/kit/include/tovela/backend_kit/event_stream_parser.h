// Parser of a server-sent event stream (text/event-stream).
//
// Feed it the body as it arrives, in pieces of any size; it returns the events
// completed by each piece. A plain value type; not thread-safe.
#ifndef TOVELA_BACKEND_KIT_EVENT_STREAM_PARSER_H_
#define TOVELA_BACKEND_KIT_EVENT_STREAM_PARSER_H_

#include <string>
#include <vector>

namespace tovela::backend_kit {

struct ServerEvent {
  std::string type = "message";  // the "event:" field, "message" when absent
  std::string data;              // "data:" lines joined by line feeds
  std::string id;                // the last "id:" seen on the stream
};

class EventStreamParser {
 public:
  std::vector<ServerEvent> feed(const std::string& piece);

 private:
  void processLine(const std::string& line, std::vector<ServerEvent>& out);

  std::string buffer_;
  std::string type_;
  std::string data_;
  bool hasData_ = false;
  std::string lastId_;
  bool sawCarriageReturn_ = false;
  bool atStart_ = true;
};

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_EVENT_STREAM_PARSER_H_
