#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/LruCache.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// The limits and sizes of the pictures a popup row shows.
namespace RowThumbnailLimits {
// An image clip's thumbnail: largest side in pixels (four times the 28-point tile).
inline constexpr int thumbnailMaxPixelSide = 112;
inline constexpr std::size_t thumbnailCountLimit = 100;
inline constexpr std::size_t thumbnailCostLimit = 20'000'000;
// A copied file's thumbnail: a 28-point tile at twice the scale.
inline constexpr double fileThumbnailPoints = 28;
inline constexpr double fileThumbnailScale = 2;
inline constexpr std::size_t fileThumbnailCountLimit = 200;
inline constexpr std::size_t fileThumbnailCostLimit = 16'000'000;
// The picture of an image clip's hover preview: longer side in pixels.
inline constexpr int hoverPreviewMaxPixelSide = 600;
inline constexpr std::size_t hoverPreviewCountLimit = 12;
inline constexpr std::size_t hoverPreviewCostLimit = 40'000'000;
// How many loads of a picture from its payload (a thumbnail or a hover preview) run at once:
// each reads, opens and decodes a whole picture, which for a large photo is hundreds of
// megabytes, so a history of many of them is loaded one picture after the other.
inline constexpr std::size_t pictureLoadsAtOnce = 1;
} // namespace RowThumbnailLimits

// The name of the first file a payload carries: the last path component of
// its first file URL, percent-decoded. None without file URLs.
std::optional<std::string> rowThumbnailResolvedFileName(const ClipboardData& data);

// The decoded-image caches of the popup's rows, keyed by clip id (thumbnails,
// hover previews) or by file path (file thumbnails). Thread-safe.
template <typename Image>
struct RowImageCaches {
    struct HoverEntry {
        Image image;
        std::optional<PopupImageCacheTrimmer::PixelDimensions> pixelSize;
    };
    LruCache<std::string, Image> thumbnails{RowThumbnailLimits::thumbnailCountLimit,
                                            RowThumbnailLimits::thumbnailCostLimit};
    LruCache<std::string, Image> fileThumbnails{RowThumbnailLimits::fileThumbnailCountLimit,
                                                RowThumbnailLimits::fileThumbnailCostLimit};
    LruCache<std::string, HoverEntry> hoverPreviews{RowThumbnailLimits::hoverPreviewCountLimit,
                                                    RowThumbnailLimits::hoverPreviewCostLimit};

    void removeAll() {
        thumbnails.removeAll();
        fileThumbnails.removeAll();
        hoverPreviews.removeAll();
    }
};

// The loads that fill a popup row's pictures, over seams: the payload read,
// a bounded decoder that works off the main executor, the file thumbnails'
// cache, store and renderer. All members are called on the main executor,
// and every load resumes there before it touches state or caches.
//
// One load per clip and kind at a time; cancel() drops what a clip's loads
// would still deliver. Loads of a picture from its payload take turns: at most
// RowThumbnailLimits::pictureLoadsAtOnce read and decode at once, the others
// wait in order (a hover preview, which the user is looking for, ahead of the
// thumbnails); a load cancelled while it waits never reads. A seam left empty makes its load report nothing (said
// once in the log).
template <typename Image>
class RowImageLoads {
public:
    struct Decoded {
        Image image;
        // The picture's size in pixels as its header declares it, orientation applied.
        std::optional<PopupImageCacheTrimmer::PixelDimensions> pixelSize;
    };
    struct Seams {
        // The clip's payload; throws with a message for the user when it cannot be read.
        std::function<Task<ClipboardData>(std::string itemID)> readPayload;
        // Decodes outside bytes to a picture whose larger side is at most
        // `maxPixelSide`, off the main executor and within a memory bound;
        // none when the bytes do not decode. May give up once cancelled.
        std::function<Task<std::optional<Decoded>>(Bytes bytes, int maxPixelSide, CancellationToken cancelled)> decode;
        // A file's thumbnail (PNG bytes) from the memory cache of rendered thumbnails.
        std::function<std::optional<Bytes>(const std::string& path)> cachedFileThumbnail;
        // The thumbnail stored with the clip (PNG bytes).
        std::function<Task<std::optional<Bytes>>(std::string itemID)> storedFileThumbnail;
        // A freshly rendered thumbnail of the file (PNG bytes); regular files only.
        std::function<Task<std::optional<Bytes>>(std::string path)> renderFileThumbnail;
        // A picture's cache cost (PopupImageCacheTrimmer::cost of it).
        std::function<std::int64_t(const Image&)> cost;
    };
    using HoverDone = std::function<void(Image image, std::optional<PopupImageCacheTrimmer::PixelDimensions> pixelSize)>;

