#pragma once

#include <QApplication>

namespace tarvelle {

// Gives `application` the window's look: the embedded fonts, the theme and the default font.
void style_application(QApplication& application);

// The program's application object, styled. Qt is handed only the program's name, so that it
// reads no options from the command line.
class Application {
public:
    explicit Application(char* program_name);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    // Qt keeps referring to these while the application exists.
    int argument_count_ = 1;
    char* arguments_[2];
    QApplication application_;
};

}  // namespace tarvelle
