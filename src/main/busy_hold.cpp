#include "main/busy_hold.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <exception>

namespace tarvelle {

namespace {

bool is_pointer_or_key_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture: return true;
        default:
            // Moves, enters and leaves still arrive, so that hovering shows where the pointer
            // now is.
            return false;
    }
}

class InputDrop final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return is_pointer_or_key_input(event->type());
    }
};

// Enough turns of the event loop for input that the window system already holds to reach the
// application: one to read it, one to deliver it, and a few more for what those post.
constexpr int kDrainTurns = 8;

// Delivers every event that is waiting, with pointer and key input dropped on the way.
void discard_waiting_input() {
    InputDrop drop;
    QCoreApplication::instance()->installEventFilter(&drop);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < kDrainTurns; ++turn) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher == nullptr || !dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
    QCoreApplication::instance()->removeEventFilter(&drop);
}

}  // namespace

BusyHold::BusyHold() : exceptions_(std::uncaught_exceptions()) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the window system show it before the update holds the thread; input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyHold::~BusyHold() {
    // An update that failed leaves at once: running handlers now could only fail again.
    if (std::uncaught_exceptions() == exceptions_) discard_waiting_input();
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace tarvelle
