#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class Logger;
struct PopupItemRowInputs;

// The builder of a hover card's details: (clip, isImage, isLink, file URLs,
// image pixel size); none means no card.
using PopupHoverMetadataBuilder = std::function<std::optional<HoverCardMetadata>(
    const VelmoraItem&, bool isImage, bool isLink, const std::vector<std::string>& fileURLs,
    std::optional<PopupSize> imagePixelSize)>;

// One row's hover preview. When the pointer rests on a row that is not
// blocked, the preview is prepared after a delay (700 ms, or 120 ms while a
// card is already up) and reported upward as a payload; when the hover ends,
// the row becomes blocked or leaves the list, none is reported. A payload is
// reported only when it differs from the last report, and none only after a
// payload. Main thread only.
class PopupRowHoverPreview {
public:
    using Callback = std::function<void(const std::optional<PopupHoverPreviewPayload>&)>;
    using Image = std::shared_ptr<const void>;

    static constexpr std::chrono::milliseconds hoverDelay{700};
    static constexpr std::chrono::milliseconds quickReshowDelay{120};
    static constexpr std::size_t linkTextLimit = 4096;
    // The most of a clip's text a clip card's payload carries, in characters.
    static constexpr std::size_t clipTextLimit = 5000;
    static constexpr const char* linkFetchSettingKey = "linkHoverPreviewFetchEnabled";

    enum class Kind { image, file, link, clip };

    // Where the row's previews come from. Each seam left empty makes its kind
    // of preview show nothing, said once in the log.
    struct Services {
        Executor* main = nullptr;
        // The downsampled preview of an image clip, delivered on main; a null
        // image when there is none.
        std::function<void(const std::string& itemID, std::function<void(Image, std::optional<PopupSize>)> done)>
            loadImage;
        // The file paths of a file clip's payload, delivered on main; empty
        // when the payload cannot be read.
        std::function<void(const std::string& itemID, std::function<void(std::vector<std::string>)> done)>
            readFileURLs;
        // Card details; empty: the rows' default details.
        PopupHoverMetadataBuilder metadataBuilder;
    };

    // What the preview needs of its row.
    struct Row {
        VelmoraItem item;
        PopupRowShape shape;
        bool isBlocked = false;
    };

    PopupRowHoverPreview(Services services, Callback onHoverPreviewChange);
    ~PopupRowHoverPreview();
    PopupRowHoverPreview(const PopupRowHoverPreview&) = delete;
    PopupRowHoverPreview& operator=(const PopupRowHoverPreview&) = delete;

    // A row is blocked while redacted, secret, hidden for screen sharing,
    // awaiting its secret scan or open for renaming.
    static bool isBlocked(const PopupItemRowInputs& inputs);
    static Kind kindFor(const VelmoraItem& item, const PopupRowShape& shape);
    // The card actions when no details builder is installed.
    static std::vector<HoverCardAction> defaultHoverActions(const VelmoraItem& item, bool isImage, bool isLink);
    static HoverCardMetadata defaultDetails(const VelmoraItem& item, bool isImage, bool isLink,
                                            const std::vector<std::string>& fileURLs,
                                            std::optional<PopupSize> imagePixelSize);

    // The row's present values. A change of the blocked state withdraws the
    // card at once (to blocked) or prepares it again while hovered (unblocked).
    void setRow(Row row);
    void setCallback(Callback onHoverPreviewChange) { callback_ = std::move(onHoverPreviewChange); }
    // The pointer entered or left the row; a frame given is the row's frame in
    // popup content coordinates. A repeated "entered" re-reports the card with
    // a new frame, or prepares again a preview cleared while the pointer stayed.
    void hoverChanged(bool hovering, std::optional<PopupHoverRowFrame> frame = std::nullopt);
    void frameChanged(PopupHoverRowFrame frame);
    // The link-preview setting changed: a hovered row prepares its card again.
    void settingChanged();
    // The row left the list.
    void disappear();

    bool isHovering() const { return hovering_; }
    bool isWaiting() const { return hasActiveTask_; }
    std::optional<PopupHoverPreviewPayload> payload() const;
    const std::optional<PopupHoverPreviewPayload>& lastReported() const { return lastEmitted_; }

    // A valid frame has a height and is not wholly above the popup's top edge.
    static bool isValidFrame(const PopupHoverRowFrame& frame) { return frame.height > 0 && frame.y + frame.height > 0; }

private:
    void updateHoverPreview(bool hovering);
    void start(Kind kind, std::chrono::milliseconds delay);
    void runImage(std::uint64_t generation);
    void runFile(std::uint64_t generation);
    void runLink();
    void runClip();
    void setContent(std::optional<PopupHoverPreviewPayload::Content> content);
    void clear();
    void cancelTask();
    void emitCurrent(bool forceNil);
    void emitPayload(const std::optional<PopupHoverPreviewPayload>& payload);
    std::optional<PopupHoverPreviewPayload> build(const std::optional<PopupHoverPreviewPayload::Content>& content) const;
    void noteMissing(const char* what) const;

    Services services_;
    Callback callback_;
    std::optional<Row> row_;
    bool hovering_ = false;
    bool blocked_ = false;
    bool hasActiveTask_ = false;
    TimerHandle delayTimer_;
    std::uint64_t generation_ = 0;
    PopupHoverRowFrame frame_;
    std::optional<PopupSize> imagePixelSize_;
    std::vector<std::string> fileURLs_;
    std::optional<PopupHoverPreviewPayload::Content> content_;
    std::optional<PopupHoverPreviewPayload> lastEmitted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
