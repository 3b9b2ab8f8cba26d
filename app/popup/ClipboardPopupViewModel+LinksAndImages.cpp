/*
 * Opens web links and saves a clip's image to a file, using hooks that may be unset: a browser
 * opener, a save dialog and an image encoder. Saving runs as a coroutine that reads the clip, asks
 * for a path, encodes and writes, with each failure ending in a warning banner. Refusals for
 * missing hooks are logged once, not on every try.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/Files.hpp"

#include <filesystem>

namespace velmora {

namespace {

constexpr const char* imageSaveFailedMessage = "Couldn’t save that image";
constexpr const char* imageSaveWarningSymbol = "exclamationmark.triangle";

} // namespace

void ClipboardPopupViewModel::openWebURL(const std::string& url) {
    // While the popup is being observed, links are dropped without a log line or banner.
    if (isBeingObserved.get()) return;
    // The policy's returned address is what gets opened, not the text passed in.
    const std::optional<std::string> openable = WebURLOpenPolicy::openableURL(url);
    if (!openable) {
        logger_.info("Link not opened: the link policy refused it");
        return;
    }
    if (!openURLInBrowser) {
        if (!linkOpenerRefusalLogged_) {
            linkOpenerRefusalLogged_ = true;
            logger_.notice("Link not opened: no browser opener is available");
        }
        return;
    }
    openURLInBrowser(*openable);
}

void ClipboardPopupViewModel::confirmShareRefusedSecret() {
    showConfirmation("Secrets can't be shared", "Paste or copy it from this list instead", "lock.fill", true);
}

// The log line comes once, the banner each time. The flag is shared with the missing-encoder case
// in saveImageToFile, so whichever is met first is the one logged.
void ClipboardPopupViewModel::refuseImageSave(const char* why) {
    if (!imageSaveRefusalLogged_) {
        imageSaveRefusalLogged_ = true;
        logger_.notice("Images cannot be saved: {}", {pub(std::string(why))});
    }
    showConfirmation(imageSaveFailedMessage, "", imageSaveWarningSymbol, true);
}

// Turns a failed read into an empty result, so callers need no try block. The purpose completes
// the log sentence, as in "Could not read the clip to save its image".
Task<std::optional<ClipboardData>> ClipboardPopupViewModel::readPayloadForAction(std::string id, std::string purpose) {
    try {
        auto read = manager_.retrieveClipboardData(id);
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        logger_.error("Could not read the clip to {}: {}", {pub(purpose), priv(error.what())});
    }
    co_return std::nullopt;
}

Task<void> ClipboardPopupViewModel::saveImageToFile(VelmoraItem item, std::weak_ptr<bool> alive) {
    // Started later on main: the model may be gone by then.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    auto reading = readPayloadForAction(item.id, "save its image");
    const std::optional<ClipboardData> payload = co_await std::move(reading);
    // Checked again after the wait, because the model may have gone while the clip was read; no
    // member may be touched before this.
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
    if (!chooseImageSavePath) {
        refuseImageSave("no file dialog is available");
        co_return;
    }
    const std::optional<std::string> path = chooseImageSavePath();
    // No path, or an empty one, ends the save quietly with no banner.
    if (!path || path->empty()) co_return;
    // Banners show the name without its folders: "/tmp/pics/cat.png" appears as "cat.png".
    const std::string fileName = std::filesystem::path(*path).filename().string();
    if (!encodeImageForSaving) {
        if (!imageSaveRefusalLogged_) {
            imageSaveRefusalLogged_ = true;
            logger_.notice("Images cannot be saved: no image encoder is available");
        }
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    // The image format follows from the chosen path.
    const std::optional<Bytes> encoded = encodeImageForSaving(*payload->image, PopupImageSaving::formatForPath(*path));
    if (!encoded || encoded->empty()) {
        logger_.error("Could not encode the image for {}", {priv(fileName)});
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    try {
        // Mode 0644 lets the owner write and everyone else read. A failed write throws, and is
        // turned into a banner below.
        Files::atomicWrite(*path, std::span<const std::uint8_t>(encoded->data(), encoded->size()), 0644);
    } catch (const std::exception& error) {
        logger_.error("Could not write the image: {}", {priv(error.what())});
        showConfirmation(imageSaveFailedMessage, fileName, imageSaveWarningSymbol, true);
        co_return;
    }
    showConfirmation("Image saved", fileName, "square.and.arrow.down", false);
}

} // namespace velmora
