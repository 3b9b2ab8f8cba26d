/*
 * Derives a page title from a browser window's title by cutting off the ending known for that
 * browser. It does so only if the window's address and the copied link normalise to the same
 * value.
 */
#include "app/capture/BrowserWindowTitle.hpp"

#include "app/model/preview/LinkTitleSources.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

const std::map<std::string, std::string>& BrowserWindowTitle::ordinaryTitleEndings() {
    static const std::map<std::string, std::string> endings{
        {"google-chrome", " - Google Chrome"},   {"com.google.Chrome", " - Google Chrome"},
        {"brave-browser", " - Brave"},           {"com.brave.Browser", " - Brave"},
        {"microsoft-edge", " - Microsoft Edge"}, {"com.microsoft.Edge", " - Microsoft Edge"},
    };
    return endings;
}

std::optional<BrowserWindowTitle::Window> BrowserWindowTitle::liveFrontWindow(const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> BrowserWindowTitle::pageTitle(const Window& window, const std::string& browser,
                                                         const std::string& copied) {
    const auto& endings = ordinaryTitleEndings();
    const auto suffix = endings.find(browser);
    if (suffix == endings.end()) return std::nullopt;
    const auto link = LinkTitleSources::normalized(copied);
    // A link that cannot be normalised is refused first, so two unusable addresses never count as
    // a match.
    if (!link || LinkTitleSources::normalized(window.document) != link) return std::nullopt;
    if (!window.title || !window.title->ends_with(suffix->second)) return std::nullopt;
    // The ending is known to be present, so the subtraction cannot wrap. "News - Brave" loses 8
    // characters and leaves "News".
    auto title = Text::trimmingSpacesAndNewlines(
        std::string_view(*window.title).substr(0, window.title->size() - suffix->second.size()));
    if (title.empty()) return std::nullopt;
    return title;
}

} // namespace velmora
