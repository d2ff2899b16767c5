#pragma once

// What the Apple authorization layer binds at run time, for the checks that look at it: a test on
// a Mac, and the stand-ins of the system off a Mac.

namespace tarvelle {

// Security.framework's own binary, by its full path, so that no search path decides which file
// is opened.
inline constexpr char kSecurityFrameworkPath[] =
    "/System/Library/Frameworks/Security.framework/Security";

// The framework's tool runner. Deprecated since macOS 10.7 and no longer found through the
// default symbol namespace on macOS 26.2, though the framework still ships it: so it is looked up
// in the framework's own handle, and neither the build nor the run depends on the SDK or the
// default namespace still offering it.
inline constexpr char kToolRunnerSymbol[] = "AuthorizationExecuteWithPrivileges";

// Whether this system's Security framework hands out its tool runner. Without it no removal can
// run as the administrator, and every removal fails.
bool security_framework_runs_tools();

}  // namespace tarvelle