    RowImageLoads(Executor& main, Seams seams, std::shared_ptr<RowImageCaches<Image>> caches)
        : shared_(std::make_shared<Shared>(main, std::move(seams), std::move(caches))) {}
    ~RowImageLoads() {
        for (auto& [id, item] : shared_->items) item.cancelAll();
    }
    RowImageLoads(const RowImageLoads&) = delete;
    RowImageLoads& operator=(const RowImageLoads&) = delete;

    // Called on the main executor when a load of the clip has changed what its row shows.
    void setOnChange(std::function<void(const std::string& itemID)> onChange) { shared_->onChange = std::move(onChange); }

    RowImageCaches<Image>& caches() { return *shared_->caches; }

    // The clip's thumbnail, when one is cached.
    std::optional<Image> thumbnail(const std::string& itemID) const { return shared_->caches->thumbnails.get(itemID); }
    std::optional<Image> fileThumbnail(const std::string& path) const {
        return shared_->caches->fileThumbnails.get(path);
    }

    // The row's picture state (the thumbnail fields only).
    PopupItemRowState state(const std::string& itemID) const {
        PopupItemRowState state;
        state.hasThumbnail = shared_->caches->thumbnails.contains(itemID);
        if (auto found = shared_->items.find(itemID); found != shared_->items.end()) {
            const auto& item = found->second;
            state.isLoadingThumbnail = item.thumbnailLoad != nullptr;
            state.thumbnailLoadError = item.thumbnailLoadError;
            state.resolvedFileName = item.resolvedFileName;
            state.hasFileThumbnail = item.filePath && shared_->caches->fileThumbnails.contains(*item.filePath);
        }
        return state;
    }

    // Loads an image clip's thumbnail: nothing while it is cached or loading.
    void loadThumbnail(const std::string& itemID) {
        auto& shared = *shared_;
        if (shared.caches->thumbnails.contains(itemID)) return;
        auto& item = shared.items[itemID];
        // A load that found nothing is not repeated until the row starts afresh (cancel).
        if (item.thumbnailLoad || item.thumbnailSettled) return;
        if (!shared.seams.readPayload || !shared.seams.decode) {
            shared.sayMissingOnce("image thumbnails", "No clipboard history or image decoder here: image clips show no thumbnail");
            return;
        }
        item.thumbnailLoad = std::make_shared<CancellationSource>();
        item.thumbnailLoadError.reset();
        auto load = runThumbnailLoad(shared_, itemID, item.thumbnailLoad);
        shared.startInTurn(item.thumbnailLoad, std::move(load), Shared::Turn::last);
    }

