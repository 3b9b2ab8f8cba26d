#pragma once

#include <optional>
#include <string>

namespace velmora {

// What the About pane says about the installed build.
struct AboutPaneModel {
    // The build's own description: each value present only when the build
    // carries it as text.
    struct BuildInfo {
        std::optional<std::string> name;
        std::optional<std::string> shortVersion;
        std::optional<std::string> buildVersion;
        std::optional<std::string> copyright;
    };

    static constexpr const char* fallbackName = "Velmora";
    static constexpr const char* fallbackCopyright = "Copyright © Velmora. All rights reserved.";
    static constexpr const char* versionUnavailable = "Version unavailable — this build has no version metadata";
    static constexpr const char* releaseNotesURL = "https://velmora.app/changelog/";

    // "Version <short> (<build>)", each value exactly as stored; when either is
    // missing or blank, `versionUnavailable`, and a fault line in the log every
    // time it is worked out.
    static std::string versionDisplay(const std::optional<BuildInfo>& info);
    static std::string appName(const std::optional<BuildInfo>& info);
    static std::string copyright(const std::optional<BuildInfo>& info);

    // This build (BuildIdentity): the version it was built as, and as its build
    // the first 12 hex digits of the executable's GNU build id (none when it has no note).
    static BuildInfo live();
};

} // namespace velmora
