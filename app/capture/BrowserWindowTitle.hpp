#pragma once

#include <map>
#include <optional>
#include <string>

namespace velmora {

// The page title of the browser window a link was copied from: the window
// title without the browser's own suffix, used only when the window shows the
// copied address. Only browsers whose titles end in a fixed suffix take part.
struct BrowserWindowTitle {
    struct Window {
        std::optional<std::string> title;
        // The address the window shows.
        std::optional<std::string> document;
        bool operator==(const Window&) const = default;
    };

    // Browser identity (desktop-entry or Flatpak id) to its window-title suffix.
    static const std::map<std::string, std::string>& ordinaryTitleEndings();

    // The front window of `browser` for the copied link. X11 windows do not
    // publish the address they show, so no window qualifies here: always nothing.
    static std::optional<Window> liveFrontWindow(const std::string& browser, const std::string& link);

    static std::optional<std::string> pageTitle(const Window& window, const std::string& browser, const std::string& copied);
};

} // namespace velmora
