/*
 * Turns a clip's text into a file path and the path into a PNG picture, rendering only when the
 * cache has none. The lookup for drawing code and the rendering task resolve the text and build
 * the key in the same way, so a picture inserted by the task is found by the lookup. The task
 * moves to the concurrent executor before it touches the file system, while the lookup runs its
 * stat call on the caller's thread.
 */
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"

#include "app/crypto/thumbnails/FileThumbnailPolicy.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <sys/stat.h>

#include <cmath>

namespace velmora {

namespace fs = std::filesystem;

FileThumbnailProvider::FileThumbnailProvider(ThumbnailRenderer& renderer, Executor& concurrent, fs::path homeFolder)
    : renderer_(renderer), concurrent_(concurrent), homeFolder_(std::move(homeFolder)) {}

std::optional<fs::path> FileThumbnailProvider::resolve(const std::string& content) const {
    std::string path = Text::trimmingSpacesAndNewlines(content);
    if (path.empty() || (path.front() != '/' && path.front() != '~')) return std::nullopt;
    if (path.front() == '~') {
        if (path.size() > 1 && path[1] != '/') return std::nullopt; // "~user" is not ours to expand
        // With the home folder /home/u, "~/a.png" becomes "/home/u/a.png", and "~" alone becomes
        // the folder itself.
        path = homeFolder_.string() + path.substr(1);
    }
    // Trimming leaves inner line breaks in place, and a NUL would make stat see a shorter path
    // than the string holds.
    if (path.find_first_of("\n\r") != std::string::npos || path.find('\0') != std::string::npos) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Normalizing lets spellings such as "/a/./b.png" and "/a//b.png" share one cache entry.
    return fs::path(path).lexically_normal();
}

std::optional<FileThumbnail> FileThumbnailProvider::cached(const std::string& content, double width, double height,
                                                           double scale) {
    const auto file = resolve(content);
    if (!file) return std::nullopt;
    return cache_.get(FileThumbnailPolicy::cacheKey(file->string(), width, height, scale));
}

Task<std::optional<FileThumbnail>> FileThumbnailProvider::thumbnail(std::string content, double width, double height,
                                                                    double scale) {
    co_await resumeOn(concurrent_);
    const auto file = resolve(content);
    // The negated comparisons refuse NaN as well as zero and negative sizes. An infinite size
    // passes here and makes cacheKey throw out of the task.
    if (!file || !(width > 0) || !(height > 0) || !(scale > 0)) co_return std::nullopt;
    const std::string key = FileThumbnailPolicy::cacheKey(file->string(), width, height, scale);
    if (auto hit = cache_.get(key)) co_return hit;

    struct stat st {};
    // resolve accepts anything that exists, folders included, so the file type and size are
    // checked here before rendering.
    if (::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxFileBytes) {
        co_return std::nullopt;
    }
    // Rounded up to whole pixels: 33 points at scale 1.5 are 49.5, which asks for 50.
    const int pixelWidth = static_cast<int>(std::ceil(width * scale));
    const int pixelHeight = static_cast<int>(std::ceil(height * scale));
    auto png = renderer_.renderPNG(*file, pixelWidth, pixelHeight);
    if (!png) co_return std::nullopt;
    FileThumbnail rendered{std::move(*png), width, height};
    // A 64 x 64 point picture costs 16,384 units whatever its scale.
    const auto cost = static_cast<std::size_t>(width * height * 4);
    cache_.insert(key, rendered, cost);
    co_return rendered;
}

} // namespace velmora
