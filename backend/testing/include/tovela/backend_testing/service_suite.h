// ServiceSuite: a GoogleTest fixture whose tests share one real service.
//
// The service starts before the suite's first test and stops after its last. A
// suite that needs more at its start (or other service options) defines its own
// SetUpTestSuite and calls startService() from it. Each test gets a session folder
// of its own, removed after the test; a fixture that overrides SetUp or TearDown
// calls this class's first (SetUp) or last (TearDown).
//
// Header only, for test programs that link GoogleTest; native only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tovela/backend_testing/service_process.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend_testing {

class ServiceSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() { startService(); }
  static void TearDownTestSuite() { service_.reset(); }

 protected:
  static void startService(ServiceProcessOptions options = {}) {
    service_ = std::make_unique<ServiceProcess>(std::move(options));
  }
  static ServiceProcess& service() { return *service_; }

  // The suite's service as a client reaches it, in the options of the kit or of
  // the packages (the same six fields).
  template <typename Options>
  static Options clientOptions() {
    return {service_->apiKey(),
            "1:000:test",
            "000",
            service_->projectId(),
            service_->host() + ":" + std::to_string(service_->port()),
            "tovela-test.appspot.com"};
  }

  void SetUp() override { sessions_ = uniqueTempFolder("tovela-sessions"); }
  void TearDown() override { std::filesystem::remove_all(sessions_); }
  const std::filesystem::path& sessions() const { return sessions_; }

 private:
  inline static std::unique_ptr<ServiceProcess> service_;
  std::filesystem::path sessions_;
};

}  // namespace tovela::backend_testing
