#pragma once

#include "app/history/ClipAuthoringLimits.hpp"
#include "app/history/ClipEditability.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Clock;
class ClipHistory;
class ClipMetadataTable;
class ClipRewriteLane;
class Executor;
class HistoryOperationAudit;
class HistorySearchIndex;
class ClipboardCopyBack;
class HistoryStoreWriter;
class LoadedClipChanges;

// Snippets the user writes and edits of a loaded clip's text: each payload is
// written in line with the clip's other rewrites (ClipRewriteLane), then the
// clip goes into the list, its row into history.sqlite and its text into the
// search index. Main executor only; failures are thrown as
// ClipboardAuthoringError.
class HistorySnippets {
public:
    static constexpr std::int64_t authoringSaveLimit = ClipAuthoringLimits::saveLimit;
    struct CategoryEdit {
        bool keep = true;
        std::optional<std::string> value;
        static CategoryEdit keepCurrent() { return {}; }
        static CategoryEdit set(std::optional<std::string> category) { return {false, std::move(category)}; }
    };

    // What a new snippet asks of the rest of the history, beyond the steps that
    // follow a loaded clip's change (LoadedClipChanges).
    class Listing {
    public:
        virtual ~Listing() = default;
        // Lists the new clip and queues its row, starts the save and removes
        // the data of the clips the item cap evicted for it.
        virtual void fileNewClip(const VelmoraItem& item) = 0;
        // Puts the list back in policy order after a clip changed.
        virtual void sortClipboardItems() = 0;
    };

    struct Services {
        Executor& main;
        Clock& clock;
        HistorySearchIndex& searchIndex;
        // Where new and edited clips put their metadata; none: the shared keychain manager's table.
        ClipMetadataTable* clipMetadata = nullptr;
        HistoryOperationAudit* audit = nullptr;
        // This computer's id for edit records.
        std::function<std::string()> editDeviceID;
        // The label of the first content rule (other than "Other") matching an
        // edited text of this size from this application, or none.
        std::function<std::optional<std::string>(const std::string& text, std::int64_t payloadSize,
                                                 const std::optional<std::string>& sourceApplication)>
            firstMatchingContentRuleLabel;
    };

    // The clip's row and saves go through the writer; its payload is read through the copy-back.
    HistorySnippets(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                    HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack, Listing& listing, Services services);
    HistorySnippets(const HistorySnippets&) = delete;
    HistorySnippets& operator=(const HistorySnippets&) = delete;

    // (ClipEditability::isEditable)
    static bool isEditable(const ClipboardContentTypeSet& types) { return ClipEditability::isEditable(types); }
    // A title or note trimmed of white space and line breaks; none when blank or not given.
    static std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text);
    // Whether the edited text, with the clip's title and note, stays within authoringSaveLimit.
    static bool editFitsSaveLimit(const std::string& text, const VelmoraItem& item);

    Task<VelmoraItem> createAuthoredItem(std::string text, std::optional<std::string> title,
                                         std::optional<std::string> category, bool markSensitive);
    Task<VelmoraItem> updateItemContent(std::string id, std::string newText, std::optional<std::string> title,
                                        CategoryEdit category, bool markSensitive,
                                        std::optional<std::string> expectedContent);
    // The content-rule category an edited clip keeps: its own, while the rule still matches the new text.
    std::optional<std::string> contentRuleLabel(const VelmoraItem& item, const std::string& newText,
                                                std::int64_t payloadSize, bool containsSecret) const;
    // Takes the clip out of the search index and indexes it again as it is now, while it is still loaded.
    void reindexItemForSearch(const VelmoraItem& item);

private:
    Task<VelmoraItem> updateItemContentInLane(std::string id, std::string newText, std::optional<std::string> title,
                                              CategoryEdit category, bool markSensitive,
                                              std::optional<std::string> expectedContent);
    ClipMetadataTable& clipMetadataTable();
    Date now() const;

    ClipHistory& clips_;
    ClipRewriteLane& rewrites_;
    LoadedClipChanges& changes_;
    HistoryStoreWriter& storeWriter_;
    ClipboardCopyBack& copyBack_;
    Listing& listing_;
    const Services services_;
    const Logger logger_{"ClipboardManager"};
    // Lets a write that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
