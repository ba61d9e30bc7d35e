// The client's own rules, over a scripted transport.
#include <gtest/gtest.h>

#include "tovela/backend_kit/client.h"

namespace tovela::backend_kit {
namespace {

// Answers every request with one canned response and keeps the last request.
class ScriptedTransport : public HttpTransport {
 public:
  explicit ScriptedTransport(HttpResponse response) : response_(std::move(response)) {}
  HttpResponse send(const HttpRequest& request) override {
    last_ = request;
    return response_;
  }
  std::unique_ptr<HttpStream> openStream(const HttpRequest&) override {
    throw TransportError("no streams here");
  }
  const HttpRequest& last() const { return last_; }

 private:
  HttpResponse response_;
  HttpRequest last_;
};

BackendOptions localOptions() {
  return {"tvk_TestKey0000000000000000000000000000",
          "app",
          "sender",
          "tovela-test",
          "127.0.0.1:8787",
          "bucket"};
}

// Returns the text of the BackendError that the call throws, or "<no error>" when it returns. Any
// other exception escapes and fails the test.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendError& error) {
    return error.what();
  }
  return "<no error>";
}

// Each change breaks one required option: an empty key, project or domain, or a domain with a
// path. Constructing the client must then throw a BackendError whose text starts
// "[core/invalid-options] ".
TEST(ClientTest, RefusesOptionsThatNameNoService) {
  for (auto change : std::vector<std::function<void(BackendOptions&)>>{
           [](BackendOptions& o) { o.apiKey.clear(); },
           [](BackendOptions& o) { o.projectId.clear(); },
           [](BackendOptions& o) { o.authDomain.clear(); },
           [](BackendOptions& o) { o.authDomain = "127.0.0.1:8787/path"; },
       }) {
    BackendOptions options = localOptions();
    change(options);
    const std::string text = failureOf([&] {
      BackendClient(options, std::make_shared<ScriptedTransport>(HttpResponse{}),
                    makeMemorySessionStore());
    });
    // rfind starting at position 0 can only match at the beginning, so this checks a prefix.
    EXPECT_EQ(text.rfind("[core/invalid-options] ", 0), 0u) << text;
  }
}

// An error answer's text is "[domain/code] message". "unknown" takes the place of a missing code,
// and a status message takes the place of a body that is not JSON.
TEST(ClientTest, GivesTheCodeUnknownWhenTheServiceNamesNone) {
  struct Case {
    const char* name;
    HttpResponse response;
    std::string text;
  };
  const Case cases[] = {
      {"service error",
       {400, {}, R"({"error":{"code":"weak-password","message":"Too short."}})"},
       "[auth/weak-password] Too short."},
      {"no code", {500, {}, R"({"error":{"message":"Broken."}})"}, "[auth/unknown] Broken."},
      {"not json",
       {502, {}, "<html>Bad gateway</html>"},
       "[auth/unknown] The service answered with status 502."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = std::make_shared<BackendClient>(
        localOptions(), std::make_shared<ScriptedTransport>(c.response), makeMemorySessionStore());
    EXPECT_EQ(failureOf([&] { client->signIn("a@example.com", "secret-1"); }), c.text);
  }
}

// Signs in once, checks the URL and headers of that request, then starts a second client on the
// same store to show that the session was kept.
TEST(ClientTest, SendsTheProjectAndKeyAndKeepsTheSession) {
  auto transport = std::make_shared<ScriptedTransport>(HttpResponse{
      200, {}, R"({"user":{"uid":"u1","email":"a@example.com"},"token":"t1","expiresAt":"x"})"});
  std::shared_ptr<SessionStore> store = makeMemorySessionStore();
  auto client = std::make_shared<BackendClient>(localOptions(), transport, store);
  client->signIn("a@example.com", "secret-1");
  EXPECT_EQ(transport->last().url, "http://127.0.0.1:8787/v1/accounts/sign-in");
  EXPECT_EQ(findHeader(transport->last().headers, "X-Tovela-Project"), "tovela-test");
  EXPECT_EQ(findHeader(transport->last().headers, "X-Tovela-Api-Key"), localOptions().apiKey);

  // restarted has sent no request, so its current user can only come from the session that the
  // first client saved.
  auto restarted = std::make_shared<BackendClient>(localOptions(), transport, store);
  EXPECT_EQ(restarted->currentUser(), (User{"u1", "a@example.com"}));

  // A kept session that cannot be read counts as none, and is dropped.
  store->save("tovela-test", "not json");
  EXPECT_EQ(std::make_shared<BackendClient>(localOptions(), transport, store)->currentUser(),
            std::nullopt);
  EXPECT_EQ(store->load("tovela-test"), std::nullopt);
}

}  // namespace
}  // namespace tovela::backend_kit
