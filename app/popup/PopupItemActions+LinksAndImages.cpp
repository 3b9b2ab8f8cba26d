/*
 * Carries out the actions that open a link, save a clip's image and transform its text. Saving an
 * image and converting HTML are coroutines that read the stored payload, check after the wait that
 * the model still exists, and only then touch it. Other transforms work on the clip's text, going
 * through the stored text first when the clip in hand is not whole. Successful transforms end in
 * the same delivery step, which fills the clipboard before asking for a paste.
 */
#include "app/popup/PopupItemActions.hpp"

#include "app/popup/PopupListPane.hpp"

#include "app/desktop/WebURLOpenPolicy.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/intelligence/transforms/TextTransformConverters.hpp"
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/popup/PopupHistory.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/Executor.hpp"

#include <filesystem>

namespace velmora {

namespace {

constexpr const char* imageSaveFailedMessage = "Couldn’t save that image";
constexpr const char* imageSaveWarningSymbol = "exclamationmark.triangle";

} // namespace

void PopupItemActions::openWebURL(const std::string& url) {
    // While the screen is observed the request is dropped without a message or a log entry.
    if (list_.isBeingObserved().get()) return;
    const std::optional<std::string> openable = WebURLOpenPolicy::openableURL(url);
    if (!openable) {
        logger_.info("Link not opened: the link policy refused it");
        return;
    }
    if (!openURLInBrowser) {
        // The flag limits this notice to one per object, however often a link is tried.
        if (!linkOpenerRefusalLogged_) {
            linkOpenerRefusalLogged_ = true;
            logger_.notice("Link not opened: no browser opener is available");
        }
        return;
    }
    // The policy's result is opened, not the string that was passed in.
    openURLInBrowser(*openable);
}

void PopupItemActions::confirmShareRefusedSecret() {
    showConfirmation("Secrets can't be shared", "Paste or copy it from this list instead", "lock.fill", true);
}

// The log entry is written once, but the user sees the confirmation on every attempt.
void PopupItemActions::refuseImageSave(const char* why) {
    if (!imageSaveRefusalLogged_) {
        imageSaveRefusalLogged_ = true;
        logger_.notice("Images cannot be saved: {}", {pub(std::string(why))});
    }
    showConfirmation(imageSaveFailedMessage, "", imageSaveWarningSymbol, true);
}

// The strings are taken by value because the coroutine can outlive the caller's arguments. A
// failed read is logged and becomes an empty optional, so callers see no exception from it and
// must test the result.
Task<std::optional<ClipboardData>> PopupItemActions::readPayloadForAction(std::string id, std::string purpose) {
    try {
        auto read = history_.clips().retrieveClipboardData(id);
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        // The purpose completes the sentence, as in "Could not read the clip to save its image".
        logger_.error("Could not read the clip to {}: {}", {pub(purpose), priv(error.what())});
    }
    co_return std::nullopt;
}

Task<void> PopupItemActions::saveImageToFile(VelmoraItem item, std::weak_ptr<bool> alive) {
    // Started later on main: the model may be gone by then.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    auto reading = readPayloadForAction(item.id, "save its image");
    const std::optional<ClipboardData> payload = co_await std::move(reading);
    // The model may have been destroyed during the wait, so the flag is tested again before any
    // member is used.
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (!payload) {
        showConfirmation("Couldn’t read that clip", "", imageSaveWarningSymbol, true);
        co_return;
    }
    if (!payload->image) {
        showConfirmation("No image to save", "", imageSaveWarningSymbol, true);
        co_return;
    }
    // The path is asked for only after the payload is known to hold an image, so the user is not
    // sent through a dialog for nothing.
    if (!chooseImageSavePath) {
        refuseImageSave("no file dialog is available");
        co_return;
    }
    const std::optional<std::string> path = chooseImageSavePath();
    // No path means no save was asked for, so the coroutine ends without an error message.
    if (!path || path->empty()) co_return;
    // Confirmations show only the last part of the path: "/tmp/cat.png" becomes "cat.png".
    const std::string fileName = std::filesystem::path(*path).filename().string();
    if (!encodeImageForSaving) {
        // This shares its flag with refuseImageSave, so only the first of the two reasons reaches
        // the log.
        if (!imageSaveRefusalLogged_) {
            imageSaveRefusalLogged_ = true;
            logger_.notice("Images cannot be saved: no image encoder is available");
        }
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    const std::optional<Bytes> encoded = encodeImageForSaving(*payload->image, PopupImageSaving::formatForPath(*path));
    // An empty result counts as a failure, which keeps an empty file from being written under the
    // chosen name.
    if (!encoded || encoded->empty()) {
        logger_.error("Could not encode the image for {}", {priv(fileName)});
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    try {
        // The mode is octal: the owner may read and write, others may only read.
        Files::atomicWrite(*path, std::span<const std::uint8_t>(encoded->data(), encoded->size()), 0644);
    } catch (const std::exception& error) {
        logger_.error("Could not write the image: {}", {priv(error.what())});
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    showConfirmation("Image saved", fileName, "square.and.arrow.down", false);
}


// --- transforms ----------------------------------------------------------------------

void PopupItemActions::deliverTransformResult(const std::string& text, const VelmoraItem& item) {
    // Secrecy is judged on the source clip and not on the result, so the Base64 form of a detected
    // secret is still marked as secret.
    history_.clipboard().copyToClipboard(text, PopupClipRules::detectedSecretReason(item).has_value());
    requestPopupPaste();
}

void PopupItemActions::performTransform(QuickAction::TextTransform transform, const VelmoraItem& item) {
    // An HTML clip is converted from its stored HTML source, not from its plain-text rendering.
    if (transform != QuickAction::TextTransform::convertToMarkdown || !item.contentTypes.contains(ClipboardContentType::html)) {
        const auto transformText = [this, transform, item](const std::string& text) {
            // A transform that yields nothing leaves the clipboard alone and asks for no paste.
            if (const std::optional<std::string> result = TextTransformService::apply(transform, text)) {
                deliverTransformResult(*result, item);
            }
        };
        // A clip that is not held whole must go through its stored text, or only part of it would
        // be transformed.
        if (!holdsWholeClip(item)) {
            spawn(main_, withStoredText(item, "transform it", transformText, alive_));
            return;
        }
        transformText(item.content);
        return;
    }
    spawn(main_, convertHTMLClipToMarkdown(item, alive_));
}

Task<void> PopupItemActions::convertHTMLClipToMarkdown(VelmoraItem item, std::weak_ptr<bool> alive) {
    if (const auto held = alive.lock(); !held || !*held) co_return;
    // A payload that cannot be read falls back to the clip's own text.
    auto reading = readPayloadForAction(item.id, "convert its HTML");
    const std::optional<ClipboardData> payload = co_await std::move(reading);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    // If the HTML is missing, cannot be decoded or cannot be converted, control falls through to
    // the clip's own text below.
    if (payload && payload->html) {
        if (const std::optional<std::string> decoded = TextTransformConverters::decodeHTML(*payload->html)) {
            if (const std::optional<std::string> markdown = TextTransformHTMLConverter::convert(*decoded)) {
                deliverTransformResult(*markdown, item);
                co_return;
            }
        }
    }
    if (TextTransformConverters::looksLikeHTML(item.content)) {
        const std::optional<std::string> markdown = TextTransformHTMLConverter::convert(item.content);
        // Markdown equal to the input means nothing was converted, so it is not delivered.
        if (markdown && *markdown != item.content) {
            deliverTransformResult(*markdown, item);
            co_return;
        }
    }
    // Only a failed read is reported; a payload that was read but gave nothing to convert ends
    // without a message.
    if (!payload) showConfirmation("Couldn’t read that clip", "", "exclamationmark.triangle", true);
}

} // namespace velmora
