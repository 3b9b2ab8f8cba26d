#pragma once

#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The typed view of a clip's content in the detail pane: code, link, image,
// colour, file or JSON, and plain text.
//
// The pane presents it again at every render: the widgets of the kind shown
// are kept and only what changed is applied. A clip with another id starts
// from no picture, not loading and no file thumbnail; a picture, thumbnail
// or prepared text that arrives for a clip no longer shown is dropped.
//
// Pictures are read through the popup's clip list and decoded on the
// background executor, at most 640 pixels on their longer side, into one
// process-wide cache (50 pictures, 40,000,000 cost units). A file clip's
// targets are refreshed (the panel's `onLoadFileTargets`) once each time
// another file clip is shown. A large JSON text shows as typed while its
// pretty form is made on the background executor.
class DetailTypedContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int detailImageMaxPixelSide = 640;
    // Encoded picture bytes above this are not decoded.
    static constexpr std::size_t detailImageMaxBytes = 128ULL * 1024 * 1024;
    static constexpr std::size_t detailImageCountLimit = 50;
    static constexpr std::size_t detailImageCostLimit = 40'000'000;
    // JSON texts above this are pretty-printed away from the UI thread.
    static constexpr std::size_t jsonPrettyPrintInlineLimit = 256 * 1024;

    explicit DetailTypedContentView(DetailPaneServices services, QWidget* parent = nullptr);
    ~DetailTypedContentView() override;

    // Shows the panel's clip; `content` is its text trimmed of white space and newlines.
    void present(const DetailPreviewPanel& panel, const std::string& content);
    // The same with the kind already decided: the typed view of `kind`.
    void presentAs(DetailPreviewPanel::ContentKind kind, const DetailPreviewPanel& panel, const std::string& content);

    // What is shown now.
    std::optional<DetailPreviewPanel::ContentKind> shownKind() const;
    bool isLoadingDetailImage() const;
    bool hasDetailImage() const;
    bool hasFileThumbnail() const;
    // The JSON view's text: the pretty form once made, the text as typed before.
    std::string shownJSONText() const;

    // Empties the shared cache of decoded pictures; registered with the popup's purge.
    static void emptyDetailImageCache();
    static bool detailImageCacheHolds(const std::string& itemID);

private:
    struct Impl;
    DetailPaneServices services_;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
