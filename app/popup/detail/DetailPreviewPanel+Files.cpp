/*
 * Defines two static helpers of the panel with fixed behaviour: the JSON text comes back as given,
 * and the file targets are an empty list whatever the arguments.
 */
#include "app/popup/detail/DetailPreviewPanel.hpp"

namespace velmora {

// Placeholders until the typed views land.
std::string DetailPreviewPanel::prettyPrintJSON(const std::string& text) { return text; }

std::vector<std::string> DetailPreviewPanel::resolveFileTargets(const std::string&, const std::optional<ClipboardData>&,
                                                                const std::filesystem::path&) {
    return {};
}

} // namespace velmora
