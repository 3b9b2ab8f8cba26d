/*
 * Finds an icon for an application identity and remembers the answer, misses included. A lookup
 * first reads the remembered icons, then searches the desktop entries, which are fetched at the
 * first lookup that needs them. The matching entry's icon comes from a file or from the theme, and
 * the identity itself serves as the theme name when that gives nothing. No step reports an error
 * to the caller: a failure just leads to the next source or to a null icon.
 */
#include "app/popup/views/SourceAppIconCache.hpp"

#include "app/popup/views/QtRowThumbnailDecoder.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Text.hpp"

#include <QPixmap>
#include <QString>

namespace velmora {

namespace {

// Theme names are written without a file extension; some entries carry one anyway.
QString sourceAppThemeName(const std::string& icon) {
    QString name = QString::fromStdString(icon);
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) {
            // Cuts by the extension's own length: "Editor.PNG" matches ".png" and loses 4
            // characters, leaving "Editor". At most one extension is removed, because the loop
            // ends here.
            name.chop(static_cast<int>(std::char_traits<char>::length(extension)));
            break;
        }
    }
    return name;
}

} // namespace

SourceAppIconCache::SourceAppIconCache(EntriesSource entries, ThemeIcon themeIcon)
    : entriesSource_(std::move(entries)), themeIcon_(std::move(themeIcon)) {
    if (!themeIcon_) themeIcon_ = [](const QString& name) { return QIcon::fromTheme(name); };
}

SourceAppIconCache SourceAppIconCache::forThisSession() {
    return SourceAppIconCache([] { return DesktopEntryResolver::forThisSession().entries(); });
}

QIcon SourceAppIconCache::icon(const std::string& appIdentity) {
    if (auto found = icons_.find(appIdentity); found != icons_.end()) return found->second;
    // An empty identity never reaches the entries or the theme; its null icon is stored like other
    // results.
    QIcon result = appIdentity.empty() ? QIcon() : lookUp(appIdentity);
    icons_.emplace(appIdentity, result);
    return result;
}

// Goes from the strictest match to the loosest, each pass over the whole list, so an exact id late
// in the list wins over a case-insensitive one early in it. The pointer returned points into
// entries_, which is filled once and not changed afterwards here.
const DesktopEntryResolver::Entry* SourceAppIconCache::entryFor(const std::string& appIdentity) {
    if (!entries_) entries_ = entriesSource_ ? entriesSource_() : std::vector<DesktopEntryResolver::Entry>();
    for (const auto& entry : *entries_) {
        if (entry.id == appIdentity) return &entry;
    }
    for (const auto& entry : *entries_) {
        if (Text::caseInsensitiveCompare(entry.id, appIdentity) == 0) return &entry;
    }
    // An identity recorded as a WM_CLASS before the application's entry named that class.
    for (const auto& entry : *entries_) {
        if (entry.startupWMClass && Text::caseInsensitiveCompare(*entry.startupWMClass, appIdentity) == 0) return &entry;
    }
    return nullptr;
}

QIcon SourceAppIconCache::lookUp(const std::string& appIdentity) {
    if (const auto* entry = entryFor(appIdentity); entry && entry->icon) {
        QIcon found = entry->icon->front() == '/' ? iconFromFile(*entry->icon) : themeIcon_(sourceAppThemeName(*entry->icon));
        // An unreadable file, undecodable bytes or a name the theme lacks all give a null icon, so
        // they fall through to the identity lookup below.
        if (!found.isNull()) return found;
    }
    return themeIcon_(QString::fromStdString(appIdentity));
}

QIcon SourceAppIconCache::iconFromFile(const std::string& path) const {
    Bytes bytes;
    try {
        // Regular files only, within the cap (a FIFO or device is refused without blocking).
        bytes = Files::readFile(path, maxIconFileBytes, Files::FollowSymlinks::yes);
    } catch (const std::exception&) {
        return {};
    }
    const auto decoded = QtRowThumbnailDecoder::decode(bytes, iconPixelSide);
    if (!decoded) return {};
    return QIcon(QPixmap::fromImage(decoded->image));
}

} // namespace velmora
