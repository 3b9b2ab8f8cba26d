#pragma once

#include "app/capture/views/DesktopEntryResolver.hpp"

#include <QIcon>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QString;

namespace velmora {

// The icons of the applications clips were copied from, by the identity the
// clip's metadata carries (a desktop-entry id, or a lower-cased WM_CLASS):
// the entry's Icon, looked up in the icon theme or read from the absolute
// file it names (a regular file of at most maxIconFileBytes, decoded within a
// bound); failing that, the theme's icon named after the identity itself.
// Every answer is kept, a miss included, for the life of the cache. Main thread only.
class SourceAppIconCache {
public:
    using EntriesSource = std::function<std::vector<DesktopEntryResolver::Entry>()>;
    using ThemeIcon = std::function<QIcon(const QString& name)>;

    static constexpr std::uint64_t maxIconFileBytes = 2ULL * 1024 * 1024;
    static constexpr int iconPixelSide = 64;

    // `entries` is read once, at the first lookup; `themeIcon` defaults to QIcon::fromTheme.
    explicit SourceAppIconCache(EntriesSource entries, ThemeIcon themeIcon = {});

    // The entries of $XDG_DATA_HOME and $XDG_DATA_DIRS.
    static SourceAppIconCache forThisSession();

    // The application's icon; a null icon when none is known.
    QIcon icon(const std::string& appIdentity);

private:
    const DesktopEntryResolver::Entry* entryFor(const std::string& appIdentity);
    QIcon lookUp(const std::string& appIdentity);
    QIcon iconFromFile(const std::string& path) const;

    EntriesSource entriesSource_;
    ThemeIcon themeIcon_;
    std::optional<std::vector<DesktopEntryResolver::Entry>> entries_;
    std::unordered_map<std::string, QIcon> icons_;
};

} // namespace velmora