    // Loads a file clip's thumbnail of `path`: the rendered thumbnails' memory
    // cache, else the thumbnail stored with the clip, else a fresh rendering.
    void loadFileThumbnail(const std::string& itemID, const std::string& path) {
        auto& shared = *shared_;
        auto& item = shared.items[itemID];
        if (item.filePath != path) {
            if (item.fileLoad) item.fileLoad->cancel();
            item.fileLoad.reset();
            item.fileSettled = false;
        }
        item.filePath = path;
        if (path.empty() || shared.caches->fileThumbnails.contains(path) || item.fileLoad || item.fileSettled) return;
        if (!shared.seams.decode || (!shared.seams.cachedFileThumbnail && !shared.seams.storedFileThumbnail &&
                                     !shared.seams.renderFileThumbnail)) {
            shared.sayMissingOnce("file thumbnails", "No file thumbnails here: file clips show their symbol");
            return;
        }
        item.fileLoad = std::make_shared<CancellationSource>();
        auto load = runFileThumbnailLoad(shared_, itemID, path, item.fileLoad);
        spawn(shared.main, std::move(load));
    }

    // Loads the picture of an image clip's hover preview and hands it to
    // `done` on the main executor (at once when cached): an empty picture and
    // no size when the clip has no readable image. A cancelled load never calls `done`.
    void loadHoverImage(const std::string& itemID, HoverDone done) {
        auto& shared = *shared_;
        if (auto hit = shared.caches->hoverPreviews.get(itemID)) {
            if (done) done(std::move(hit->image), hit->pixelSize);
            return;
        }
        if (!shared.seams.readPayload || !shared.seams.decode) {
            shared.sayMissingOnce("hover images", "No clipboard history or image decoder here: hover previews show no picture");
            return;
        }
        auto& item = shared.items[itemID];
        if (!item.hoverLoads) item.hoverLoads = std::make_shared<CancellationSource>();
        auto load = runHoverLoad(shared_, itemID, item.hoverLoads, std::move(done));
        shared.startInTurn(item.hoverLoads, std::move(load), Shared::Turn::first);
    }

    // Drops everything the clip's loads would still deliver, and its row's
    // load state; cached pictures stay.
    void cancel(const std::string& itemID) {
        auto found = shared_->items.find(itemID);
        if (found == shared_->items.end()) return;
        found->second.cancelAll();
        shared_->items.erase(found);
    }

private:
    using Source = std::shared_ptr<CancellationSource>;

    struct ItemLoads {
        Source thumbnailLoad; // set while the image thumbnail loads
        // The last load ended without a picture (failed read, no image, undecodable).
        bool thumbnailSettled = false;
        std::optional<std::string> thumbnailLoadError;
        std::optional<std::string> resolvedFileName;
        std::optional<std::string> filePath;
        Source fileLoad;
        bool fileSettled = false;
        Source hoverLoads;

        void cancelAll() {
            for (const Source* source : {&thumbnailLoad, &fileLoad, &hoverLoads}) {
                if (*source) (*source)->cancel();
            }
        }
    };

    struct Shared {
        Shared(Executor& mainExecutor, Seams givenSeams, std::shared_ptr<RowImageCaches<Image>> givenCaches)
            : main(mainExecutor), seams(std::move(givenSeams)), caches(std::move(givenCaches)) {
            if (!caches) caches = std::make_shared<RowImageCaches<Image>>();
        }
        void changed(const std::string& itemID) const {
            if (onChange) onChange(itemID);
        }
        void sayMissingOnce(const char* what, const char* message) {
            if (saidMissing.insert(what).second) logger.notice(message);
        }
        // The clip's load state while `load` is still its current load.
        ItemLoads* current(const std::string& itemID, const Source& load, Source ItemLoads::*slot) {
            auto found = items.find(itemID);
            if (found == items.end() || found->second.*slot != load || load->isCancelled()) return nullptr;
            return &found->second;
        }
        std::size_t cacheCost(const Image& image) const {
            const std::int64_t value = seams.cost ? seams.cost(image) : 1;
            return static_cast<std::size_t>(std::max<std::int64_t>(1, value));
        }

