#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macOS/authorization.hpp"

namespace tarvelle::fixture {

// Stands in for the platform's authorization: grants or refuses, and records every tool launch
// instead of running it. The remove tool's work is done here, but only inside the system's
// temporary folder, where the tests keep their fixtures.
class FakeAuthorizationService final : public AuthorizationService {
  public:
    explicit FakeAuthorizationService(bool grant = true) : grant_(grant) {}

    std::unique_ptr<Authorization> acquire() override;

    int acquired = 0;
    std::vector<std::vector<std::string>> launches;  // the tool, then its arguments
    std::function<void()> on_acquire;                // runs inside every `acquire`

  private:
    bool grant_;
};

}  // namespace tarvelle::fixture
