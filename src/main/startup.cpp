#include "main/startup.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "main/failure_report.hpp"
#include "plugin/file_descriptor.hpp"

namespace tarvelle {

namespace {

// Qt calls its message handler as a plain function, so what it needs lives here: the one place
// in the program with state outside `AppState`. Qt may log from threads of its own, hence the
// lock.
struct StartState {
    std::mutex lock;
    StartPhase phase = StartPhase::Platform;
    std::deque<std::string> messages;  // the toolkit's warnings so far, the cause of a failure
    QtMessageHandler toolkit_handler = nullptr;
};

StartState& start_state() {
    static StartState state;
    return state;
}

constexpr std::size_t kKeptMessages = 8;

// No connection to a display and no platform plugin both mean the window layer could not make a
// window; only once the window exists can the failure be the renderer's.
StartFailure failure_in(StartPhase phase) {
    return phase == StartPhase::FirstFrame ? StartFailure::GraphicsCreationFailed
                                           : StartFailure::WindowCreationFailed;
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartState& state = start_state();
    std::unique_lock guard(state.lock);
    if (state.phase == StartPhase::Running) {
        // A fatal message after start is a fault of the toolkit, not a failed start: its own
        // handler reports it and ends the process. Everything else stays off standard error.
        const QtMessageHandler toolkit_handler = state.toolkit_handler;
        guard.unlock();
        if (type == QtFatalMsg && toolkit_handler) toolkit_handler(type, context, text);
        return;
    }
    std::string message = fold_onto_one_line(text.toStdString());
    if (type != QtFatalMsg) {
        if (type == QtDebugMsg || type == QtInfoMsg || message.empty()) return;
        state.messages.push_back(std::move(message));
        if (state.messages.size() > kKeptMessages) state.messages.pop_front();
        return;
    }
    std::string description;
    for (const std::string& earlier : state.messages) description += earlier + "; ";
    description += message;
    write_all(STDERR_FILENO, failure_report(failure_in(state.phase), description));
    // Ends here without unwinding: the toolkit is half started, and nothing is left to save.
    std::_Exit(1);
}

class FirstFrameWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The frame is presented right after its paint event; the next turn of the event
            // loop comes after that.
            QTimer::singleShot(0, [] { enter_start_phase(StartPhase::Running); });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void install_start_failure_report() {
    const QtMessageHandler toolkit_handler = qInstallMessageHandler(handle_message);
    const std::lock_guard guard(start_state().lock);
    start_state().toolkit_handler = toolkit_handler;
}

void enter_start_phase(StartPhase phase) {
    StartState& state = start_state();
    const std::lock_guard guard(state.lock);
    state.phase = phase;
    if (phase == StartPhase::Running) state.messages.clear();
}

void watch_first_frame(QWidget& window) {
    window.installEventFilter(new FirstFrameWatcher(&window));
}

}  // namespace tarvelle
