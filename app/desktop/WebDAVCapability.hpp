#pragma once

namespace velmora {

// The WebDAV settings are offered only when the environment has ENABLE_WEBDAV
// set to exactly "1" ("true", "yes", "01" or "1 " do not count). Read afresh on
// every call.
struct WebDAVCapability {
    static constexpr const char* variable = "ENABLE_WEBDAV";
    static bool isEnabled();
};

} // namespace velmora
