#pragma once

namespace tarvelle {

// Tells assistive tools what the window's own widgets are, where Qt would present them as
// "filler", a container that says nothing: a top-level plain widget is a frame, named by its
// title, so that a screen reader announces it as the application's window; an image is an image,
// named by its accessible name (the logo's is the wordmark's text).
void install_accessible_roles();

}  // namespace tarvelle