        enum class Turn { first, last };
        // Starts a load of a picture from its payload now when a turn is free, else when one
        // frees; a load whose source is cancelled by then is dropped unstarted.
        void startInTurn(Source source, Task<void> load, Turn turn) {
            WaitingLoad waiting{std::move(source), std::move(load)};
            if (turn == Turn::first) {
                waitingLoads.push_front(std::move(waiting));
            } else {
                waitingLoads.push_back(std::move(waiting));
            }
            startWaitingLoads();
        }
        void startWaitingLoads() {
            while (runningLoads < RowThumbnailLimits::pictureLoadsAtOnce && !waitingLoads.empty()) {
                WaitingLoad next = std::move(waitingLoads.front());
                waitingLoads.pop_front();
                if (next.source->isCancelled()) continue;
                ++runningLoads;
                spawn(main, std::move(next.load));
            }
        }
        // A load that took a turn has ended: the next waiting one starts.
        void endTurn() {
            if (runningLoads > 0) --runningLoads;
            startWaitingLoads();
        }

        Executor& main;
        Seams seams;
        std::shared_ptr<RowImageCaches<Image>> caches;
        std::map<std::string, ItemLoads> items;
        std::function<void(const std::string&)> onChange;
        std::set<std::string> saidMissing;
        struct WaitingLoad {
            Source source;
            Task<void> load;
        };
        std::deque<WaitingLoad> waitingLoads;
        std::size_t runningLoads = 0;
        Logger logger{"PopupRowImageLoader"};
    };

    // Held in the frame of a load that took a turn: its end, however it comes (a finish, a
    // cancel, a chain dropped by an executor), gives the turn back on the main executor in a
    // later turn of it, so the next load never starts inside the frame that is ending.
    class HeldTurn {
    public:
        explicit HeldTurn(const std::weak_ptr<Shared>& weak) : shared_(weak) {
            if (auto shared = weak.lock()) main_ = shared->main.ref();
        }
        HeldTurn(const HeldTurn&) = delete;
        HeldTurn& operator=(const HeldTurn&) = delete;
        ~HeldTurn() {
            if (!main_) return;
            main_.post([shared = shared_] {
                if (auto held = shared.lock()) held->endTurn();
            });
        }

    private:
        std::weak_ptr<Shared> shared_;
        ExecutorRef main_;
    };

