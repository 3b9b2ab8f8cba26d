#pragma once

#include "app/history/HistoryCollaborators.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace velmora {

class KeychainManager;
class LinkHoverMetadataFetcher;
class PasteStackManager;
class TextRecognitionManager;

// What hangs off a clip outside the history: the keychain front's clip
// metadata, text recognition and the paste stack are real (a recording stack
// takes every new capture, a removed clip leaves it, its recognition and its
// cached link preview); a new capture goes on to category filing once that is
// set; hover image previews do not exist in this build, and saying so once is
// enough.
class ShellClipCompanions final : public ClipCompanions {
public:
    ShellClipCompanions(KeychainManager& keychain, PasteStackManager& pasteStack, TextRecognitionManager& recognition,
                        LinkHoverMetadataFetcher* linkPreviews = nullptr)
        : keychain_(keychain), pasteStack_(pasteStack), recognition_(recognition), linkPreviews_(linkPreviews) {}
    void cancelRecognitions(const std::string& id) override;
    void removeFromPasteStack(const std::string& id) override;
    void removeHoverCaches(const std::string& id) override;
    void deleteClipboardMetadata(const std::string& id) override;
    void itemCaptured(const VelmoraItem& item) override;
    void pinCreated() override {}
    // Categories: where a new capture is filed; unset, the missing filing is said once.
    void setCategoryFiling(std::function<void(const VelmoraItem&)> filing) { categoryFiling_ = std::move(filing); }

private:
    void once(const char* what);
    KeychainManager& keychain_;
    PasteStackManager& pasteStack_;
    TextRecognitionManager& recognition_;
    LinkHoverMetadataFetcher* linkPreviews_;
    const Logger logger_{"ClipboardManager"};
    Mutex mutex_;
    std::set<std::string> said_ GUARDED_BY(mutex_);
    std::function<void(const VelmoraItem&)> categoryFiling_;
};

} // namespace velmora
