#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "macOS/authorization.hpp"

namespace tarvelle::fixture {

// One call into the authorization layer, as the removal code made it.
struct LayerCall {
    enum class Kind { Acquire, Launch, LaunchWithOutput, Release };
    Kind kind;
    std::string tool;
    std::vector<std::string> arguments;

    bool operator==(const LayerCall&) const = default;
};

LayerCall acquire_call();
LayerCall release_call();
LayerCall forget_call(std::string_view receipt_id);  // the package tool, no pipe
LayerCall remove_call(std::string_view path);        // the remove tool, with its pipe

std::ostream& operator<<(std::ostream& out, const LayerCall& call);

// A fake authorization layer that records every call in order and plays the remove tool
// without rights of any kind: it deletes the item itself (like "rm -r", links are not
// followed) and hands back an output stream that is already at its end.
class RecordingLayer final : public AuthorizationService {
public:
    enum class RemoveTool {
        Deletes,        // deletes the item
        LeavesItem,     // runs to its end without deleting anything
        FailsToLaunch,  // the launch itself fails
        GivesNoPipe,    // launched, but no output stream came back
    };

    bool refuse = false;
    RemoveTool remove_tool = RemoveTool::Deletes;
    // Called right after each call is recorded, so a test can look at the state of that moment.
    std::function<void(const LayerCall&)> on_call;
    std::vector<LayerCall> calls;

    std::unique_ptr<Authorization> acquire() override;

    // Records a call and lets the test look at it.
    void record(LayerCall call);
};

}  // namespace tarvelle::fixture
