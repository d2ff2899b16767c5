// The recording layer of the build on the macOS layers: the real Apple authorization layer runs,
// and each call it makes into Authorization Services is recorded as the layer call it stands for,
// so that the removal tests check what reaches the system. `refuse` and `remove_tool` become the
// system's answers.
#include <filesystem>
#include <system_error>
#include <variant>

#include "macOS/removal.hpp"
#include "security_recorder.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle::fixture {

namespace {

LayerCall as_layer_call(const SecurityCall& call) {
    if (std::holds_alternative<CreateCall>(call)) return acquire_call();
    if (std::holds_alternative<FreeCall>(call)) return release_call();
    const auto& execute = std::get<ExecuteCall>(call);
    return {execute.pipe_requested ? LayerCall::Kind::LaunchWithOutput : LayerCall::Kind::Launch,
            execute.tool, execute.arguments};
}

// The package tool always starts; the remove tool as the test asks, deleting only below a
// temporary folder.
ToolStart play(const ExecuteCall& call, RecordingLayer::RemoveTool remove_tool) {
    if (call.tool != kRemoveTool) return ToolStart::Runs;
    switch (remove_tool) {
        case RecordingLayer::RemoveTool::Deletes:
            if (!call.arguments.empty() && is_inside_scratch_folder(call.arguments.back())) {
                std::error_code ignored;
                std::filesystem::remove_all(call.arguments.back(), ignored);
            }
            return ToolStart::Runs;
        case RecordingLayer::RemoveTool::LeavesItem: return ToolStart::Runs;
        case RecordingLayer::RemoveTool::FailsToLaunch: return ToolStart::Fails;
        case RecordingLayer::RemoveTool::GivesNoPipe: return ToolStart::RunsWithoutPipe;
    }
    return ToolStart::Fails;
}

}  // namespace

std::unique_ptr<Authorization> RecordingLayer::acquire() {
    SecurityRecorder& system = security_recorder();
    // A refusal hands back no reference, as the played layer hands back no authorization.
    system.create_answer = refuse ? CreateAnswer{kAuthorizationDenied, false} : CreateAnswer{};
    system.on_call = [this](const SecurityCall& call) { record(as_layer_call(call)); };
    system.start_tool = [this](const ExecuteCall& call) { return play(call, remove_tool); };
    if (!real_) real_ = make_system_authorization_service();
    return real_->acquire();
}

}  // namespace tarvelle::fixture
