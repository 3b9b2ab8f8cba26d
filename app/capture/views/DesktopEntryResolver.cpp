#include "app/capture/views/DesktopEntryResolver.hpp"

#include "platform/foundation/DesktopEntryText.hpp"
#include "platform/foundation/Text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace velmora {

namespace {

constexpr std::uintmax_t maxDesktopFileBytes = 256 * 1024;
constexpr std::uintmax_t maxEnvironmentBytes = 1024 * 1024;

// The whole file when it is a regular file no larger than `cap`.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& path, std::uintmax_t cap) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return std::nullopt;
    // /proc files report size 0: read them with the cap enforced while reading.
    if (status.type() != std::filesystem::file_type::regular) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > cap) return std::nullopt;
    }
    return content;
}

std::optional<DesktopEntryResolver::Entry> parseEntry(const std::string& id, const std::string& text) {
    DesktopEntryResolver::Entry entry{id, {}, std::nullopt, std::nullopt};
    DesktopEntryText::forEachMainGroupEntry(text, [&entry](const std::string& key, const std::string& value) {
        if (key == "Name") entry.name = value;
        if (key == "StartupWMClass" && !value.empty()) entry.startupWMClass = value;
        if (key == "Icon" && !value.empty()) entry.icon = value;
    });
    if (entry.name.empty()) entry.name = id;
    return entry;
}

std::string baseId(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    constexpr std::string_view suffix = ".desktop";
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    return name;
}

} // namespace

DesktopEntryResolver::DesktopEntryResolver(std::vector<std::filesystem::path> applicationFolders,
                                           EnvironmentReader environment)
    : environment_(std::move(environment)) {
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it.depth() > 4) it.disable_recursion_pending();
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // Entries in subfolders have ids joined with "-" (kde/x.desktop is kde-x).
            auto relative = std::filesystem::relative(file, folder, error).string();
            if (error) continue;
            std::replace(relative.begin(), relative.end(), '/', '-');
            const auto id = baseId(relative);
            if (id.empty() || !seen.insert(id).second) continue;
            if (auto text = readSmallRegularFile(file, maxDesktopFileBytes)) {
                if (auto entry = parseEntry(id, *text)) entries_.push_back(std::move(*entry));
            }
        }
    }
}

DesktopEntryResolver DesktopEntryResolver::forThisSession() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) {
        folders.emplace_back(std::filesystem::path(dataHome) / "applications");
    } else if (home && *home) {
        folders.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::istringstream parts(dirs);
    std::string part;
    while (std::getline(parts, part, ':')) {
        if (!part.empty()) folders.emplace_back(std::filesystem::path(part) / "applications");
    }
    return DesktopEntryResolver(std::move(folders), processEnvironment);
}

std::map<std::string, std::string> DesktopEntryResolver::processEnvironment(int pid) {
    std::map<std::string, std::string> environment;
    if (pid <= 0) return environment;
    auto text = readSmallRegularFile("/proc/" + std::to_string(pid) + "/environ", maxEnvironmentBytes);
    if (!text) return environment;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view item(text->data() + start, end - start);
        if (const auto equals = item.find('='); equals != std::string_view::npos) {
            environment.emplace(std::string(item.substr(0, equals)), std::string(item.substr(equals + 1)));
        }
        start = end + 1;
    }
    return environment;
}

const DesktopEntryResolver::Entry* DesktopEntryResolver::entryWithId(std::string_view id, bool ignoringCase) const {
    for (const auto& entry : entries_) {
        if (ignoringCase ? Text::caseInsensitiveCompare(entry.id, id) == 0 : entry.id == id) return &entry;
    }
    return nullptr;
}

ActiveApplication DesktopEntryResolver::resolve(std::optional<int> pid, std::string_view wmInstance,
                                                std::string_view wmClass) const {
    auto resolved = [&pid](const std::string& id, std::optional<std::string> name) {
        return ActiveApplication{std::move(name), id, pid};
    };
    if (pid && environment_) {
        const auto environment = environment_(*pid);
        const auto launched = environment.find("GIO_LAUNCHED_DESKTOP_FILE");
        const auto launchedPid = environment.find("GIO_LAUNCHED_DESKTOP_FILE_PID");
        if (launched != environment.end() && launchedPid != environment.end() &&
            launchedPid->second == std::to_string(*pid)) {
            const auto id = baseId(launched->second);
            if (!id.empty()) {
                const auto* entry = entryWithId(id, false);
                return resolved(id, entry ? std::optional(entry->name) : std::nullopt);
            }
        }
        if (const auto flatpak = environment.find("FLATPAK_ID"); flatpak != environment.end() && !flatpak->second.empty()) {
            const auto* entry = entryWithId(flatpak->second, false);
            return resolved(flatpak->second, entry ? std::optional(entry->name) : std::nullopt);
        }
    }
    for (const auto& entry : entries_) {
        if (entry.startupWMClass && !wmClass.empty() && *entry.startupWMClass == wmClass) return resolved(entry.id, entry.name);
    }
    for (const auto& entry : entries_) {
        if (entry.startupWMClass && !wmInstance.empty() && *entry.startupWMClass == wmInstance) {
            return resolved(entry.id, entry.name);
        }
    }
    for (auto candidate : {wmClass, wmInstance}) {
        if (candidate.empty()) continue;
        if (const auto* entry = entryWithId(candidate, true)) return resolved(entry->id, entry->name);
    }
    const std::string_view fallback = !wmClass.empty() ? wmClass : wmInstance;
    if (fallback.empty()) return ActiveApplication{std::nullopt, std::nullopt, pid};
    return ActiveApplication{std::string(fallback), Text::lowercased(fallback), pid};
}

} // namespace velmora
