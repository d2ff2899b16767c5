#pragma once

#include <QWidget>

namespace tarvelle {

// A container that draws nothing, presented to assistive tools as a group named by its
// accessible name (a panel over AT-SPI, an AXGroup on macOS): a screen reader says the name as
// the focus enters it, so that the controls inside are heard in its context.
class AccessibleGroup : public QWidget {
public:
    using QWidget::QWidget;
};

// Tells assistive tools what the window's own widgets are, where Qt would present them as
// "filler", a container that says nothing: a top-level plain widget is a frame, named by its
// title, so that a screen reader announces it as the application's window; an image is an image,
// named by its accessible name (the logo's is the wordmark's text); an `AccessibleGroup` is a
// group.
void install_accessible_roles();

}  // namespace tarvelle
