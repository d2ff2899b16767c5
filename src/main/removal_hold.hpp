#pragma once

namespace tarvelle {

// Holds the window for a removal run, which keeps the main thread until it ends: the busy
// pointer while it lasts and, once it is over, the pointer and key input made meanwhile thrown
// away. Replayed, a click would land on whatever the new view has moved under it, or press
// "uninstall selected" a second time, and remove what nobody ticked.
class RemovalHold {
public:
    RemovalHold();
    RemovalHold(const RemovalHold&) = delete;
    RemovalHold& operator=(const RemovalHold&) = delete;
    ~RemovalHold();
};

}  // namespace tarvelle
