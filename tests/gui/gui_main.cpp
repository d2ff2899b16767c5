// The GUI suites share one application object, set up the way the program sets up its own.
#include <gtest/gtest.h>

#include <QApplication>

#include "main/fonts.hpp"
#include "main/theme.hpp"

int main(int argc, char** argv) {
    // Offscreen unless told otherwise: no suite needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    tarvelle::register_embedded_fonts();
    tarvelle::apply_theme(application, tarvelle::tvl_theme());
    QApplication::setFont(tarvelle::default_font());
    return RUN_ALL_TESTS();
}
