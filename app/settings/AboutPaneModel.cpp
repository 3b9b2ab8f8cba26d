#include "app/settings/AboutPaneModel.hpp"

#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// A value of only spaces or newlines counts as missing.
bool isBlank(const std::optional<std::string>& value) {
    return !value || Text::trimmingSpacesAndNewlines(*value).empty();
}

} // namespace

std::string AboutPaneModel::versionDisplay(const std::optional<BuildInfo>& info) {
    if (!info || isBlank(info->shortVersion) || isBlank(info->buildVersion)) {
        Logger("Settings").fault(
            "The build carries no usable version or build number — About cannot report a version");
        return versionUnavailable;
    }
    // The values go in untrimmed, since trimming only decides blankness: "1.2" and "ab" give
    // "Version 1.2 (ab)".
    return "Version " + *info->shortVersion + " (" + *info->buildVersion + ")";
}

std::string AboutPaneModel::appName(const std::optional<BuildInfo>& info) {
    return info && info->name ? *info->name : std::string(fallbackName);
}

std::string AboutPaneModel::copyright(const std::optional<BuildInfo>& info) {
    return info && info->copyright ? *info->copyright : std::string(fallbackCopyright);
}

AboutPaneModel::BuildInfo AboutPaneModel::live() {
    BuildInfo info;
    info.name = fallbackName;
    info.shortVersion = BuildIdentity::version();
    info.buildVersion = BuildIdentity::buildText();
    return info;
}

} // namespace velmora
