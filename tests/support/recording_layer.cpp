// The recording layer of the ordinary build: it plays the tools itself, or passes every call on
// to a real layer.
#include "support/recording_layer.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "macOS/removal.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle::fixture {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> to_vector(std::span<const std::string> arguments) {
    return {arguments.begin(), arguments.end()};
}

// A stream whose writer is already gone: reading it gives end of file at once.
ToolOutput finished_output() {
    int ends[2];
    if (::pipe(ends) != 0) return nullptr;
    ::close(ends[1]);
    std::FILE* stream = ::fdopen(ends[0], "r");
    if (stream == nullptr) ::close(ends[0]);
    return ToolOutput(stream);
}

class RecordingAuthorization final : public Authorization {
public:
    // `real` is null when the layer plays the tools itself.
    RecordingAuthorization(RecordingLayer& layer, std::unique_ptr<Authorization> real,
                           std::string_view remove_program)
        : layer_(layer), real_(std::move(real)), remove_program_(remove_program) {}
    RecordingAuthorization(const RecordingAuthorization&) = delete;
    RecordingAuthorization& operator=(const RecordingAuthorization&) = delete;
    ~RecordingAuthorization() override { layer_.record(release_call()); }

    bool launch(std::string_view tool, std::span<const std::string> arguments) override {
        layer_.record({LayerCall::Kind::Launch, std::string(tool), to_vector(arguments)});
        return real_ ? real_->launch(tool, arguments) : true;
    }

    ToolOutput launch_with_output(std::string_view tool,
                                  std::span<const std::string> arguments) override {
        layer_.record({LayerCall::Kind::LaunchWithOutput, std::string(tool), to_vector(arguments)});
        if (real_) return pass_on(tool, arguments);
        if (tool != kRemoveTool) return finished_output();
        switch (layer_.remove_tool) {
            case RecordingLayer::RemoveTool::Deletes: {
                std::error_code ignored;
                if (is_inside_scratch_folder(arguments.back())) {
                    fs::remove_all(arguments.back(), ignored);
                }
                return finished_output();
            }
            case RecordingLayer::RemoveTool::LeavesItem: return finished_output();
            case RecordingLayer::RemoveTool::FailsToLaunch: return nullptr;
            case RecordingLayer::RemoveTool::GivesNoPipe: return nullptr;
        }
        return nullptr;
    }

private:
    ToolOutput pass_on(std::string_view tool, std::span<const std::string> arguments) {
        if (tool != kRemoveTool) return real_->launch_with_output(tool, arguments);
        if (arguments.empty() || !is_inside_scratch_folder(arguments.back())) {
            return finished_output();
        }
        return real_->launch_with_output(remove_program_.empty() ? tool : remove_program_,
                                         arguments);
    }

    RecordingLayer& layer_;
    std::unique_ptr<Authorization> real_;
    std::string remove_program_;
};

}  // namespace

RecordingLayer::RecordingLayer(std::unique_ptr<AuthorizationService> real,
                               std::string remove_program)
    : real_(std::move(real)), remove_program_(std::move(remove_program)) {}

std::unique_ptr<Authorization> RecordingLayer::acquire() {
    record(acquire_call());
    if (refuse) return nullptr;
    if (!real_) return std::make_unique<RecordingAuthorization>(*this, nullptr, remove_program_);
    std::unique_ptr<Authorization> real = real_->acquire();
    if (!real) return nullptr;
    return std::make_unique<RecordingAuthorization>(*this, std::move(real), remove_program_);
}

}  // namespace tarvelle::fixture
