#pragma once

class QWidget;

namespace tarvelle {

// How far start-up has come. A fatal message of the toolkit before `Running` is a failed start.
enum class StartPhase {
    Platform,    // connecting to the window system: loading the platform, its fonts and theme
    Window,      // creating and showing the window
    FirstFrame,  // drawing and presenting the window's first frame
    Running,
};

// Installs the message handler that turns a fatal start-up message of the toolkit into the
// one-line report and exit status 1, and keeps every other message of the toolkit off standard
// error. Call before the application object exists.
void install_start_failure_report();

void enter_start_phase(StartPhase phase);

// Moves to `Running` once `window` has drawn its first frame.
void watch_first_frame(QWidget& window);

}  // namespace tarvelle
