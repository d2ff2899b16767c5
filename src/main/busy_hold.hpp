#pragma once

namespace tarvelle {

// Holds the window while an update keeps the main thread (a removal run, a scan of a slow disk):
// the busy pointer while it lasts and, once it is over, the pointer and key input made meanwhile
// thrown away. That input was aimed at the view shown before; replayed on the new one, a click
// would land on whatever has moved under it, or press "uninstall selected" for what nobody
// ticked.
class BusyHold {
public:
    BusyHold();
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    ~BusyHold();

private:
    int exceptions_;  // in flight when the hold began
};

}  // namespace tarvelle
