/*
 * Passes clip events from the history on to recognition, the paste stack, link previews, the
 * keychain and category filing. Features that are absent are logged through once, which remembers
 * what it has already said.
 */
#include "app/shell/ShellClipCompanions.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"

namespace velmora {

void ShellClipCompanions::cancelRecognitions(const std::string& id) { recognition_.cancelRecognitions({id}); }

void ShellClipCompanions::removeFromPasteStack(const std::string& id) { pasteStack_.remove(id); }

void ShellClipCompanions::removeHoverCaches(const std::string& id) {
    if (linkPreviews_ != nullptr) linkPreviews_->removeCached(id);
    once("Hover image previews");
}

void ShellClipCompanions::deleteClipboardMetadata(const std::string& id) { keychain_.deleteClipboardMetadata(id); }

void ShellClipCompanions::itemCaptured(const VelmoraItem& item) {
    // Only a recording stack takes the clip, and it does so before filing runs.
    if (pasteStack_.isRecording()) pasteStack_.append(item.id, PasteStackManager::safePreview(item));
    if (categoryFiling_) {
        categoryFiling_(item);
    } else {
        once("Categories");
    }
}

void ShellClipCompanions::once(const char* what) {
    MutexLock lock(mutex_);
    // The insert reports whether the name is new, so a second "Categories" logs nothing; the lock
    // keeps test and insert together across threads.
    if (said_.insert(what).second) logger_.notice("{} is not available in this build yet", {pub(what)});
}

} // namespace velmora
