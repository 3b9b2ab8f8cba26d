#pragma once

#include "app/history/ClipboardOfferSettling.hpp"
#include "app/history/HistoryChange.hpp"
#include "app/model/ClipboardContent.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class CopyOutcomeListener;
class ClipHistory;
class ClipboardWriteRelay;
class EncryptionManager;
class Executor;
class PendingPictureBytes;
class PasteboardImageEncoder;
class SecretClipboardClearer;
class SecureStorageManager;
class UserDefaults;
struct ClipboardHistoryMetadata;

// Writing clips back to the clipboard: a text, a clip's whole payload, and a
// restore that counts the access and may promote the clip. A write of a secret
// is concealed and cleared later. A write the desktop refuses (no clipboard to
// write to) is logged, told to the copies' listener (clipboardWriteRefused, with the reason) and
// kept as clipboardWriteRefusal until a write goes through. A picture offered before its
// payload was read settles when that read ends (whenOfferSettles). Main executor only.
class ClipboardCopyBack final : public ClipboardOfferSettling {
public:
    // What the user is told of a refused copy-back, above the reason.
    static constexpr const char* clipboardWriteRefusedTitle = "Couldn't put the clip on the clipboard";
    // What the user is told of a picture offered on the clipboard before its payload was read
    // that could not be read after all (told to the copies' listener, clipRestoreUnread), above
    // the reason.
    static constexpr const char* clipRestoreUnreadTitle = "Nothing was pasted";

    enum class ClipboardImageFormat { tiff, png, pdf, jpeg, heic, heif, webp, gif, unknown };
    static ClipboardImageFormat imageFormat(const std::optional<std::string>& raw);
    static std::string_view pasteboardType(ClipboardImageFormat format);
    static constexpr std::string_view urlNamePasteboardType = "public.url-name";

    // What a restore and an access count ask of the rest of the history.
    class History {
    public:
        virtual ~History() = default;
        virtual void refreshSnippetCount() = 0;
        // Queues a loaded clip's row for history.sqlite (its overview unchanged).
        virtual void recordHistoryStoreUpsert(const VelmoraItem& item) = 0;
        // Queues a row of a clip that is not loaded.
        virtual void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) = 0;
        // The stored row of a clip neither loaded nor unloaded (the header table's).
        virtual std::optional<ClipboardHistoryMetadata> storedRow(const std::string& id) const = 0;
        virtual bool promoteRestoredItems() const = 0;
        virtual void noteRestore(const VelmoraItem& item) = 0;
        // Saves the history durably (what is not saved is retried later).
        virtual Task<void> saveDurably() = 0;
        // Tells the history's change road of a change of the clip list, and why.
        virtual void postChange(HistoryChangeReason reason) = 0;
        virtual void recordLastCopiedItem(const std::string& id) = 0;
        // The clips held without their content changed (a read found another file gone): what
        // tells of them counts them again.
        virtual void recountClipsWithoutContent() = 0;
    };

    struct Services {
        Executor& main;
        Clock& clock;
        UserDefaults& settings;
        // Who is told of a copy-back the desktop refused (the assembly's copy outcome road).
        CopyOutcomeListener& copyOutcomes;
        EncryptionManager& encryptionManager;
        SecureStorageManager& storageManager;
        // Where copy-backs are written and who is told of each write; with none,
        // or nothing attached to it yet, a copy-back does nothing.
        ClipboardWriteRelay* clipboard = nullptr;
        // The clearer of a concealed write; by default one over the settings.
        std::function<std::unique_ptr<SecretClipboardClearer>(Pasteboard&)> makeSecretClipboardClearer;
        PasteboardImageEncoder* imageEncoder = nullptr;
        // Where a payload is opened and unpacked (seconds for a large picture); the main executor
        // when none.
        Executor* background = nullptr;
    };

    ClipboardCopyBack(ClipHistory& clips, History& history, Services services);
    ClipboardCopyBack(const ClipboardCopyBack&) = delete;
    ClipboardCopyBack& operator=(const ClipboardCopyBack&) = delete;

    std::int64_t lastChangeCount() const { return lastChangeCount_; }
    // The copy-backs answer whether the clipboard took the write.
    bool copyToClipboard(const std::string& text, bool forceConceal);
    // Writes a text whose secret check the caller has made already (`holdsSecret`:
    // concealed and cleared later), so a long text is not scanned again here.
    bool copyScreenedTextToClipboard(const std::string& text, bool holdsSecret);
    // As copyToClipboard, with the text copied once for the clipboard at the call and its secret
    // check made on the background executor (on the caller's when there is none), so that a long
    // text holds the main executor only for that copy and the write.
    Task<bool> copyTextToClipboard(std::string_view text, bool forceConceal);
    // Why no copy-back can be made at all (the desktop gives no clipboard); none while one can.
    std::optional<std::string> clipboardUnavailableReason() const;
    // Why the last copy-back was refused; none once a write has gone through.
    const std::optional<std::string>& clipboardWriteRefusal() const { return clipboardWriteRefusal_; }
    // Why the last copy-back or restore of a whole clip found no content to write (its payload
    // file missing, or not opening), in plain words; none when its payload was read.
    const std::optional<std::string>& lastPayloadReadFailure() const { return lastPayloadReadFailure_; }
    static constexpr const char* payloadMissingReason = "its content is no longer in Velmora's data folder";
    static constexpr const char* payloadUnreadableReason =
        "its content is damaged or locked with a key this computer doesn't have";
    Task<bool> copyToClipboard(VelmoraItem item);
    // A clip whose record holds only a picture is put on the clipboard at once, offered as PNG and
    // TIFF, its bytes promised until its payload has been read on the background executor; any
    // other clip once its payload is read.
    Task<bool> restoreToClipboard(VelmoraItem item);
    static bool restoresAsPromisedPicture(const VelmoraItem& item);
    Task<bool> restoreToClipboard(VelmoraItem item, ClipboardData data);
    Task<bool> restoreRichItem(VelmoraItem item);
    bool setClipboardData(const ClipboardData& data, bool forceConceal);
    // As setClipboardData, for a payload whose text the caller has checked for secrets already
    // (`textHoldsSecret`: concealed and cleared later).
    bool setScreenedClipboardData(const ClipboardData& data, bool textHoldsSecret);
    std::vector<PasteboardFlavor> imageFlavors(const Bytes& image, ClipboardImageFormat format);
    // Reads, opens and decodes the clip's payload; throws when any step fails.
    Task<ClipboardData> retrieveClipboardData(std::string id);
    // The validation view of a payload, stamped now.
    ClipboardContent clipboardContent(const ClipboardData& data) const;
    // Counts one more access of the clip, loaded or not, and queues its row.
    void updateAccessCount(const VelmoraItem& item);
    // The picture offered last, while the clipboard still holds it (or holds the clearing that
    // followed its failed read), settles when its payload's read ends; anything else has settled.
    void whenOfferSettles(std::function<void(bool given)> tell) override;

