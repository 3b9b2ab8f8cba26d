/*
 * Decides what preview a hovered row offers and reports it through one callback. A hover starts a
 * delay; when it ends, the row's kind picks a routine that builds the content, at once or after an
 * asynchronous read, and stores it. Storing content leads to the emit step, which adds details and
 * the row's frame and drops repeats. Each restart or cancel raises a generation number, and
 * delayed work carrying an older number does nothing. A blocked row emits an empty payload and
 * starts no work.
 */
#include "app/popup/list/PopupRowHoverPreview.hpp"

#include "app/history/ClipEditability.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"

#include <set>
#include <string_view>

namespace velmora {

namespace {

const Logger& hoverPreviewLogger() {
    static const Logger logger{"PopupRowHoverPreview"};
    return logger;
}

// A link card needs a URL with a host; a URL holds no white space.
bool hoverPreviewMakesLinkCard(std::string_view text) {
    if (text.empty() || Text::containsCodePoint(text, Text::isSpaceOrNewline)) return false;
    // Scheme and host must both be present and not empty: a mail link has a scheme but no host, so
    // it makes no card.
    const auto parts = UrlComponents::parse(text);
    return parts && parts->host && !parts->host->empty() && parts->scheme && !parts->scheme->empty();
}

// Stops at the first CR or LF, so a line ended by CRLF leaves no stray CR behind.
std::string hoverPreviewFirstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

PopupRowHoverPreview::PopupRowHoverPreview(Services services, Callback onHoverPreviewChange)
    : services_(std::move(services)), callback_(std::move(onHoverPreviewChange)) {}

PopupRowHoverPreview::~PopupRowHoverPreview() {
    *alive_ = false;
    delayTimer_.cancel();
}

// A row whose scan is still pending counts as blocked, so nothing is previewed before the verdict
// is known.
bool PopupRowHoverPreview::isBlocked(const PopupItemRowInputs& inputs) {
    return inputs.isRedacted || inputs.isSecret || inputs.isScreenObscured || inputs.isAwaitingScan ||
           inputs.isRenaming;
}

// The order decides for clips of several types: one holding both an image and a file is previewed
// as an image, and the link shape counts only when neither is present.
PopupRowHoverPreview::Kind PopupRowHoverPreview::kindFor(const VelmoraItem& item, const PopupRowShape& shape) {
    if (item.contentTypes.contains(ClipboardContentType::image)) return Kind::image;
    if (item.contentTypes.contains(ClipboardContentType::file)) return Kind::file;
    if (shape.kind == PopupRowShape::Kind::url) return Kind::link;
    return Kind::clip;
}

std::vector<HoverCardAction> PopupRowHoverPreview::defaultHoverActions(const VelmoraItem& item, bool isImage,
                                                                       bool isLink) {
    using ActionKind = HoverCardAction::Kind;
    const HoverCardAction pin{ActionKind::togglePin, item.isPinned};
    const auto& types = item.contentTypes;
    // A file clip that also carries an image falls through to the choices below, in line with its
    // preview as an image.
    if (types.contains(ClipboardContentType::file) && !types.contains(ClipboardContentType::image)) {
        return {{ActionKind::quickLook, false}, {ActionKind::showInFinder, false}};
    }
    // A link the policy will not open gets no open action and is treated like other content from
    // here on.
    if (isLink && WebURLOpenPolicy::openableURL(item.content)) return {{ActionKind::openLink, false}, pin};
    if (isImage || types.contains(ClipboardContentType::color)) return {{ActionKind::copy, false}, pin};
    const ActionKind first = ClipEditability::isEditable(types) ? ActionKind::edit : ActionKind::copy;
    return {{first, false}, pin};
}

HoverCardMetadata PopupRowHoverPreview::defaultDetails(const VelmoraItem& item, bool isImage, bool isLink,
                                                       const std::vector<std::string>& fileURLs,
                                                       std::optional<PopupSize> imagePixelSize) {
    HoverCardMetadata details;
    details.copiedAt = item.timestamp;
    if (item.metadata) details.sourceAppName = item.metadata->sourceApplication;
    details.accessCount = item.accessCount;
    if (item.note) {
        // A note of white space alone is left out of the details.
        std::string note = Text::trimmingSpacesAndNewlines(*item.note);
        if (!note.empty()) details.note = std::move(note);
    }
    details.imagePixelSize = imagePixelSize;
    details.isPinned = item.isPinned;
    details.kindActions = defaultHoverActions(item, isImage, isLink);
    details.fileURLs = fileURLs;
    if (isLink) details.linkURLString = WebURLOpenPolicy::openableURL(item.content);
    return details;
}

void PopupRowHoverPreview::setRow(Row row) {
    const bool wasBlocked = row_.has_value() && row_->isBlocked;
    const bool known = row_.has_value();
    row_ = std::move(row);
    // Only a change of the blocked state acts on the preview. The first row, or one with the same
    // state, is just stored; content already shown is not rebuilt here.
    if (!known || wasBlocked == row_->isBlocked) {
        blocked_ = row_->isBlocked;
        return;
    }
    if (row_->isBlocked) {
        // Set before clearing, so that the emit inside clear() already reports nothing. The hover
        // flag stays as it is, which lets a later unblocking start the preview again while the
        // pointer is still there.
        blocked_ = true;
        clear();
        emitPayload(std::nullopt);
    } else {
        blocked_ = false;
        settingChanged();
    }
}

void PopupRowHoverPreview::hoverChanged(bool hovering, std::optional<PopupHoverRowFrame> frame) {
    // An invalid frame is ignored and the last valid one stays in use, while the hover change
    // itself is still handled.
    if (frame && isValidFrame(*frame)) frame_ = *frame;
    if (hovering != hovering_) {
        updateHoverPreview(hovering);
        return;
    }
    if (!hovering) return;
    // A repeated hover event re-emits shown content with the new frame. A running delay or load is
    // left alone, since restarting it on each event would keep putting the preview off. With
    // neither, as after a failed image load, the preview is tried again.
    if (content_) {
        emitCurrent(false);
    } else if (!hasActiveTask_) {
        updateHoverPreview(true);
    }
}

void PopupRowHoverPreview::frameChanged(PopupHoverRowFrame frame) {
    if (!isValidFrame(frame)) return;
    frame_ = frame;
    // Before there is content the frame is only stored; the payload picks it up when it is built.
    if (hovering_ && content_) emitCurrent(false);
}

void PopupRowHoverPreview::settingChanged() {
    if (!hovering_) return;
    blocked_ = row_ && row_->isBlocked;
    updateHoverPreview(true);
}

void PopupRowHoverPreview::disappear() {
    clear();
    // Lowered so that the next hover event with the pointer inside counts as a change and starts a
    // new delay.
    hovering_ = false;
    emitPayload(std::nullopt);
}

void PopupRowHoverPreview::cancelTask() {
    delayTimer_.cancel();
    delayTimer_ = TimerHandle();
    // Cancelling the timer cannot stop an image load or file read that has already begun; the new
    // number makes its late answer be ignored.
    ++generation_;
    hasActiveTask_ = false;
}

void PopupRowHoverPreview::updateHoverPreview(bool hovering) {
    // Comes first in every case, so at most one delay or load counts as current.
    cancelTask();
    hovering_ = hovering;
    blocked_ = row_ && row_->isBlocked;
    if (blocked_ || !hovering || !row_) {
        imagePixelSize_.reset();
        fileURLs_.clear();
        setContent(std::nullopt);
        return;
    }
    // Existing content is not cleared here, so on a restart it stays up until the new content
    // replaces it.
    hasActiveTask_ = true;
    const auto delay = PopupHoverPreview::isQuickReshowActive ? quickReshowDelay : hoverDelay;
    // The kind is settled now, before the delay, while the timer's task reads the row as it is
    // when it fires.
    start(kindFor(row_->item, row_->shape), delay);
}

void PopupRowHoverPreview::start(Kind kind, std::chrono::milliseconds delay) {
    if (services_.main == nullptr) {
        noteMissing("main executor");
        // Lowered so that a later hover event may try again instead of waiting for a task that was
        // never posted.
        hasActiveTask_ = false;
        return;
    }
    const std::uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    delayTimer_ = services_.main->postAfter(delay, [this, alive, generation, kind] {
        // The expiry test has to come first, because the other tests read members through `this`.
        // The blocked state is tested again because the row may have changed during the delay.
        if (alive.expired() || generation != generation_ || !row_ || row_->isBlocked) return;
        switch (kind) {
        case Kind::image: runImage(generation); break;
        case Kind::file: runFile(generation); break;
        case Kind::link: runLink(); break;
        case Kind::clip: runClip(); break;
        }
    });
}

void PopupRowHoverPreview::runImage(std::uint64_t generation) {
    if (!services_.loadImage) {
        noteMissing("image loader");
        hasActiveTask_ = false;
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.loadImage(row_->item.id, [this, alive, generation](Image image, std::optional<PopupSize> pixelSize) {
        if (alive.expired() || generation != generation_ || !row_ || row_->isBlocked) return;
        if (!image) {
            hasActiveTask_ = false;
            return;
        }
        // Stored before the content, because setting the content builds the details, which read
        // this size.
        imagePixelSize_ = pixelSize;
        setContent(PopupHoverPreviewPayload::Content{PopupHoverPreviewPayload::Kind::image, std::move(image), {}});
    });
}

void PopupRowHoverPreview::runFile(std::uint64_t generation) {
    // Shared by the direct and the asynchronous path. Two URLs "a" and "b" give the text "a", a
    // line feed, then "b"; with no URLs the text is the clip's own content and the card is built
    // without a file list.
    auto finish = [this](std::vector<std::string> urls) {
        fileURLs_ = std::move(urls);
        std::string text;
        if (fileURLs_.empty()) {
            text = row_->item.content;
        } else {
            for (const auto& url : fileURLs_) {
                if (!text.empty()) text += '\n';
                text += url;
            }
        }
        PopupHoverPreviewPayload::Content content{PopupHoverPreviewPayload::Kind::clip, nullptr, std::move(text)};
        content.clipCard = std::make_shared<const ClipHoverCardModel>(ClipHoverCardModel::build(
            row_->item, row_->shape,
            fileURLs_.empty() ? std::nullopt : std::optional<std::vector<std::string>>(fileURLs_)));
        setContent(std::move(content));
    };
    // The payload is read only when the clip's content is blank; otherwise that content serves as
    // the text.
    if (!Text::trimmingSpacesAndNewlines(row_->item.content).empty()) {
        finish({});
        return;
    }
    if (!services_.readFileURLs) {
        noteMissing("payload reader");
        finish({});
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.readFileURLs(row_->item.id, [this, alive, generation, finish](std::vector<std::string> urls) {
        // `finish` uses the row and `this` unchecked, so these tests must pass before it runs.
        if (alive.expired() || generation != generation_ || !row_ || row_->isBlocked) return;
        finish(std::move(urls));
    });
}

void PopupRowHoverPreview::runLink() {
    std::string text = Text::prefix(Text::trimmingSpacesAndNewlines(row_->item.content), linkTextLimit);
    // A link followed by a line of notes fails as a whole because of the line break, so its first
    // line is tried alone.
    if (!hoverPreviewMakesLinkCard(text)) text = hoverPreviewFirstLine(text);
    if (!hoverPreviewMakesLinkCard(text)) {
        // No card of either form: nothing is shown.
        hasActiveTask_ = false;
        return;
    }
    // Fetching a page's details belongs to the hover cards; without a fetcher
    // nothing is fetched and the card shows no loading state.
    PopupHoverPreviewPayload::Content content{PopupHoverPreviewPayload::Kind::link, nullptr, text};
    content.linkCard = LinkHoverCardModel::build(text, row_->item.linkTitle, std::nullopt, false);
    setContent(std::move(content));
}

void PopupRowHoverPreview::runClip() {
    // The card reads only a bounded part of the clip, so a clip of many
    // megabytes is never copied whole here.
    std::string text = row_->shape.text.empty() ? Text::prefix(row_->item.content, clipTextLimit) : row_->shape.text;
    PopupHoverPreviewPayload::Content content{PopupHoverPreviewPayload::Kind::clip, nullptr, std::move(text)};
    content.clipCard = std::make_shared<const ClipHoverCardModel>(ClipHoverCardModel::build(row_->item, row_->shape));
    setContent(std::move(content));
}

void PopupRowHoverPreview::setContent(std::optional<PopupHoverPreviewPayload::Content> content) {
    content_ = std::move(content);
    // Content set, even to none, ends the task; a later hover event can then start another if
    // there is none.
    hasActiveTask_ = false;
    blocked_ = row_ && row_->isBlocked;
    emitCurrent(false);
}

void PopupRowHoverPreview::clear() {
    cancelTask();
    imagePixelSize_.reset();
    fileURLs_.clear();
    // Done last, once the size and file list are reset, since it emits straight away.
    setContent(std::nullopt);
}

std::optional<PopupHoverPreviewPayload> PopupRowHoverPreview::build(
    const std::optional<PopupHoverPreviewPayload::Content>& content) const {
    if (!content || !row_) return std::nullopt;
    const bool isImage = content->kind == PopupHoverPreviewPayload::Kind::image;
    const bool isLink = content->kind == PopupHoverPreviewPayload::Kind::link;
    std::optional<HoverCardMetadata> details;
    if (services_.metadataBuilder) {
        details = services_.metadataBuilder(row_->item, isImage, isLink, fileURLs_, imagePixelSize_);
        // A builder that returns no details withholds the whole preview, even though content
        // exists.
        if (!details) return std::nullopt;
    } else {
        details = defaultDetails(row_->item, isImage, isLink, fileURLs_, imagePixelSize_);
    }
    return PopupHoverPreviewPayload{row_->item.id, *content, frame_, std::move(details)};
}

// Built afresh from the current row, content and frame instead of returning the last payload
// emitted.
std::optional<PopupHoverPreviewPayload> PopupRowHoverPreview::payload() const {
    if (blocked_ || !hovering_) return std::nullopt;
    return build(content_);
}

void PopupRowHoverPreview::emitCurrent(bool forceNil) {
    if (!forceNil && hovering_ && !blocked_) {
        emitPayload(build(content_));
    } else {
        emitPayload(std::nullopt);
    }
}

void PopupRowHoverPreview::emitPayload(const std::optional<PopupHoverPreviewPayload>& payload) {
    if (!payload && !lastEmitted_) return;
    if (payload && lastEmitted_ && *payload == *lastEmitted_) return;
    // Recorded before the callback, so a call that comes back in from it is compared with the
    // payload just sent.
    lastEmitted_ = payload;
    if (callback_) callback_(payload);
}

void PopupRowHoverPreview::noteMissing(const char* what) const {
    struct LoggedMissing {
        Mutex lock;
        std::set<std::string> names GUARDED_BY(lock);
    };
    // One set for all rows of the process, so each missing service is logged once and not at every
    // hover.
    static LoggedMissing logged;
    MutexLock guard(logged.lock);
    if (!logged.names.insert(what).second) return;
    hoverPreviewLogger().error("Row hover previews have no {}; that kind of preview shows nothing", {pub(what)});
}

} // namespace velmora
