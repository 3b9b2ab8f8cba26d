#pragma once

#include <string>
#include <vector>

namespace velmora {

// The addresses the system resolver gives `host`, as numeric text, each once, in the
// resolver's order; an address literal is its own answer. Empty when it cannot be resolved.
// Blocks: call it on a lookup executor.
std::vector<std::string> systemHostAddresses(const std::string& host);

} // namespace velmora
