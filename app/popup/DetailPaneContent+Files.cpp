#include "app/popup/DetailPaneContent.hpp"

#include "app/crypto/FileBookmark.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace velmora {

namespace {

// A file or folder (links followed) exists at `path`.
bool detailFileExists(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The lines of a text split at every line break: LF, CR, VT, FF, NEL, LS and PS.
std::vector<std::string_view> detailFileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    auto cut = [&](std::size_t breakLength) {
        lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            cut(1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(3);
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The existing path one line of a file clip's text names, if any.
std::optional<std::string> detailFileTargetOfLine(std::string_view line, const std::filesystem::path& home) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(line);
    if (trimmed.empty()) return std::nullopt;
    std::optional<std::string> path;
    if (trimmed.starts_with("file://")) {
        path = FileBookmark::localPath(trimmed);
    } else if (trimmed.front() == '/') {
        path = trimmed;
    } else if (trimmed.front() == '~') {
        // "~user" names another account's folder: not ours to expand.
        if (trimmed.size() > 1 && trimmed[1] != '/') return std::nullopt;
        if (home.empty()) return std::nullopt;
        path = home.string() + trimmed.substr(1);
    }
    if (!path || !detailFileExists(*path)) return std::nullopt;
    return path;
}

} // namespace

std::string DetailPaneContent::prettyPrintJSON(const std::string& text) {
    try {
        // Only an object or an array may stand at the top, as the platform's reader wants.
        const auto parsed = JSONReading::parseOrdered(text);
        if (!parsed.is_object() && !parsed.is_array()) return text;
        FoundationJSONWriter::Options options;
        options.prettyPrinted = true;
        return FoundationJSONWriter(options).write(parsed);
    } catch (const std::exception&) {
        return text;
    }
}

std::vector<std::string> DetailPaneContent::resolveFileTargets(const std::string& content,
                                                                const std::optional<ClipboardData>& clipboardData,
                                                                const std::filesystem::path& home) {
    std::vector<std::string> targets;
    if (clipboardData && clipboardData->fileURLs && !clipboardData->fileURLs->empty()) {
        // The payload's list decides alone; its entries are file URLs or paths as stored.
        for (const auto& entry : FileBookmark::resolveAll(*clipboardData->fileURLs, clipboardData->fileBookmarks)) {
            if (auto path = FileBookmark::localPath(entry)) targets.push_back(std::move(*path));
        }
        return targets;
    }
    for (const std::string_view line : detailFileLines(content)) {
        if (auto path = detailFileTargetOfLine(line, home)) targets.push_back(std::move(*path));
    }
    return targets;
}

} // namespace velmora
