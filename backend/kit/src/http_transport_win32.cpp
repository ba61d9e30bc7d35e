// HTTP over WinHTTP: https for remote hosts, plain http where the URL says so.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>

#include "text_utf16_win32.h"
#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {

namespace {

// Reads the thread's last error code, so it must be called straight after the WinHTTP call that
// failed.
std::string lastErrorText(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// Closes the session and connection handles with WinHttpCloseHandle when their owner goes away;
// null handles are skipped.
struct HandleCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Skips the status line and then reads each CRLF-separated line that contains a colon as a header,
// with leading blanks removed from the value. Lines without a colon, including the closing blank
// lines, are dropped, so "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n" yields one header ("A", "1").
HttpHeaders parseRawHeaders(const std::wstring& raw) {
  HttpHeaders headers;
  const std::string text = toUtf8(raw);
  size_t start = text.find("\r\n");  // skip the status line
  while (start != std::string::npos) {
    start += 2;
    const auto end = text.find("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      const auto first = value.find_first_not_of(" \t");
      value = first == std::string::npos ? std::string() : value.substr(first);
      headers.emplace_back(line.substr(0, colon), value);
    }
    start = end;
  }
  return headers;
}

class WinHttpStream : public HttpStream {
 public:
  // Opens the session, then the connection, then the request, and then sends it. The session and
  // connection are owned members that close themselves if this constructor throws, but the raw
  // request handle is not, hence the catch that closes it.
  explicit WinHttpStream(const HttpRequest& request) {
    const Url url = parseUrl(request.url);
    session_.reset(WinHttpOpen(L"Tovela", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) throw TransportError(lastErrorText("WinHttpOpen"));
    connection_.reset(WinHttpConnect(session_.get(), toUtf16(url.host).c_str(), url.port, 0));
    if (!connection_) throw TransportError(lastErrorText("WinHttpConnect"));
    // Only an https URL asks for a secure connection; http URLs are sent in plain text.
    const DWORD flags = url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
    request_ = WinHttpOpenRequest(connection_.get(), toUtf16(request.method).c_str(),
                                  toUtf16(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (request_ == nullptr) throw TransportError(lastErrorText("WinHttpOpenRequest"));
    // The flag is raised only once the handle is valid, so closeRequest closes it exactly once.
    requestOpen_.store(true);
    try {
      start(request);
    } catch (...) {
      closeRequest();
      throw;
    }
  }

  ~WinHttpStream() override { closeRequest(); }

  void start(const HttpRequest& request) {
    // No time-out of our own for receiving: event streams stay open for long.
    WinHttpSetTimeouts(request_, 0, 60000, 60000, 0);

    std::wstring headerText;
    // Each header is refused if it contains a line break, or if its name contains a colon, so that
    // it stays a single "Name: value" line; the lines are joined and converted to UTF-16.
    for (const auto& [name, value] : request.headers) {
      if (value.find_first_of("\r\n") != std::string::npos ||
          name.find_first_of("\r\n:") != std::string::npos) {
        throw std::invalid_argument("header with a line break: " + name);
      }
      headerText += toUtf16(name + ": " + value + "\r\n");
    }
    const DWORD bodySize = static_cast<DWORD>(request.body.size());
    // A header length of -1 means the string ends at its terminating zero. The whole body goes out
    // with the request, and its size is given both as this part and as the total; an empty body is
    // passed as null.
    if (!WinHttpSendRequest(
            request_, headerText.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerText.c_str(),
            headerText.empty() ? 0 : static_cast<DWORD>(-1),
            bodySize ? const_cast<char*>(request.body.data()) : nullptr, bodySize, bodySize, 0)) {
      throw TransportError(lastErrorText("sending the request"));
    }
    // Returns once the response head has been received, after which status and headers can be
    // queried.
    if (!WinHttpReceiveResponse(request_, nullptr)) {
      throw TransportError(lastErrorText("receiving the response"));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      throw TransportError(lastErrorText("reading the status"));
    }
    status_ = static_cast<int>(status);
    // The first query has no buffer and only reports the size needed in bytes, so its result is
    // not checked. The second fills the buffer and trims it to the length reported; if either
    // query fails, the stream simply has no headers.
    size = 0;
    WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (size > 0) {
      std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
      if (WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                              WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        raw.resize(size / sizeof(wchar_t));
        headers_ = parseRawHeaders(raw);
      }
    }
  }

  int status() const override { return status_; }
  const HttpHeaders& headers() const override { return headers_; }

  std::optional<std::string> read() override {
    if (cancelled_.load()) return std::nullopt;
    // Ask what has arrived first: a read of a larger size may wait to fill it,
    // which an event stream never does.
    DWORD available = 0;
    // Waits until some data has arrived or the body has ended; an available count of 0 means the
    // end, and the caller gets nullopt.
    if (!WinHttpQueryDataAvailable(request_, &available)) {
      if (cancelled_.load()) return std::nullopt;
      throw TransportError(lastErrorText("waiting for the response"));
    }
    if (cancelled_.load() || available == 0) return std::nullopt;
    // Asks only for what has already arrived, up to 64 KiB, so WinHttpReadData does not wait to
    // fill a larger buffer.
    std::string buffer(std::min<DWORD>(available, 65536), '\0');
    DWORD got = 0;
    const BOOL ok =
        WinHttpReadData(request_, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
    // The flag is checked before the result, because a cancel closes the handle and makes the read
    // fail; that failure is treated as an end rather than an error.
    if (cancelled_.load()) return std::nullopt;
    if (!ok) throw TransportError(lastErrorText("reading the response"));
    if (got == 0) return std::nullopt;
    buffer.resize(got);
    return buffer;
  }

  void cancel() override {
    // Closing the request handle aborts a read that is waiting on it; the handle
    // value stays in place, and WinHTTP rejects calls on a closed handle.
    cancelled_.store(true);
    closeRequest();
  }

 private:
  void closeRequest() {
    // The exchange makes cancel and the destructor race safely, since only the caller that flips
    // the flag from true closes the handle.
    if (requestOpen_.exchange(false)) WinHttpCloseHandle(request_);
  }

  Handle session_;
  Handle connection_;
  // Kept as a raw handle so that cancel can close it from another thread while the value stays in
  // place; requestOpen_ records whether it is still open.
  HINTERNET request_ = nullptr;
  std::atomic<bool> requestOpen_{false};
  int status_ = 0;
  HttpHeaders headers_;
  std::atomic<bool> cancelled_{false};
};

class WinHttpTransport : public HttpTransport {
 public:
  // Each request gets its own WinHttpStream, with its own session and connection.
  std::unique_ptr<HttpStream> openStream(const HttpRequest& request) override {
    return std::make_unique<WinHttpStream>(request);
  }
};

}  // namespace

std::unique_ptr<HttpTransport> makePlatformTransport() {
  return std::make_unique<WinHttpTransport>();
}

}  // namespace tovela::backend_kit
