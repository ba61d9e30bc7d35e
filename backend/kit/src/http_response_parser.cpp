/*
 * Parses one HTTP/1.1 response incrementally from bytes that arrive in arbitrary pieces: feed
 * appends to pending_, and process runs a state machine that consumes what it can and returns when
 * it needs more. The head is parsed once its blank line arrives, and interim 1xx heads are
 * discarded. The body framing is then chosen from HEAD, 204 or 304, chunked coding,
 * Content-Length, or the end of the connection. Decoded bytes gather in body_ until takeBody moves
 * them out, and finish must be called when the connection ends to settle a close-delimited body or
 * report a cut-short one.
 */
#include "http_response_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tovela::backend_kit {

namespace {

std::string trim(const std::string& text) {
  // Leading spaces and tabs are removed; trailing ones are removed as well, and so is a trailing
  // CR.
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Matches a substring without regard to case, so "gzip, Chunked" counts as chunked.
bool containsToken(std::string value, const std::string& token) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value.find(token) != std::string::npos;
}

}  // namespace

void HttpResponseParser::feed(const std::string& data) {
  pending_ += data;
  process();
}

void HttpResponseParser::finish() {
  process();
  // Only a close-delimited body is complete when the connection ends; any other unfinished state
  // means the response was cut short.
  if (state_ == State::UntilClose) {
    state_ = State::Done;
  } else if (state_ != State::Done) {
    throw TransportError("connection closed before the end of the response");
  }
}

std::string HttpResponseParser::takeBody() {
  std::string taken;
  // The swap leaves body_ empty, so each decoded byte is returned once.
  taken.swap(body_);
  return taken;
}

void HttpResponseParser::parseHead(const std::string& head) {
  // The status line runs to the first CRLF; when the head has no header lines lineEnd is npos and
  // the header loop is skipped.
  size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  // "HTTP/1.1 200 OK"
  const auto firstSpace = statusLine.find(' ');
  if (statusLine.rfind("HTTP/", 0) != 0 || firstSpace == std::string::npos) {
    throw TransportError("malformed status line: " + statusLine);
  }
  const char* codeStart = statusLine.data() + firstSpace + 1;
  const char* lineStop = statusLine.data() + statusLine.size();
  const auto [codeEnd, error] = std::from_chars(codeStart, lineStop, status_);
  // Exactly three digits must follow the first space: "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1
  // 20 OK" stops after two digits and throws.
  if (error != std::errc() || codeEnd - codeStart != 3) {
    throw TransportError("malformed status line: " + statusLine);
  }
  // Each further line must be "Name: value"; a line with no colon throws, the name is kept as sent
  // and the value is trimmed.
  while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) throw TransportError("malformed header line: " + line);
    headers_.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
}

void HttpResponseParser::process() {
  for (;;) {
    switch (state_) {
      case State::Head: {
        const auto end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) {
          // When the blank line has still not arrived after more than 64 KiB of head, the parser
          // throws instead of buffering without limit.
          if (pending_.size() > 64 * 1024) throw TransportError("response head too large");
          return;
        }
        parseHead(pending_.substr(0, end));
        pending_.erase(0, end + 4);
        // The state stays Head with the status and headers reset, so the loop parses the next head
        // from what remains in pending_.
        if (status_ >= 100 && status_ < 200) {
          // Interim response: the real one follows.
          headers_.clear();
          status_ = 0;
          continue;
        }
        const auto encoding = findHeader(headers_, "Transfer-Encoding");
        const auto length = findHeader(headers_, "Content-Length");
        // Order matters here: a bodyless response wins over any framing header, and chunked coding
        // wins over Content-Length when both are present.
        if (bodyless_ || status_ == 204 || status_ == 304) {
          state_ = State::Done;
        } else if (encoding && containsToken(*encoding, "chunked")) {
          state_ = State::ChunkSize;
        } else if (length) {
          const auto [end2, error] =
              std::from_chars(length->data(), length->data() + length->size(), remaining_);
          if (error != std::errc() || end2 != length->data() + length->size()) {
            throw TransportError("malformed Content-Length: " + *length);
          }
          // A Content-Length of 0 ends the response at once.
          state_ = remaining_ == 0 ? State::Done : State::Fixed;
        } else {
          state_ = State::UntilClose;
        }
        continue;
      }
      case State::Fixed: {
        // Takes the smaller of the bytes still owed and the bytes buffered; anything beyond the
        // body stays in pending_.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, pending_.size()));
        body_.append(pending_, 0, take);
        pending_.erase(0, take);
        remaining_ -= take;
        if (remaining_ == 0) state_ = State::Done;
        return;
      }
      case State::ChunkSize: {
        const auto end = pending_.find("\r\n");
        if (end == std::string::npos) return;
        // A size line such as "1a;ext=x" loses its extension and is read as hex, giving 26.
        std::string sizeText = pending_.substr(0, end);
        const auto semicolon = sizeText.find(';');
        if (semicolon != std::string::npos) sizeText.erase(semicolon);
        sizeText = trim(sizeText);
        const auto [stop, error] =
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), remaining_, 16);
        if (sizeText.empty() || error != std::errc() || stop != sizeText.data() + sizeText.size()) {
          throw TransportError("malformed chunk size: " + sizeText);
        }
        pending_.erase(0, end + 2);
        // A zero-size chunk marks the last chunk and is followed by the trailer section.
        state_ = remaining_ == 0 ? State::Trailer : State::ChunkData;
        continue;
      }
      case State::ChunkData: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, pending_.size()));
        body_.append(pending_, 0, take);
        pending_.erase(0, take);
        remaining_ -= take;
        if (remaining_ != 0) return;
        state_ = State::ChunkDataEnd;
        continue;
      }
      case State::ChunkDataEnd:
        if (pending_.size() < 2) return;
        if (pending_.compare(0, 2, "\r\n") != 0) throw TransportError("malformed chunk end");
        pending_.erase(0, 2);
        state_ = State::ChunkSize;
        continue;
      // Trailer lines are discarded; the empty line, where end == 0, completes the response.
      case State::Trailer: {
        const auto end = pending_.find("\r\n");
        if (end == std::string::npos) return;
        pending_.erase(0, end + 2);
        if (end == 0) state_ = State::Done;
        continue;
      }
      case State::UntilClose:
        body_ += pending_;
        pending_.clear();
        return;
      case State::Done:
        return;
    }
  }
}

}  // namespace tovela::backend_kit
