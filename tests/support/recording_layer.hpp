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

// A fake authorization layer that records every call in order. On its own it plays the tools
// without rights of any kind: it deletes the remove tool's item itself (like "rm -r", links are
// not followed) and hands back an output stream that is already at its end. With a real layer
// behind it, it passes every call on, so that the real tools run.
// Either way the remove tool reaches only items below a temporary folder, so that a broken guard
// cannot reach the rest of the disk.
// The build on the macOS layers (tests/apple) links another implementation: there the real Apple
// layer runs, each of its calls into Authorization Services is recorded as the call it stands
// for, and `refuse` and `remove_tool` are the system's answers. It has no real layer behind it.
class RecordingLayer final : public AuthorizationService {
public:
    // How the played remove tool behaves; a real layer behind runs the real one instead.
    enum class RemoveTool {
        Deletes,        // deletes the item
        LeavesItem,     // runs to its end without deleting anything
        FailsToLaunch,  // the launch itself fails
        GivesNoPipe,    // launched, but no output stream came back
    };

    RecordingLayer() = default;
    // Passes every call on to `real`; `remove_program`, when given, runs in place of the remove
    // tool.
    explicit RecordingLayer(std::unique_ptr<AuthorizationService> real,
                            std::string remove_program = {});

    bool refuse = false;
    RemoveTool remove_tool = RemoveTool::Deletes;
    // Called right after each call is recorded, so a test can look at the state of that moment.
    std::function<void(const LayerCall&)> on_call;
    std::vector<LayerCall> calls;

    std::unique_ptr<Authorization> acquire() override;

    // Records a call and lets the test look at it.
    void record(LayerCall call);

    // How often rights were asked for.
    int acquires() const;
    // The tools launched, in order: every call but acquiring and releasing.
    std::vector<LayerCall> launches() const;

private:
    std::unique_ptr<AuthorizationService> real_;
    std::string remove_program_;
};

}  // namespace tarvelle::fixture
