#pragma once

#include <string_view>
#include <vector>

#include "plugin/catalogue.hpp"

namespace tarvelle::bench {

// Ends the process with a message unless "/Library" is the sandbox's throw-away tmpfs, so that a
// benchmark never reads or deletes a real system folder.
void require_sandbox(std::string_view benchmark);

// The catalogue for the sandbox's home folder, scanned; ends the process unless every item of
// every product is installed.
std::vector<Product> scanned_catalogue_with_everything_installed(std::string_view benchmark);

}  // namespace tarvelle::bench
