// The GUI suites share one application object, set up the way the program sets up its own.
#include <gtest/gtest.h>

#include <QApplication>

#include "main/application.hpp"

int main(int argc, char** argv) {
    // Offscreen unless told otherwise: no suite needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    tarvelle::style_application(application);
    return RUN_ALL_TESTS();
}
