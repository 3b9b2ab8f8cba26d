#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/PasteRoute.hpp"
#include "app/history/SlotPasteOutcome.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipHistory;
class ClipboardCopyBack;
class ClipboardRateLimiter;
class Executor;
class NotificationCenter;
class PasteFeedback;
class PasteRequester;
class PasteStackSource;

// Pasting a clip into the application in front: by its place in the list, by
// its slot, from the paste stack or as given. Each paste asks the rate limit,
// restores the clip to the clipboard (ClipboardCopyBack), then asks for the
// paste; a refusal or a failure is told, never silent. A clip that holds a
// secret is not pasted by its slot or from the stack. Main executor only.
class HistoryPaste {
public:
    static constexpr const char* pasteStackDispenseFoundEmpty = "pasteStackDispenseFoundEmpty";
    static constexpr const char* pasteStackDispenseFoundMissing = "pasteStackDispenseFoundMissing";
    static constexpr const char* pasteStackDispenseRefusedSecret = "pasteStackDispenseRefusedSecret";
    // Posted when the rate limit refuses a paste: user info "operation" and "retryAfter" (seconds).
    static constexpr const char* clipboardOperationRefused = "clipboardOperationRefused";
    // The title of what a paste that found no content to paste says.
    static constexpr const char* pasteFailedTitle = "Nothing was pasted";

    struct Services {
        Executor& main;
        NotificationCenter& notificationCenter;
        ClipboardRateLimiter& rateLimiter;
        // The history's policy as the settings give it now (the slots follow it).
        std::function<ClipboardHistoryPolicy()> policy;
        PasteRequester* pasteRequester = nullptr;
        PasteFeedback* pasteFeedback = nullptr;
        PasteStackSource* pasteStack = nullptr;
        // The in-memory metadata held for a clip id, for a stacked clip that is a stored row only.
        HistoryRowItems::StoredMetadata storedMetadata;
    };

    HistoryPaste(ClipHistory& clips, ClipboardCopyBack& copyBack, Services services);
    HistoryPaste(const HistoryPaste&) = delete;
    HistoryPaste& operator=(const HistoryPaste&) = delete;

    void pasteClipboardItemAt(std::int64_t index, PasteRoute route);
    void pasteClipboardItem(VelmoraItem item, ClipboardData data, PasteRoute route,
                            std::function<bool()> shouldProceed = nullptr);
    void pasteItem(const VelmoraItem& item);
    SlotPasteOutcome pasteClipboardItemInSlot(int slot);
    std::optional<VelmoraItem> itemOwningSlot(int slot) const;
    // Why the clip may not be pasted by its slot or from the stack; none when it may.
    static std::optional<std::string> slotPasteRefusalReason(const VelmoraItem& item);
    void pasteNextFromStack();

private:
    void startPasteTask(VelmoraItem item, std::optional<ClipboardData> data, PasteRoute route,
                        std::function<bool()> shouldProceed);
    void playPasteFailureFeedback(bool haptic);
    // A stacked clip past the loaded ones: its payload is read first, so that a secret found in it
    // is refused as a loaded one's is, then it is pasted as read.
    void pasteStoredRowFromStack(const ClipboardHistoryMetadata& row);
    void refuseStackedSecret(const std::string& id, const std::string& reason);

    ClipHistory& clips_;
    ClipboardCopyBack& copyBack_;
    const Services services_;
    const Logger logger_{"ClipboardManager"};
    // Lets a paste that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
