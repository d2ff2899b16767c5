// What every recording layer shares: the calls it records and how they read in a failure.
#include <algorithm>
#include <ostream>

#include "macOS/removal.hpp"
#include "support/recording_layer.hpp"

namespace tarvelle::fixture {

LayerCall acquire_call() {
    return {LayerCall::Kind::Acquire, {}, {}};
}

LayerCall release_call() {
    return {LayerCall::Kind::Release, {}, {}};
}

LayerCall forget_call(std::string_view receipt_id) {
    return {
        LayerCall::Kind::Launch, std::string(kPackageTool), {"--forget", std::string(receipt_id)}};
}

LayerCall remove_call(std::string_view path) {
    return {LayerCall::Kind::LaunchWithOutput,
            std::string(kRemoveTool),
            {"-r", std::string(kRemoveToolStayOnFileSystem), std::string(path)}};
}

std::ostream& operator<<(std::ostream& out, const LayerCall& call) {
    switch (call.kind) {
        case LayerCall::Kind::Acquire: return out << "acquire";
        case LayerCall::Kind::Release: return out << "release";
        case LayerCall::Kind::Launch: out << "launch " << call.tool; break;
        case LayerCall::Kind::LaunchWithOutput: out << "launch with output " << call.tool; break;
    }
    for (const std::string& argument : call.arguments) out << " [" << argument << "]";
    return out;
}

void RecordingLayer::record(LayerCall call) {
    calls.push_back(std::move(call));
    if (on_call) on_call(calls.back());
}

int RecordingLayer::acquires() const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const LayerCall& call) {
        return call.kind == LayerCall::Kind::Acquire;
    }));
}

std::vector<LayerCall> RecordingLayer::launches() const {
    std::vector<LayerCall> launched;
    for (const LayerCall& call : calls) {
        if (call.kind == LayerCall::Kind::Launch ||
            call.kind == LayerCall::Kind::LaunchWithOutput) {
            launched.push_back(call);
        }
    }
    return launched;
}

}  // namespace tarvelle::fixture
