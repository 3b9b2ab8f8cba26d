#pragma once

#include "app/crypto/thumbnails/FileThumbnail.hpp"
#include "app/crypto/thumbnails/ThumbnailRenderer.hpp"
#include "platform/foundation/LruCache.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// Thumbnails of files named by a clip's text, with a memory cache of rendered
// pictures (200 pictures, 16,000,000 cost units; the cost of one is width x
// height x 4 of its size in points). Only a regular file of at most
// maxFileBytes is rendered, never a folder, FIFO or device, and rendering
// runs on the concurrent executor, never on the main thread.
class FileThumbnailProvider {
public:
    static constexpr std::size_t cacheCountLimit = 200;
    static constexpr std::size_t cacheCostLimit = 16'000'000;
    static constexpr std::uint64_t maxFileBytes = 256ULL * 1024 * 1024;

    // `homeFolder` is what a leading "~" stands for.
    FileThumbnailProvider(ThumbnailRenderer& renderer, Executor& concurrent, std::filesystem::path homeFolder);

    // The cached thumbnail, else a freshly rendered one (then cached).
    Task<std::optional<FileThumbnail>> thumbnail(std::string content, double width, double height, double scale);
    // The memory cache only; never renders. For drawing code.
    std::optional<FileThumbnail> cached(const std::string& content, double width, double height, double scale);

    // The file a clip's text names: trimmed, starting with "/" or "~", one
    // line, and existing; nullopt otherwise.
    std::optional<std::filesystem::path> resolve(const std::string& content) const;

private:
    ThumbnailRenderer& renderer_;
    Executor& concurrent_;
    std::filesystem::path homeFolder_;
    LruCache<std::string, FileThumbnail> cache_{cacheCountLimit, cacheCostLimit};
};

} // namespace velmora
