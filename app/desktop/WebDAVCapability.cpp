#include "app/desktop/WebDAVCapability.hpp"

#include <cstdlib>
#include <string_view>

namespace velmora {

bool WebDAVCapability::isEnabled() {
    const char* value = std::getenv(variable);
    return value != nullptr && std::string_view(value) == "1";
}

} // namespace velmora
