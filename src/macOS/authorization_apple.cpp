// Authorization Services: the system's credentials dialog, and tools run as the administrator.
// Only platform calls live here; what is launched, and when, is decided by the removal code.
#include <Security/Authorization.h>

#include <vector>

#include "macOS/authorization.hpp"

namespace tarvelle {

namespace {

constexpr auto kCreateFlags = static_cast<AuthorizationFlags>(kAuthorizationFlagInteractionAllowed |
                                                              kAuthorizationFlagExtendRights |
                                                              kAuthorizationFlagPreAuthorize);
static_assert(kCreateFlags == 19);

class AppleAuthorization final : public Authorization {
public:
    explicit AppleAuthorization(AuthorizationRef ref) : ref_(ref) {}
    AppleAuthorization(const AppleAuthorization&) = delete;
    AppleAuthorization& operator=(const AppleAuthorization&) = delete;
    ~AppleAuthorization() override { AuthorizationFree(ref_, kAuthorizationFlagDefaults); }

    bool launch(std::string_view tool, std::span<const std::string> arguments) override {
        return execute(tool, arguments, nullptr);
    }

    ToolOutput launch_with_output(std::string_view tool,
                                  std::span<const std::string> arguments) override {
        std::FILE* stream = nullptr;
        const bool launched = execute(tool, arguments, &stream);
        ToolOutput output(stream);  // owns whatever came back, so a failed launch closes it too
        if (!launched) return nullptr;
        return output;
    }

private:
    bool execute(std::string_view tool, std::span<const std::string> arguments, std::FILE** pipe) {
        const std::string path(tool);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
        // Deprecated, but the only way to run a system tool as root without installing a helper.
        const OSStatus status = AuthorizationExecuteWithPrivileges(
            ref_, path.c_str(), kAuthorizationFlagDefaults, argv.data(), pipe);
#pragma clang diagnostic pop
        return status == errAuthorizationSuccess;
    }

    AuthorizationRef ref_;
};

class AppleAuthorizationService final : public AuthorizationService {
public:
    std::unique_ptr<Authorization> acquire() override {
        // The rights set lives on the stack and points at a string constant: nothing of it is
        // allocated, so nothing needs freeing once the call has returned.
        AuthorizationItem admin_right{
            .name = "system.privilege.admin", .valueLength = 0, .value = nullptr, .flags = 0};
        const AuthorizationRights admin_rights{.count = 1, .items = &admin_right};

        AuthorizationRef ref = nullptr;
        const OSStatus status = AuthorizationCreate(&admin_rights, nullptr, kCreateFlags, &ref);
        if (ref == nullptr) return nullptr;
        // Owns whatever came back, so that a reference handed back with a refusal is freed too.
        auto authorization = std::make_unique<AppleAuthorization>(ref);
        if (status != errAuthorizationSuccess) return nullptr;
        return authorization;
    }
};

}  // namespace

// macOS's /bin/rm.
const std::string_view kRemoveToolStayOnFileSystem = "-x";

std::unique_ptr<AuthorizationService> make_system_authorization_service() {
    return std::make_unique<AppleAuthorizationService>();
}

}  // namespace tarvelle