    static Task<void> runThumbnailLoad(std::weak_ptr<Shared> weak, std::string itemID, Source load) {
        const HeldTurn turn(weak);
        std::optional<ClipboardData> data;
        std::optional<std::string> failure;
        const auto signpost = Signposts::begin(Signposts::thumbnail(), "thumbnail.load");
        {
            auto shared = weak.lock();
            if (!shared) {
                Signposts::end(Signposts::thumbnail(), "thumbnail.load", signpost);
                co_return;
            }
            try {
                auto read = shared->seams.readPayload(itemID);
                shared.reset();
                data = co_await std::move(read);
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        Signposts::end(Signposts::thumbnail(), "thumbnail.load", signpost);
        auto shared = weak.lock();
        if (!shared) co_return;
        ItemLoads* item = shared->current(itemID, load, &ItemLoads::thumbnailLoad);
        if (!item) co_return; // cancelled: its state went with it
        if (failure || !data) {
            item->thumbnailLoadError = failure.value_or("The clip could not be read.");
            item->thumbnailLoad.reset();
            item->thumbnailSettled = true;
            shared->changed(itemID);
            co_return;
        }
        if (!item->resolvedFileName) item->resolvedFileName = rowThumbnailResolvedFileName(*data);
        if (data->image && !data->image->empty()) {
            Bytes bytes = std::move(*data->image);
            data.reset();
            auto decoding = shared->seams.decode(std::move(bytes), RowThumbnailLimits::thumbnailMaxPixelSide,
                                                 load->token());
            shared.reset();
            std::optional<Decoded> decoded;
            try {
                decoded = co_await std::move(decoding);
            } catch (const std::exception&) {
                decoded.reset();
            }
            shared = weak.lock();
            if (!shared) co_return;
            item = shared->current(itemID, load, &ItemLoads::thumbnailLoad);
            if (!item) co_return;
            if (decoded) shared->caches->thumbnails.insert(itemID, decoded->image, shared->cacheCost(decoded->image));
        }
        item->thumbnailLoad.reset();
        item->thumbnailSettled = !shared->caches->thumbnails.contains(itemID);
        shared->changed(itemID);
    }

    static Task<void> runFileThumbnailLoad(std::weak_ptr<Shared> weak, std::string itemID, std::string path,
                                           Source load) {
        std::optional<Bytes> png;
        {
            auto shared = weak.lock();
            if (!shared) co_return;
            if (shared->seams.cachedFileThumbnail) png = shared->seams.cachedFileThumbnail(path);
        }
        // Each step may find nothing or fail: the next one is tried.
        for (int step = 0; step < 2 && !png; ++step) {
            auto shared = weak.lock();
            if (!shared || !shared->current(itemID, load, &ItemLoads::fileLoad)) co_return;
            std::optional<Task<std::optional<Bytes>>> next;
            if (step == 0 && shared->seams.storedFileThumbnail) next.emplace(shared->seams.storedFileThumbnail(itemID));
            if (step == 1 && shared->seams.renderFileThumbnail) next.emplace(shared->seams.renderFileThumbnail(path));
            shared.reset();
            if (!next) continue;
            try {
                png = co_await std::move(*next);
            } catch (const std::exception&) {
                png.reset();
            }
        }
        std::optional<Decoded> decoded;
        if (png) {
            auto shared = weak.lock();
            if (!shared || !shared->current(itemID, load, &ItemLoads::fileLoad)) co_return;
            const int side = static_cast<int>(RowThumbnailLimits::fileThumbnailPoints * RowThumbnailLimits::fileThumbnailScale);
            auto decoding = shared->seams.decode(std::move(*png), side, load->token());
            shared.reset();
            try {
                decoded = co_await std::move(decoding);
            } catch (const std::exception&) {
                decoded.reset();
            }
        }
        auto shared = weak.lock();
        if (!shared) co_return;
        ItemLoads* item = shared->current(itemID, load, &ItemLoads::fileLoad);
        if (!item) co_return;
        item->fileLoad.reset();
        // Nothing found leaves the row with its file symbol.
        if (!decoded) {
            item->fileSettled = true;
            co_return;
        }
        shared->caches->fileThumbnails.insert(path, decoded->image, shared->cacheCost(decoded->image));
        shared->changed(itemID);
    }

    static Task<void> runHoverLoad(std::weak_ptr<Shared> weak, std::string itemID, Source loads, HoverDone done) {
        const HeldTurn turn(weak);
        std::optional<ClipboardData> data;
        {
            auto shared = weak.lock();
            if (!shared) co_return;
            try {
                auto read = shared->seams.readPayload(itemID);
                shared.reset();
                data = co_await std::move(read);
            } catch (const std::exception&) {
                data.reset();
            }
        }
        std::optional<Decoded> decoded;
        if (data && data->image && !data->image->empty()) {
            auto shared = weak.lock();
            if (!shared || loads->isCancelled()) co_return;
            Bytes bytes = std::move(*data->image);
            data.reset();
            auto decoding = shared->seams.decode(std::move(bytes), RowThumbnailLimits::hoverPreviewMaxPixelSide,
                                                 loads->token());
            shared.reset();
            try {
                decoded = co_await std::move(decoding);
            } catch (const std::exception&) {
                decoded.reset();
            }
        }
        auto shared = weak.lock();
        if (!shared || loads->isCancelled()) co_return;
        if (!decoded) {
            if (done) done(Image(), std::nullopt);
            co_return;
        }
        shared->caches->hoverPreviews.insert(itemID, typename RowImageCaches<Image>::HoverEntry{decoded->image, decoded->pixelSize},
                                             shared->cacheCost(decoded->image));
        if (done) done(std::move(decoded->image), decoded->pixelSize);
    }

    std::shared_ptr<Shared> shared_;
};

} // namespace velmora
