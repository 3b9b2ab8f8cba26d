/*
 * Picks the folder in which a file dialog opens. folder() gathers the remembered folder from Qt's
 * settings file, the home folder and the working folder, and choose() takes the first usable
 * candidate: remembered, fallback, home, then the root. choose() does not look at the disk itself,
 * since the folder test is passed in, and apply() puts the result into a dialog.
 */
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QUrl>

#include <system_error>

namespace velmora::FileDialogStartFolder {

namespace {

// Compared as written, without a trailing separator: "/home/ann/" is "/home/ann".
std::filesystem::path startFolderComparable(const std::filesystem::path& folder) {
    // For "/data/x/" the normal form keeps the trailing slash and so has no file name; its parent
    // path is "/data/x". The root and an empty path stay as they are.
    std::filesystem::path normal = folder.lexically_normal();
    if (normal.has_filename() || normal == normal.root_path()) return normal;
    return normal.parent_path();
}

bool startFolderIsFolder(const std::filesystem::path& folder) {
    // With an error code, a folder that is missing or cannot be looked at gives false instead of
    // an exception.
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// The folder Qt's file dialog last showed, as its settings file keeps it; none when it keeps none.
std::optional<std::filesystem::path> rememberedFolder() {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    const QUrl url = settings.value(QStringLiteral("lastVisited")).toUrl();
    if (!url.isLocalFile()) return std::nullopt;
    const QString local = url.toLocalFile();
    if (local.isEmpty()) return std::nullopt;
    return std::filesystem::path(local.toStdString());
}

} // namespace

std::filesystem::path choose(const std::optional<std::filesystem::path>& remembered,
                             const std::filesystem::path& fallback, const std::filesystem::path& home,
                             const std::filesystem::path& workingFolder,
                             const std::function<bool(const std::filesystem::path&)>& isFolder) {
    // An empty path is not absolute, so an empty fallback falls through to the home folder.
    const auto usable = [&](const std::filesystem::path& folder) { return folder.is_absolute() && isFolder(folder); };
    const std::filesystem::path homeFolder = startFolderComparable(home);
    if (remembered) {
        const std::filesystem::path folder = startFolderComparable(*remembered);
        // Started in /opt/app with /opt/app remembered, this is true and the folder is passed
        // over; started in the home folder with home remembered, it is false and home is kept.
        const bool onlyWhereStarted = folder == startFolderComparable(workingFolder) && folder != homeFolder;
        if (usable(folder) && !onlyWhereStarted) return folder;
    }
    if (const std::filesystem::path suggested = startFolderComparable(fallback); usable(suggested)) return suggested;
    if (usable(homeFolder)) return homeFolder;
    return std::filesystem::path("/");
}

QString folder(const std::filesystem::path& fallback) {
    const std::filesystem::path home(QDir::homePath().toStdString());
    const std::filesystem::path working(QDir::currentPath().toStdString());
    return QString::fromStdString(choose(rememberedFolder(), fallback, home, working, &startFolderIsFolder).string());
}

void apply(QFileDialog& dialog, const std::filesystem::path& fallback) { dialog.setDirectory(folder(fallback)); }

} // namespace velmora::FileDialogStartFolder
