// The test program of the build on the macOS layers: after every test, whatever the code under
// test handed to Authorization Services is checked against what the system documents.
#include <gtest/gtest.h>

#include "mount_table_player.hpp"
#include "security_recorder.hpp"

namespace {

class SystemContract final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        tarvelle::fixture::security_recorder().reset();
        tarvelle::fixture::mount_table_player().reset();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        tarvelle::fixture::expect_calls_as_documented(tarvelle::fixture::security_recorder());
        tarvelle::fixture::security_recorder().reset();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Appended last, so that its failures are counted before the result is printed.
    testing::UnitTest::GetInstance()->listeners().Append(new SystemContract);
    return RUN_ALL_TESTS();
}
