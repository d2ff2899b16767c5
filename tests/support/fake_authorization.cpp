#include "support/fake_authorization.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace tarvelle::fixture {

namespace {

namespace fs = std::filesystem;

bool inside_temp_folder(const fs::path& path) {
    const fs::path temp = fs::temp_directory_path();
    const auto [end, ignored] = std::mismatch(temp.begin(), temp.end(), path.begin(), path.end());
    return end == temp.end() && path.is_absolute();
}

class FakeAuthorization final : public Authorization {
  public:
    explicit FakeAuthorization(FakeAuthorizationService& service) : service_(service) {}

    bool launch(std::string_view tool, std::span<const std::string> arguments) override {
        record(tool, arguments);
        return true;
    }

    ToolOutput launch_with_output(std::string_view tool,
                                  std::span<const std::string> arguments) override {
        record(tool, arguments);
        if (tool == "/bin/rm" && !arguments.empty() && inside_temp_folder(arguments.back())) {
            std::error_code ignored;
            fs::remove_all(arguments.back(), ignored);
        }
        return ToolOutput(std::tmpfile());  // an empty output: reading it ends at once
    }

  private:
    void record(std::string_view tool, std::span<const std::string> arguments) {
        std::vector<std::string> launch{std::string(tool)};
        launch.insert(launch.end(), arguments.begin(), arguments.end());
        service_.launches.push_back(std::move(launch));
    }

    FakeAuthorizationService& service_;
};

}  // namespace

std::unique_ptr<Authorization> FakeAuthorizationService::acquire() {
    ++acquired;
    if (on_acquire) on_acquire();
    if (!grant_) return nullptr;
    return std::make_unique<FakeAuthorization>(*this);
}

}  // namespace tarvelle::fixture
