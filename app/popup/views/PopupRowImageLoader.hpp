#pragma once

#include "app/popup/list/PopupItemRowInputs.hpp"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipPayloadFileReader;
class PopupClipList;
class Executor;
class FileThumbnailProvider;
class FileThumbnailStore;
class PopupImageCacheTrimmer;
class SourceAppIconCache;

// The pictures of the popup's rows: image clips' thumbnails (at most 112
// pixels a side), copied files' thumbnails, the pictures of image hover
// previews (at most 600 pixels a side) and source applications' icons. Each
// kind is cached; the caches are emptied by the trimmer a while after the
// popup hides. Outside bytes are decoded only off the main thread, within a
// bound. Main thread only; imagesChanged tells when a load has finished.
class PopupRowImageLoader : public QObject {
    Q_OBJECT

public:
    // Any may be null: the loads that need it then report nothing (said once in the log).
    struct Services {
        // Where the clips' payloads are read: from their files, off the main thread, when
        // `payloadFiles` is given (a picture's payload, read once, stays out of the read cache),
        // else from the history.
        std::shared_ptr<PopupClipList> clips;
        const ClipPayloadFileReader* payloadFiles = nullptr;
        FileThumbnailProvider* fileThumbnails = nullptr;
        FileThumbnailStore* storedThumbnails = nullptr;
        Executor* main = nullptr;
        Executor* background = nullptr;
        // Empties the caches after the popup hides; none: they keep their
        // pictures, within their bounds, for the life of the loader.
        PopupImageCacheTrimmer* trimmer = nullptr;
    };

    explicit PopupRowImageLoader(Services services, QObject* parent = nullptr);
    // Icons come from `icons` rather than from this session's desktop entries.
    PopupRowImageLoader(Services services, std::unique_ptr<SourceAppIconCache> icons, QObject* parent = nullptr);
    ~PopupRowImageLoader() override;

    // The clip's thumbnail; a null image when none is cached.
    QImage thumbnail(const std::string& itemID) const;
    // Nothing while the thumbnail is cached or loading.
    void loadThumbnail(const std::string& itemID);
    void loadFileThumbnail(const std::string& itemID, const std::string& path);
    // The file's thumbnail; a null image when none is cached.
    QImage fileThumbnail(const std::string& path) const;
    // Drops what the clip's loads would still deliver.
    void cancel(const std::string& itemID);
    // The thumbnail fields of the row's state.
    PopupItemRowState imageState(const std::string& itemID) const;
    // The icon of the application with this identity; a null icon when none.
    QIcon sourceAppIcon(const std::string& appIdentity) const;
    // The image clip's picture at most 600 pixels a side and its full pixel
    // size, handed to `done` on the main thread (a null image and no size when
    // the clip has no readable image). A cancelled load never calls `done`.
    void loadHoverImage(const std::string& itemID, std::function<void(QImage image, std::optional<QSize> pixelSize)> done);

    // What an image costs a cache.
    static std::int64_t cost(const QImage& image);

signals:
    void imagesChanged(const QString& itemID);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
