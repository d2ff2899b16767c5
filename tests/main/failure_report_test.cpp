#include "main/failure_report.hpp"

#include <gtest/gtest.h>

namespace tarvelle {
namespace {

TEST(FailureReport, IsOneLineWithKindAndFoldedDescription) {
    EXPECT_EQ(
        failure_report(StartFailure::WindowCreationFailed,
                       "could not connect to display \n\nAvailable:\r\n\tminimal, xcb.\n"),
        "Error: WindowCreationFailed(could not connect to display Available: minimal, xcb.)\n");
    EXPECT_EQ(failure_report(StartFailure::GraphicsCreationFailed, ""),
              "Error: GraphicsCreationFailed()\n");
    EXPECT_EQ(failure_report(StartFailure::ExecutorCreationFailed, "  no threads  "),
              "Error: ExecutorCreationFailed(no threads)\n");
}

}  // namespace
}  // namespace tarvelle
