// On a Mac, against the real system: the tool runner that the authorization layer binds at run
// time is there on this macOS. Nothing is asked for and nothing is run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "macOS/authorization_apple.hpp"

namespace tarvelle {
namespace {

TEST(SecurityFramework, HandsOutItsToolRunnerOnThisMac) {
    EXPECT_TRUE(security_framework_runs_tools())
        << kToolRunnerSymbol << " is not found in " << kSecurityFrameworkPath
        << ": on this macOS every removal would fail";
    // For the record only: macOS 26.2 no longer finds it through the default namespace.
    RecordProperty("found_in_the_default_namespace",
                   ::dlsym(RTLD_DEFAULT, kToolRunnerSymbol) != nullptr ? "yes" : "no");
}

}  // namespace
}  // namespace tarvelle