private:
    // The clipboard copy-backs are written to; none while no clipboard is attached.
    Pasteboard* clipboardPasteboard() const;
    void adoptSelfWrite(std::int64_t changeCount) const;
    // A copy-back the clipboard refused: logged, kept and told (clipboardWriteRefused).
    void noteClipboardWriteRefused(const std::string& reason);
    void scheduleAutoClear(std::int64_t writtenChangeCount);
    // A payload read back and whether its text, or the clip's own text beside it, holds a secret.
    struct ScreenedPayload {
        ClipboardData data;
        bool holdsSecret = false;
    };
    static bool payloadHoldsSecret(const ClipboardData& data, std::string_view shown);
    // Reads, opens and decodes the clip's payload and, given `shown` (the clip's own text), checks
    // it for secrets, all on the background executor; throws when any step fails.
    Task<ScreenedPayload> retrievePayload(std::string id, std::optional<std::string_view> shown);
    // The clip's payload, screened beside `shown`, or none after logging `failure` with the error.
    Task<std::optional<ScreenedPayload>> readPayloadOrLog(std::string id, std::string_view shown, const char* failure);
    Task<bool> restoreScreened(VelmoraItem item, ScreenedPayload payload);
    // Writes a screened text, its bytes shared by the clipboard's plain-text types.
    bool writeScreenedText(std::shared_ptr<const Bytes> text, bool holdsSecret);
    Task<bool> writeTextOffMain(std::shared_ptr<const Bytes> text, bool forceConceal);
    // Logs `failure` with the error of a payload that could not be read and keeps why
    // (lastPayloadReadFailure); a payload gone leaves its row marked as without content.
    void notePayloadUnread(const std::string& id, const char* failure, std::exception_ptr error);
    Date now() const;
    std::vector<PasteboardFlavor> promisedPictureFlavors(const std::shared_ptr<PendingPictureBytes>& pending) const;
    Task<bool> restorePromisedPicture(VelmoraItem item);
    // Reads and opens the payload on the background executor and settles the offer with its
    // picture there, so that no wait for the picture depends on the main executor; when it cannot
    // be read, empties the clipboard while it still holds `written` and tells the copies' listener (clipRestoreUnread).
    struct PictureOffer;
    Task<void> settlePromisedPicture(VelmoraItem item, std::shared_ptr<PendingPictureBytes> pending,
                                     std::shared_ptr<PictureOffer> offer, bool conceal);

    ClipHistory& clips_;
    History& history_;
    const Services services_;
    std::int64_t lastChangeCount_ = 0;
    std::optional<std::string> clipboardWriteRefusal_;
    std::optional<std::string> lastPayloadReadFailure_;
    // A picture offered before its payload was read: the write that offered it, the clearing that
    // followed a failed read, whether it could be given once settled, and who waits to hear it.
    struct PictureOffer {
        std::int64_t written = 0;
        std::optional<std::int64_t> clearedAt;
        std::optional<bool> given;
        std::vector<std::function<void(bool)>> waiting;
        void settle(bool canGive);
    };
    // The picture offered last; its settling holds it too.
    std::shared_ptr<PictureOffer> pictureOffer_;
    const Logger logger_{"ClipboardManager"};
    // Lets work that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
