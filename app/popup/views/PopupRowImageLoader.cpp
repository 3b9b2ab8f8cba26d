/*
 * Supplies the popup rows' pictures by connecting the given services to a generic load engine,
 * RowImageLoads, and reading its results from shared caches. The constructor turns the services
 * into a set of functions, the seams, and builds the engine only when there is a main executor.
 * Load and cancel calls go to the engine, whose change callback is passed on as the imagesChanged
 * signal; the thumbnail getters read the caches directly. Without an engine, load and cancel calls
 * do nothing, while the getters still work and return null images for what is not cached.
 */
#include "app/popup/views/PopupRowImageLoader.hpp"

#include "app/crypto/storage/ClipPayloadFileReader.hpp"
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/list/RowThumbnailLoading.hpp"
#include "app/popup/views/QtRowThumbnailDecoder.hpp"
#include "app/popup/views/SourceAppIconCache.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

using QtRowImageLoads = RowImageLoads<QImage>;

// The bytes and the token are taken by value because the coroutine outlives the call that starts
// it. The executor is held by reference and must live until the task ends.
Task<std::optional<QtRowImageLoads::Decoded>> decodeRowImageOffMain(Executor& background, Bytes bytes, int maxPixelSide,
                                                                   CancellationToken cancelled) {
    co_await resumeOn(background);
    // Checked after the switch to the background, so a load cancelled while it waited in the queue
    // costs no decoding.
    if (cancelled.isCancelled()) co_return std::nullopt;
    auto decoded = QtRowThumbnailDecoder::decode(bytes, maxPixelSide);
    // The encoded picture goes as soon as it is decoded, not when this frame ends.
    Bytes().swap(bytes);
    if (!decoded) co_return std::nullopt;
    // The pixel size is passed along separately because the image itself may have been scaled down
    // to maxPixelSide.
    co_return QtRowImageLoads::Decoded{std::move(decoded->image),
                                       PopupImageCacheTrimmer::PixelDimensions{decoded->pixelSize.width(),
                                                                               decoded->pixelSize.height()}};
}

// Yields the rendering as PNG bytes, not as an image, or nothing when the provider has none. The
// size and scale must match those of the cached lookup in rowImageSeams, so that both ask for the
// same rendering.
Task<std::optional<Bytes>> renderRowFileThumbnail(FileThumbnailProvider& provider, std::string path) {
    auto rendering = provider.thumbnail(std::move(path), RowThumbnailLimits::fileThumbnailPoints,
                                        RowThumbnailLimits::fileThumbnailPoints, RowThumbnailLimits::fileThumbnailScale);
    auto rendered = co_await std::move(rendering);
    if (!rendered) co_return std::nullopt;
    co_return std::move(rendered->png);
}

// Sets a function only where its service exists; the others keep their default state. Each
// function captures the service pointer itself, not the `services` reference, which may be gone by
// the time it runs. The raw pointers must therefore outlive the loads, while the shared clip list
// is kept alive by its capture.
QtRowImageLoads::Seams rowImageSeams(const PopupRowImageLoader::Services& services) {
    QtRowImageLoads::Seams seams;
    // The payload files win when both sources are given; the clip list is only the fallback.
    if (services.payloadFiles != nullptr) {
        seams.readPayload = [files = services.payloadFiles](std::string itemID) { return files->read(std::move(itemID)); };
    } else if (services.clips != nullptr) {
        seams.readPayload = [clips = services.clips](std::string itemID) {
            return clips->retrieveClipboardData(std::move(itemID));
        };
    }
    if (services.background != nullptr) {
        seams.decode = [background = services.background](Bytes bytes, int side, CancellationToken cancelled) {
            return decodeRowImageOffMain(*background, std::move(bytes), side, std::move(cancelled));
        };
    }
    if (services.fileThumbnails != nullptr) {
        // Asks just for what the provider already holds, and so returns directly instead of
        // through a task.
        seams.cachedFileThumbnail = [provider = services.fileThumbnails](const std::string& path) -> std::optional<Bytes> {
            auto cached = provider->cached(path, RowThumbnailLimits::fileThumbnailPoints,
                                           RowThumbnailLimits::fileThumbnailPoints, RowThumbnailLimits::fileThumbnailScale);
            if (!cached) return std::nullopt;
            return std::move(cached->png);
        };
        seams.renderFileThumbnail = [provider = services.fileThumbnails](std::string path) {
            return renderRowFileThumbnail(*provider, std::move(path));
        };
    }
    if (services.storedThumbnails != nullptr) {
        seams.storedFileThumbnail = [store = services.storedThumbnails](std::string itemID) {
            return store->load(std::move(itemID));
        };
    }
    seams.cost = [](const QImage& image) { return PopupRowImageLoader::cost(image); };
    return seams;
}

} // namespace

