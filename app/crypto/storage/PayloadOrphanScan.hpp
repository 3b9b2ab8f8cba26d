#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velmora {

// Payload files that no known clip owns: how many, their bytes, and each one's size.
struct PayloadOrphanScan {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::map<std::string, std::int64_t> sizes;
};

} // namespace velmora
