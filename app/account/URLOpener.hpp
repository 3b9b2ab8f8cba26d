#pragma once

#include <functional>
#include <string>

namespace velmora {

// Opens a web address in the desktop's browser; false when it could not be started. A browser
// sign-in is handed one (DesktopBrowserOpener makes the desktop's).
using URLOpener = std::function<bool(const std::string& url)>;

} // namespace velmora