struct PopupRowImageLoader::Impl {
    Services services;
    // Shared with the load engine, and watched by the trimmer's callback through a weak pointer.
    // Members are destroyed in reverse order, so the engine goes before this reference to the
    // caches.
    std::shared_ptr<RowImageCaches<QImage>> caches = std::make_shared<RowImageCaches<QImage>>();
    std::unique_ptr<QtRowImageLoads> loads;
    std::unique_ptr<SourceAppIconCache> icons;
};

// Passing null for the icons makes the other constructor create the cache for this session.
PopupRowImageLoader::PopupRowImageLoader(Services services, QObject* parent)
    : PopupRowImageLoader(services, nullptr, parent) {}

PopupRowImageLoader::PopupRowImageLoader(Services services, std::unique_ptr<SourceAppIconCache> icons, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    const Logger logger("PopupRowImageLoader");
    impl_->services = services;
    impl_->icons = icons ? std::move(icons) : std::make_unique<SourceAppIconCache>(SourceAppIconCache::forThisSession());
    if (services.main != nullptr) {
        impl_->loads = std::make_unique<QtRowImageLoads>(*services.main, rowImageSeams(services), impl_->caches);
        // The engine reports a clip by its standard string ID; the signal carries it as a QString.
        impl_->loads->setOnChange([this](const std::string& itemID) { emit imagesChanged(QString::fromStdString(itemID)); });
    } else {
        logger.error("No main executor was given: popup rows load no pictures");
    }
    if (services.trimmer != nullptr) {
        // The trimmer may outlive this loader. The weak pointer then fails to lock and the
        // callback does nothing, and it does not keep the pictures in memory either.
        services.trimmer->addCache([weak = std::weak_ptr<RowImageCaches<QImage>>(impl_->caches)] {
            if (auto caches = weak.lock()) caches->removeAll();
        });
    } else {
        logger.notice("No image cache trimmer was given: the popup's pictures stay cached while it is hidden");
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
PopupRowImageLoader::~PopupRowImageLoader() = default;

QImage PopupRowImageLoader::thumbnail(const std::string& itemID) const {
    // A miss becomes a null image, so callers test isNull() rather than an optional.
    return impl_->caches->thumbnails.get(itemID).value_or(QImage());
}

void PopupRowImageLoader::loadThumbnail(const std::string& itemID) {
    if (impl_->loads) impl_->loads->loadThumbnail(itemID);
}

void PopupRowImageLoader::loadFileThumbnail(const std::string& itemID, const std::string& path) {
    if (impl_->loads) impl_->loads->loadFileThumbnail(itemID, path);
}

QImage PopupRowImageLoader::fileThumbnail(const std::string& path) const {
    return impl_->caches->fileThumbnails.get(path).value_or(QImage());
}

void PopupRowImageLoader::cancel(const std::string& itemID) {
    if (impl_->loads) impl_->loads->cancel(itemID);
}

PopupItemRowState PopupRowImageLoader::imageState(const std::string& itemID) const {
    // The engine knows the full state of a row. Without it only the presence of a cached thumbnail
    // can be told, and the other fields keep their defaults.
    if (impl_->loads) return impl_->loads->state(itemID);
    PopupItemRowState state;
    state.hasThumbnail = impl_->caches->thumbnails.contains(itemID);
    return state;
}

QIcon PopupRowImageLoader::sourceAppIcon(const std::string& appIdentity) const {
    return impl_->icons->icon(appIdentity);
}

void PopupRowImageLoader::loadHoverImage(const std::string& itemID,
                                         std::function<void(QImage image, std::optional<QSize> pixelSize)> done) {
    // Without an engine `done` is never called, so a caller must not depend on an answer.
    if (!impl_->loads) return;
    impl_->loads->loadHoverImage(
        itemID, [done = std::move(done)](QImage image, std::optional<PopupImageCacheTrimmer::PixelDimensions> size) {
            if (!done) return;
            std::optional<QSize> pixelSize;
            if (size) pixelSize = QSize(static_cast<int>(size->width), static_cast<int>(size->height));
            done(std::move(image), pixelSize);
        });
}

// Passes on both the real pixels and the logical size. An image of 200 × 100 pixels at a device
// pixel ratio of 2 gives one representation of 200 × 100 and a logical size of 100 × 50. A null
// image gives no representation and a size of 0 × 0.
std::int64_t PopupRowImageLoader::cost(const QImage& image) {
    std::vector<PopupImageCacheTrimmer::PixelDimensions> representations;
    if (!image.isNull()) representations.push_back({image.width(), image.height()});
    // Guards the divisions below against a ratio of zero.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return PopupImageCacheTrimmer::cost(representations, image.width() / ratio, image.height() / ratio);
}

} // namespace velmora
