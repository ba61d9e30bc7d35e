/*
 * Checks RegisterHostPlugins against the fake engine. Each plug-in's registration function records
 * its list position and the name of the registrar it was given, as found through
 * FakeEngineRegistrarName. The registration is run twice on one engine, and both runs must give
 * the same five entries in list order, so a second call neither skips nor repeats a plug-in.
 */
#include "host_plugins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_engine.h"
#include "tovela/embedding.hpp"

namespace tovela::host {
namespace {

// Which plug-in registered, and with the registrar of which name.
std::vector<std::string> registrations;

// The template index tells the five functions apart, so the record shows which list entry ran. "?"
// marks a registrar the fake did not hand out.
template <int Index>
void RecordRegistration(TovelaRegistrarRef registrar) {
  const char* name = FakeEngineRegistrarName(registrar);
  registrations.push_back(std::to_string(Index) + ":" + (name ? name : "?"));
}

constexpr HostPlugin kPlugins[] = {
    {"DocumentDatabasePlugin", RecordRegistration<1>},
    {"AuthenticationPlugin", RecordRegistration<2>},
    {"BackendCorePlugin", RecordRegistration<3>},
    {"FileStoragePlugin", RecordRegistration<4>},
    {"LinkLauncherPlugin", RecordRegistration<5>},
};

TEST(RegisterHostPluginsTest, RegistersEachPluginOnceInListOrderWithItsOwnRegistrar) {
  FakeEngineReset();
  tovela::embedding::ViewController controller(100, 100, tovela::embedding::EngineProject(L"data"));
  ASSERT_NE(controller.engine(), nullptr);
  const std::vector<std::string> expected = {"1:DocumentDatabasePlugin", "2:AuthenticationPlugin",
                                             "3:BackendCorePlugin", "4:FileStoragePlugin",
                                             "5:LinkLauncherPlugin"};

  for (int call = 1; call <= 2; ++call) {
    registrations.clear();
    RegisterHostPlugins(*controller.engine(), kPlugins);
    EXPECT_EQ(registrations, expected) << "call " << call;
  }
}

}  // namespace
}  // namespace tovela::host
