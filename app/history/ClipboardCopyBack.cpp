/*
 * Puts history clips and texts on the clipboard and keeps the change count of each write, so that
 * later steps can tell whether the clipboard still holds it. A payload is normally read and
 * decrypted first, on the background executor when there is one, then turned into flavours and
 * written in one go. A clip holding only a picture goes the other way: promises are written at
 * once and the payload settles them later. Content judged secret is written concealed and handed
 * to the clearer, and a restored clip has its access count raised.
 */
#include "app/history/ClipboardCopyBack.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/FileBookmark.hpp"
#include "app/crypto/storage/PayloadPieceReader.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/crypto/storage/StorageError.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <set>

namespace velmora {

namespace {

Bytes copyBackBytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The path and, where it differs, the symlink-resolved path of a stored file entry.
std::vector<std::string> copyBackPathsOf(const std::string& entry) {
    // Stays empty when the entry has no local path, and holds two paths only when resolving
    // changes the text: with /a/link pointing to /b, the entry /a/link/x.txt gives /a/link/x.txt
    // and /b/x.txt.
    std::vector<std::string> paths;
    const auto local = FileBookmark::localPath(entry);
    if (!local) return paths;
    paths.push_back(*local);
    // With an error_code the failed resolution is reported here and not thrown; the plain path
    // then stands alone.
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*local, error);
    if (!error && resolved.string() != *local) paths.push_back(resolved.string());
    return paths;
}

// Gives one comparable form of an entry, so that two spellings of the same file match. It falls
// back to the local path when resolving fails, and to the entry itself when that names no local
// file.
std::string copyBackResolvedPath(const std::string& entry) {
    const auto local = FileBookmark::localPath(entry);
    if (!local) return entry;
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*local, error);
    return error ? *local : resolved.string();
}

// A file entry as a URI-list line.
std::string copyBackFileURI(const std::string& entry) {
    if (entry.starts_with("file:")) return entry;
    return "file://" + entry;
}

} // namespace

// A picture offered before its payload is read: the clipboard's threads that serve it wait here
// until the read has settled it, with the picture or with nothing.
class PendingPictureBytes {
public:
    // The first settling wins and later calls do nothing. This lets the guard below settle with
    // nothing on its way out without overwriting a picture already given.
    void settle(std::shared_ptr<const Bytes> image, ClipboardCopyBack::ClipboardImageFormat format) {
        {
            MutexLock lock(mutex_);
            if (settled_) return;
            settled_ = true;
            image_ = std::move(image);
            format_ = format;
        }
        // Notified after the lock is released, so a woken thread can take the mutex at once. All
        // waiters are woken, since both promised forms may be waited on at the same time.
        settledChanged_.notify_all();
    }
    // Blocks the calling thread, so it must not run on a thread the settling itself needs. The
    // predicate is checked before sleeping, so a call made after the settling returns at once; a
    // null picture means there is nothing to give.
    std::pair<std::shared_ptr<const Bytes>, ClipboardCopyBack::ClipboardImageFormat> wait() {
        MutexUniqueLock lock(mutex_);
        lock.wait(settledChanged_, [this] {
            mutex_.assertHeld();
            return settled_;
        });
        return {image_, format_};
    }

private:
    Mutex mutex_;
    std::condition_variable settledChanged_;
    // Kept apart from the picture, because a null image_ is a settled result too.
    bool settled_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<const Bytes> image_ GUARDED_BY(mutex_);
    ClipboardCopyBack::ClipboardImageFormat format_ GUARDED_BY(mutex_) = ClipboardCopyBack::ClipboardImageFormat::unknown;
};

namespace {

// Settles the pending picture with nothing when the read ends without settling it (its task
// dropped, an error), so that no program's request waits on it for ever.
struct PendingPictureGuard {
    // Shared with the promises on the clipboard, so the pending picture lasts until both the read
    // and the promises have let go of it.
    std::shared_ptr<PendingPictureBytes> pending;
    ~PendingPictureGuard() { pending->settle(nullptr, ClipboardCopyBack::ClipboardImageFormat::unknown); }
};

// The payload holds a PNG or a TIFF and nothing the record-made offer leaves out.
bool copyBackOfferCoversPayload(const ClipboardData& data) {
    // True only when the PNG and TIFF promises give everything looked at here. A PNG that comes
    // with a link title, or a WebP picture, gives false, and the settling then writes the whole
    // content if the clipboard still holds the offer.
    const auto format = ClipboardCopyBack::imageFormat(data.imageFormatRaw);
    return data.image && (format == ClipboardCopyBack::ClipboardImageFormat::png ||
                          format == ClipboardCopyBack::ClipboardImageFormat::tiff) &&
           !data.text && !data.rtf && !data.html && !data.url && !data.linkTitle &&
           (!data.fileURLs || data.fileURLs->empty()) && data.customData.empty();
}

} // namespace

ClipboardCopyBack::ClipboardCopyBack(ClipHistory& clips, History& history, Services services)
    : clips_(clips), history_(history), services_(std::move(services)) {}

Date ClipboardCopyBack::now() const { return Date::fromTimePoint(services_.clock.wallNow()); }

// The methods that write ask for it before they change any state, so without a clipboard they
// return false and leave an earlier refusal as it was.
Pasteboard* ClipboardCopyBack::clipboardPasteboard() const {
    Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
    // Before the capture starts there is no clipboard attached to write to: the copy-back is not made.
    if (pasteboard == nullptr) logger_.notice("No clipboard is attached yet: nothing was written to it");
    return pasteboard;
}

void ClipboardCopyBack::adoptSelfWrite(std::int64_t changeCount) const {
    if (services_.clipboard != nullptr) services_.clipboard->adoptSelfWrite(changeCount);
}

// Logs nothing, unlike clipboardPasteboard. A missing clipboard gives none as well, so none does
// not prove that a write can be made.
std::optional<std::string> ClipboardCopyBack::clipboardUnavailableReason() const {
    const Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
    return pasteboard != nullptr ? pasteboard->unavailableReason() : std::nullopt;
}

// Keeps the reason besides reporting it: copyToClipboard and restoreScreened look at
// clipboardWriteRefusal_ to tell a refused write from a clip with no file left, and log the latter
// only when it is empty.
void ClipboardCopyBack::noteClipboardWriteRefused(const std::string& reason) {
    logger_.error("Nothing was put on the clipboard: {}", {pub(reason)});
    clipboardWriteRefusal_ = reason;
    services_.copyOutcomes.clipboardWriteRefused(reason);
}

// Matches the stored name exactly, case included, so "PNG" gives unknown just as a missing or
// unlisted name does.
ClipboardCopyBack::ClipboardImageFormat ClipboardCopyBack::imageFormat(const std::optional<std::string>& raw) {
    static const std::pair<const char*, ClipboardImageFormat> names[] = {
        {"tiff", ClipboardImageFormat::tiff},      {"png", ClipboardImageFormat::png},
        {"pdf", ClipboardImageFormat::pdf},        {"jpeg", ClipboardImageFormat::jpeg},
        {"heic", ClipboardImageFormat::heic},      {"heif", ClipboardImageFormat::heif},
        {"webp", ClipboardImageFormat::webp},      {"gif", ClipboardImageFormat::gif},
        {"unknown", ClipboardImageFormat::unknown}};
    if (!raw) return ClipboardImageFormat::unknown;
    for (const auto& [name, format] : names) {
        if (*raw == name) return format;
    }
    return ClipboardImageFormat::unknown;
}

// An unknown format goes under the TIFF type, so the picture still has a type to be offered under.
// The return after the switch serves a value that matches no case.
std::string_view ClipboardCopyBack::pasteboardType(ClipboardImageFormat format) {
    switch (format) {
    case ClipboardImageFormat::png:
        return PasteboardTypes::png;
    case ClipboardImageFormat::pdf:
        return "application/pdf";
    case ClipboardImageFormat::jpeg:
        return PasteboardTypes::jpeg;
    case ClipboardImageFormat::heic:
        return "image/heic";
    case ClipboardImageFormat::heif:
        return "image/heif";
    case ClipboardImageFormat::webp:
        return "image/webp";
    case ClipboardImageFormat::gif:
        return "image/gif";
    case ClipboardImageFormat::tiff:
    case ClipboardImageFormat::unknown:
        return PasteboardTypes::tiff;
    }
    return PasteboardTypes::tiff;
}

// Hands the clearer the change count of the write to be cleared. The callback brings back the
// count the clearing produced, which is remembered and adopted just like that of a write made
// here.
void ClipboardCopyBack::scheduleAutoClear(std::int64_t writtenChangeCount) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return;
    // A factory in the services takes the place of the default clearer; when it returns null, no
    // clearing is scheduled.
    std::unique_ptr<SecretClipboardClearer> clearer =
        services_.makeSecretClipboardClearer ? services_.makeSecretClipboardClearer(*pasteboard)
                                             : std::make_unique<SecretClipboardClearer>(
                                                   services_.settings, *pasteboard, services_.main, services_.clock);
    if (!clearer) return;
    // The callback may run after this object is gone, so the weak token is checked before any
    // member is touched.
    std::weak_ptr<bool> alive = alive_;
    clearer->scheduleClearIfEnabled(true, writtenChangeCount, [this, alive](std::int64_t cleared) {
        if (!alive.lock()) return;
        lastChangeCount_ = cleared;
        adoptSelfWrite(cleared);
    });
}

// With forceConceal set the scan is skipped, as the answer is known. Otherwise it runs on the
// calling thread; copyTextToClipboard is the form that moves it to the background.
bool ClipboardCopyBack::copyToClipboard(const std::string& text, bool forceConceal) {
    if (clipboardPasteboard() == nullptr) return false;
    return copyScreenedTextToClipboard(text, forceConceal || ClipSecretRules::textHoldsSecret(text));
}

// Takes the caller's word on whether the text holds a secret and scans nothing.
bool ClipboardCopyBack::copyScreenedTextToClipboard(const std::string& text, bool holdsSecret) {
    if (clipboardPasteboard() == nullptr) return false;
    return writeScreenedText(PasteboardPrivacy::sharedTextBytes(text), holdsSecret);
}

// The text copies all end here, with the verdict already made. A refused write leaves
// lastChangeCount_ as it was, adopts nothing and schedules no clearing.
bool ClipboardCopyBack::writeScreenedText(std::shared_ptr<const Bytes> text, bool holdsSecret) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return false;
    const bool conceal = holdsSecret;
    // Cleared before the attempt, so a refusal found after this call belongs to this write and not
    // to an earlier one.
    clipboardWriteRefusal_.reset();
    try {
        PasteboardPrivacy::setScreenedString(*pasteboard, std::move(text), conceal);
    } catch (const PasteboardUnavailableError& error) {
        noteClipboardWriteRefused(error.what());
        return false;
    }
    // The count stands for this write from here on: it is remembered, adopted as our own and, for
    // a concealed text, given to the clearer.
    const std::int64_t written = pasteboard->changeCount();
    lastChangeCount_ = written;
    adoptSelfWrite(written);
    if (conceal) scheduleAutoClear(written);
    return true;
}

// A plain function and not a coroutine, so its body runs during the call itself. A coroutine that
// starts lazily would read the view only once awaited, when the text behind it may be gone.
Task<bool> ClipboardCopyBack::copyTextToClipboard(std::string_view text, bool forceConceal) {
    // The one copy the clipboard serves is made now, while the caller's text is sure to exist; the
    // scan reads that copy.
    return writeTextOffMain(PasteboardPrivacy::sharedTextBytes(text), forceConceal);
}

Task<bool> ClipboardCopyBack::writeTextOffMain(std::shared_ptr<const Bytes> text, bool forceConceal) {
    if (clipboardPasteboard() == nullptr) co_return false;
    // Views the shared bytes without copying them. The view holds only while the bytes do, which
    // the coroutine's own `text` parameter sees to.
    const auto textOf = [](const Bytes& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    if (services_.background == nullptr) {
        co_return writeScreenedText(text, forceConceal || ClipSecretRules::textHoldsSecret(textOf(*text)));
    }
    // The object may go while the scan runs. The token is checked after the hop back and before
    // the write, and the copy then ends with false.
    std::weak_ptr<bool> alive = alive_;
    // A long text takes a while to scan: the main thread does not wait for it.
    co_await resumeOn(*services_.background);
    const bool holdsSecret = forceConceal || ClipSecretRules::textHoldsSecret(textOf(*text));
    co_await resumeOn(services_.main);
    if (!alive.lock()) co_return false;
    co_return writeScreenedText(std::move(text), holdsSecret);
}

// Lists the picture's own form first and the second forms after it. A JPEG gives JPEG, PNG and
// TIFF; a PNG gives PNG and TIFF; a TIFF gives TIFF and PNG. Without an encoder, or when it cannot
// decode the picture, the own form stands alone.
std::vector<PasteboardFlavor> ClipboardCopyBack::imageFlavors(const Bytes& image, ClipboardImageFormat format) {
    std::vector<PasteboardFlavor> flavors;
    // One copy of the picture, shared by its flavour, every transfer of it and the second forms'
    // makers.
    auto source = std::make_shared<const Bytes>(image);
    flavors.push_back({std::string(pasteboardType(format)), {}, std::make_shared<PromisedBytes>(source)});
    logger_.debug("IMAGE: Set original format {} as PREFERRED (first written)",
                  {pub(std::string(pasteboardType(format)))});
    PasteboardImageEncoder* encoder = services_.imageEncoder;
    // Only the header is read here: the picture is decoded and written in a second form when a
    // program asks the clipboard for that form, on the pasteboard's thread.
    if (encoder == nullptr || !encoder->decodes(image)) {
        logger_.error("IMAGE: Could not decode the image for fallback formats");
        return flavors;
    }
    // The maker captures the encoder pointer and a share of the picture, not `this`, so it can run
    // long after this call. The encoder has to outlive the flavours handed to the clipboard.
    auto promise = [encoder, source](PasteboardImageEncoder::Format form) {
        return std::make_shared<PromisedBytes>([encoder, source, form] { return encoder->encode(*source, form); });
    };
    if (format != ClipboardImageFormat::png) {
        flavors.push_back({std::string(PasteboardTypes::png), {}, promise(PasteboardImageEncoder::Format::png)});
        logger_.debug("IMAGE: Added PNG fallback representation, made when asked for");
        if (format == ClipboardImageFormat::tiff) return flavors;
    }
    // An unknown format already stands under the TIFF type: the decoded TIFF replaces it there.
    flavors.push_back({std::string(PasteboardTypes::tiff), {}, promise(PasteboardImageEncoder::Format::tiff)});
    logger_.debug("IMAGE: Added TIFF fallback representation, made when asked for");
    return flavors;
}

// Scans the payload's text only; a payload without text is scanned as an empty string. Its
// sensitive flag is looked at in setScreenedClipboardData.
bool ClipboardCopyBack::setClipboardData(const ClipboardData& data, bool forceConceal) {
    return setScreenedClipboardData(data, forceConceal || ClipSecretRules::textHoldsSecret(data.text.value_or("")));
}

// Gathers the flavours first and hands them over in a single write. False has three causes: no
// clipboard attached, no file of the clip left, or a refused write; only the last one sets
// clipboardWriteRefusal_.
bool ClipboardCopyBack::setScreenedClipboardData(const ClipboardData& data, bool textHoldsSecret) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return false;
    clipboardWriteRefusal_.reset();

    std::vector<std::string> existingFiles;
    std::set<std::string> stalePaths;
    // Files are looked up before anything is written, so when none is left the clipboard keeps
    // what it had. When only some are left, those are pasted.
    if (data.fileURLs && !data.fileURLs->empty()) {
        existingFiles = FileBookmark::resolveAll(*data.fileURLs, data.fileBookmarks);
        if (existingFiles.empty()) {
            logger_.error("Paste aborted: none of the {} file(s) in this clip still exist (CLIP-185).",
                          {pub(data.fileURLs->size())});
            return false;
        }
        if (existingFiles.size() < data.fileURLs->size()) {
            logger_.error("Pasting {} of {} file(s); the rest no longer exist (CLIP-185).",
                          {pub(existingFiles.size()), pub(data.fileURLs->size())});
        }
        // Compares resolved forms, so that a different spelling through a symlink does not make a
        // file stale. With a.txt found again in /new after a move from /old, /old/a.txt becomes a
        // stale path, while a b.txt that stayed in /old does not.
        std::set<std::string> existingResolved;
        for (const auto& file : existingFiles) existingResolved.insert(copyBackResolvedPath(file));
        for (const auto& stored : *data.fileURLs) {
            if (existingResolved.contains(copyBackResolvedPath(stored))) continue;
            for (auto& path : copyBackPathsOf(stored)) stalePaths.insert(std::move(path));
        }
    }

    // A sensitive flag on the payload conceals it even when no secret was found in its text.
    const bool conceal = textHoldsSecret || data.hasSensitiveData.value_or(false);
    const std::int64_t before = pasteboard->changeCount();
    logger_.debug("RESTORE: Before new contents - changeCount: {}", {pub(before)});

    std::vector<PasteboardFlavor> flavors;
    if (data.text) flavors = PasteboardPrivacy::plainTextFlavors(PasteboardPrivacy::sharedTextBytes(*data.text));
    if (data.rtf) flavors.push_back({std::string(PasteboardTypes::rtf), *data.rtf});
    if (data.html) flavors.push_back({std::string(PasteboardTypes::html), *data.html});
    if (data.url) flavors.push_back({std::string(PasteboardTypes::uriList), copyBackBytesOf(*data.url)});
    if (data.linkTitle) flavors.push_back({std::string(urlNamePasteboardType), copyBackBytesOf(*data.linkTitle)});
    if (data.image) {
        auto images = imageFlavors(*data.image, imageFormat(data.imageFormatRaw));
        flavors.insert(flavors.end(), images.begin(), images.end());
    }
    if (!existingFiles.empty()) {
        std::string uris;
        std::string gnome = "copy";
        for (const auto& file : existingFiles) {
            uris += copyBackFileURI(file) + "\r\n";
            gnome += "\n" + copyBackFileURI(file);
        }
        flavors.push_back({std::string(PasteboardTypes::uriList), copyBackBytesOf(uris)});
        flavors.push_back({std::string(PasteboardTypes::gnomeCopiedFiles), copyBackBytesOf(gnome)});
    }
    // Custom flavours pass as stored, save those with an empty type and, when a file has moved or
    // gone, texts that still name its old path. Bytes that are not valid UTF-8 are not searched
    // and pass too.
    for (const auto& [type, bytes] : data.customData) {
        if (type.empty()) continue;
        if (!stalePaths.empty()) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (Text::isValidUtf8(text) &&
                std::any_of(stalePaths.begin(), stalePaths.end(),
                            [&text](const std::string& path) { return text.find(path) != std::string_view::npos; })) {
                logger_.debug(
                    "Dropping stale file flavor {} — it names a path the clip has moved away from (CLIP-185).",
                    {priv(type)});
                continue;
            }
        }
        flavors.push_back({type, bytes});
    }

    PasteboardWriteOptions options;
    options.concealed = conceal;
    options.transient = conceal;
    std::int64_t written = 0;
    try {
        written = pasteboard->write(flavors, options);
    } catch (const PasteboardUnavailableError& error) {
        noteClipboardWriteRefused(error.what());
        return false;
    }
    if (conceal) scheduleAutoClear(written);
    const std::int64_t after = pasteboard->changeCount();
    logger_.debug("RESTORE: After setting data - changeCount: {} (delta: {})", {pub(after), pub(after - before)});
    // What was written, not the clipboard's types: once another program has taken it, asking would
    // wait on that program.
    logger_.debug("RESTORE: Wrote {} flavours", {pub(flavors.size())});
    // Takes the count that write returned and not `after`: another program may have written
    // between the two, and its count must not be taken for ours.
    lastChangeCount_ = written;
    adoptSelfWrite(written);
    return true;
}

// Gives no shown text, so the payload is read and opened without a scan for secrets.
Task<ClipboardData> ClipboardCopyBack::retrieveClipboardData(std::string id) {
    auto read = retrievePayload(std::move(id), std::nullopt);
    ScreenedPayload payload = co_await std::move(read);
    co_return std::move(payload.data);
}

// Scans the payload's text and then the text of the history item, so a secret in either counts. An
// item text that is empty or equal to the payload's is not scanned again.
bool ClipboardCopyBack::payloadHoldsSecret(const ClipboardData& data, std::string_view shown) {
    const std::string_view text = data.text ? std::string_view(*data.text) : std::string_view();
    if (ClipSecretRules::textHoldsSecret(text)) return true;
    return !shown.empty() && shown != text && ClipSecretRules::textHoldsSecret(shown);
}

// Looks in the cache on the main executor, reads, opens and scans on the background one, and comes
// back to the main one to throw or to fill the cache. `shown` is a view, so its text has to live
// until the task ends; none means that no scan is made and holdsSecret keeps its initial value.
Task<ClipboardCopyBack::ScreenedPayload> ClipboardCopyBack::retrievePayload(std::string id,
                                                                           std::optional<std::string_view> shown) {
    SecureStorageManager& storage = services_.storageManager;
    EncryptionManager& encryption = services_.encryptionManager;
    // Captures the encryption manager alone, so it can run on either executor.
    auto open = [&encryption](const EncryptedData& envelope) {
        const Bytes plain = encryption.decrypt(envelope);
        return ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    };
    if (services_.background == nullptr) {
        // Without a background executor storage.retrieve does the reading, and the opening and the
        // scan run wherever this task resumes.
        auto retrieve = storage.retrieve(id);
        EncryptedData sealed = co_await std::move(retrieve);
        ScreenedPayload payload{open(sealed)};
        if (shown) payload.holdsSecret = payloadHoldsSecret(payload.data, *shown);
        co_return payload;
    }
    // The read cache is the main executor's: looked at here, before the read leaves it.
    co_await resumeOn(services_.main);
    std::optional<EncryptedData> cached = storage.getCachedData(id);
    // Remembers where the record came from: only one read from the file is tried in pieces, and
    // only such a one is put in the cache afterwards.
    const bool fromFile = !cached;
    // A large picture takes seconds to open and unpack, and a long text a while to scan for
    // secrets: the main thread waits for none of it.
    co_await resumeOn(*services_.background);
    std::optional<ScreenedPayload> payload;
    std::optional<EncryptedData> toCache;
    // Carries an error across the hop, so it is thrown on the main executor. The hop cannot be
    // made inside the handler, where co_await is not allowed.
    std::exception_ptr failure;
    try {
        std::optional<ClipboardData> data;
        // A large record is read from its file in pieces, holding only the payload at the end (the
        // cache keeps no such record).
        if (fromFile) {
            data = PayloadPieceReader::readOrLeaveWhole(
                storage, id, [&encryption](const EncryptedData& header) { return encryption.pieceOpener(header); });
        }
        // Still empty after a cache hit, or when the piece reader left the record to be read
        // whole; the sealed record is then opened in one go.
        if (!data) {
            EncryptedData sealed = cached ? std::move(*cached) : storage.readStoredPayload(id);
            cached.reset();
            data = open(sealed);
            // The cost is taken while the record is intact, before it is moved. It gets here only
            // once opened, so a record that fails to decrypt or decode is not cached.
            if (fromFile && SecureStorageManager::keepsInCache(SecureStorageManager::cacheCost(sealed))) {
                toCache = std::move(sealed);
            }
        }
        payload = ScreenedPayload{std::move(*data)};
        if (shown) payload->holdsSecret = payloadHoldsSecret(payload->data, *shown);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    co_await resumeOn(services_.main);
    if (failure) std::rethrow_exception(failure);
    if (toCache) {
        auto caching = storage.updateCache(std::move(*toCache), id);
        co_await std::move(caching);
    }
    co_return std::move(*payload);
}

ClipboardContent ClipboardCopyBack::clipboardContent(const ClipboardData& data) const {
    return ClipboardContent::derived(data, now());
}

// Turns a failed read into none after noting why. None also comes back when the object went
// meanwhile, and then nothing is logged or recorded. `shown` views the caller's item, which has to
// live until the task ends, and `failure` is a log format with one placeholder.
Task<std::optional<ClipboardCopyBack::ScreenedPayload>> ClipboardCopyBack::readPayloadOrLog(std::string id,
                                                                                           std::string_view shown,
                                                                                           const char* failure) {
    std::weak_ptr<bool> alive = alive_;
    lastPayloadReadFailure_.reset();
    std::exception_ptr unread;
    try {
        auto read = retrievePayload(id, shown);
        ScreenedPayload payload = co_await std::move(read);
        if (!alive.lock()) co_return std::nullopt;
        co_return payload;
    } catch (const std::exception&) {
        unread = std::current_exception();
    }
    if (!alive.lock()) co_return std::nullopt;
    notePayloadUnread(id, failure, unread);
    co_return std::nullopt;
}

// Rethrows the stored error to sort it by type. Only a StorageError with the code fileNotFound
// counts as missing; any other error, such as a failed decryption, is told as unreadable and does
// not mark the clip as being without content.
void ClipboardCopyBack::notePayloadUnread(const std::string& id, const char* failure, std::exception_ptr error) {
    bool missing = false;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const StorageError& storage) {
        logger_.error(failure, {priv(storage.what())});
        missing = storage.code() == StorageError::Code::fileNotFound;
    } catch (const std::exception& other) {
        logger_.error(failure, {priv(other.what())});
    } catch (...) {
        logger_.error(failure, {pub(currentExceptionTypeName())});
    }
    lastPayloadReadFailure_ = missing ? payloadMissingReason : payloadUnreadableReason;
    // Its row shows as unavailable from now on, and is counted with the others.
    if (missing && !clips_.holdsLoaded(id) && !clips_.lacksContent(id)) {
        clips_.noteWithoutContent({id});
        history_.recountClipsWithoutContent();
    }
}

// Records the clip as the last one copied, and only after the write went through; the access count
// is left alone. The item is taken by value, so the view of its content given to the read lasts
// across the await.
Task<bool> ClipboardCopyBack::copyToClipboard(VelmoraItem item) {
    auto read =
        readPayloadOrLog(item.id, item.content, "Failed to copy clipboard item — fail closed, no pasteboard write: {}");
    const std::optional<ScreenedPayload> payload = co_await std::move(read);
    if (!payload) co_return false;
    if (!setScreenedClipboardData(payload->data, payload->holdsSecret)) {
        if (!clipboardWriteRefusal_)
            logger_.error("Clipboard item NOT copied — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    history_.recordLastCopiedItem(item.id);
    logger_.info("Clipboard item copied: {}", {priv(item.id)});
    co_return true;
}

// With the image as its one content type, the clip can be offered from its record alone. A clip
// that has text besides takes the usual road, because its text must be read before it can be
// written.
bool ClipboardCopyBack::restoresAsPromisedPicture(const VelmoraItem& item) {
    return item.contentTypes.size() == 1 && item.contentTypes.contains(ClipboardContentType::image);
}

// For a clip that is only a picture, true means that the offer was made and not that the picture
// could be read; whenOfferSettles tells that later. For other clips the payload is read before the
// write.
Task<bool> ClipboardCopyBack::restoreToClipboard(VelmoraItem item) {
    logger_.info("restoreToClipboard called for item: {}", {priv(item.id)});
    if (restoresAsPromisedPicture(item)) {
        auto restore = restorePromisedPicture(std::move(item));
        co_return co_await std::move(restore);
    }
    auto read = readPayloadOrLog(item.id, item.content, "Failed to restore clipboard item: {}");
    std::optional<ScreenedPayload> payload = co_await std::move(read);
    if (!payload) co_return false;
    auto restore = restoreScreened(std::move(item), std::move(*payload));
    co_return co_await std::move(restore);
}

// For a caller that holds the payload already: nothing is read, but the payload's text and the
// item's are scanned here, on the calling executor, before the write.
Task<bool> ClipboardCopyBack::restoreToClipboard(VelmoraItem item, ClipboardData data) {
    ScreenedPayload payload{std::move(data)};
    payload.holdsSecret = payloadHoldsSecret(payload.data, item.content);
    auto restore = restoreScreened(std::move(item), std::move(payload));
    co_return co_await std::move(restore);
}

// Writes first, then counts, then saves, so a write that fails leaves the access count and the
// clip's place in the history as they were.
Task<bool> ClipboardCopyBack::restoreScreened(VelmoraItem item, ScreenedPayload payload) {
    std::weak_ptr<bool> alive = alive_;
    const ClipboardData& data = payload.data;
    const bool flagged = item.metadata && item.metadata->hasSensitiveData.value_or(false);
    if (!setScreenedClipboardData(data, payload.holdsSecret || flagged)) {
        if (!clipboardWriteRefusal_)
            logger_.error("Clipboard item NOT restored — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    updateAccessCount(item);
    if (history_.promoteRestoredItems()) history_.noteRestore(item);
    auto save = history_.saveDurably();
    co_await std::move(save);
    // The clipboard has been written by now, so the answer is true even when the object is gone;
    // only the change notice and the log line are left out.
    if (!alive.lock()) co_return true;
    history_.postChange(HistoryChangeReason::unstated);
    logger_.info("Clipboard item restored: {}", {priv(item.id)});
    co_return true;
}

// Both flavours wait on one pending picture, so a single read serves them. With a PNG payload the
// TIFF alone is encoded; with a WebP payload both are. A maker gives null when the read found no
// picture, when there is no encoder or when the encoding fails.
std::vector<PasteboardFlavor> ClipboardCopyBack::promisedPictureFlavors(
    const std::shared_ptr<PendingPictureBytes>& pending) const {
    PasteboardImageEncoder* encoder = services_.imageEncoder;
    // `this` is not captured, so a program's request can be answered after this object is gone;
    // the encoder must still be there.
    auto promise = [encoder, pending](ClipboardImageFormat form) {
        return PromisedBytes::sharing([encoder, pending, form]() -> std::shared_ptr<const Bytes> {
            const auto [image, format] = pending->wait();
            if (!image) return nullptr;
            // The picture's own form is served as it was kept; the other is made from it.
            if (format == form) return image;
            if (encoder == nullptr) return nullptr;
            auto made = encoder->encode(*image, form == ClipboardImageFormat::png ? PasteboardImageEncoder::Format::png
                                                                                   : PasteboardImageEncoder::Format::tiff);
            return made ? std::make_shared<const Bytes>(std::move(*made)) : nullptr;
        });
    };
    return {{std::string(PasteboardTypes::png), {}, promise(ClipboardImageFormat::png)},
            {std::string(PasteboardTypes::tiff), {}, promise(ClipboardImageFormat::tiff)}};
}

// Writes the offer, records its count and only then starts the read. The settling compares the
// clipboard's count with offer->written, so that has to be filled in before settlePromisedPicture
// runs.
Task<bool> ClipboardCopyBack::restorePromisedPicture(VelmoraItem item) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) co_return false;
    std::weak_ptr<bool> alive = alive_;
    clipboardWriteRefusal_.reset();
    lastPayloadReadFailure_.reset();
    // Decided from the item's record, since the payload is still unread. The settling uses the
    // same verdict if it has to write the whole content.
    const bool conceal = ClipSecretRules::detectedSecretReason(item).has_value() ||
                         (item.metadata && item.metadata->hasSensitiveData.value_or(false));
    auto pending = std::make_shared<PendingPictureBytes>();
    PasteboardWriteOptions options;
    options.concealed = conceal;
    options.transient = conceal;
    std::int64_t written = 0;
    try {
        written = pasteboard->write(promisedPictureFlavors(pending), options);
    } catch (const PasteboardUnavailableError& error) {
        noteClipboardWriteRefused(error.what());
        co_return false;
    }
    logger_.debug("IMAGE: Offered the picture as PNG and TIFF before its payload is read");
    if (conceal) scheduleAutoClear(written);
    lastChangeCount_ = written;
    adoptSelfWrite(written);
    auto offer = std::make_shared<PictureOffer>();
    offer->written = written;
    // Takes the place of an earlier offer. A read still under way for that one holds its own share
    // of it and settles it all the same.
    pictureOffer_ = offer;
    // The read goes on while the popup closes and the paste is sent; a program that asks
    // meanwhile waits for it.
    auto settle = settlePromisedPicture(item, pending, std::move(offer), conceal);
    // Started on the main executor, because the task begins with a look at the read cache.
    // Counting the use and saving are left to it as well, since they depend on the read.
    spawn(services_.main, std::move(settle));
    history_.postChange(HistoryChangeReason::unstated);
    logger_.info("Clipboard item restored: {}", {priv(item.id)});
    co_return true;
}

// The answer is stored before anyone is told, so a callback that asks again gets it at once. The
// list is moved out first, so a callback that adds to `waiting` does not disturb the loop.
void ClipboardCopyBack::PictureOffer::settle(bool canGive) {
    given = canGive;
    auto told = std::move(waiting);
    waiting.clear();
    for (auto& tell : told) tell(canGive);
}

// Tells, now or later, whether the last picture offer could be given. The offer stands while
// lastChangeCount_ is that of its write or of the emptying after its failed read: written as 41
// and emptied as 42, it still answers false at 42. After another write of ours, as 43, it no
// longer counts and the answer is true.
void ClipboardCopyBack::whenOfferSettles(std::function<void(bool given)> tell) {
    const auto& offer = pictureOffer_;
    const bool standing = offer && (offer->written == lastChangeCount_ || offer->clearedAt == lastChangeCount_);
    if (!standing) return tell(true);
    if (offer->given) return tell(*offer->given);
    offer->waiting.push_back(std::move(tell));
}

// Reads the payload, settles the pending picture on the executor that read it, and goes back to
// the main one for the rest. After a good read the offer is told as given and the use is counted
// and saved; after a failed one the clipboard is emptied if it still holds the offer, and the
// offer is told as not given.
Task<void> ClipboardCopyBack::settlePromisedPicture(VelmoraItem item, std::shared_ptr<PendingPictureBytes> pending,
                                                    std::shared_ptr<PictureOffer> offer, bool conceal) {
    // Stands before the first suspension, so a task dropped at a later one still releases the
    // waiting threads. After a regular settling its call does nothing.
    PendingPictureGuard guard{pending};
    const std::int64_t written = offer->written;
    std::weak_ptr<bool> alive = alive_;
    lastPayloadReadFailure_.reset();
    SecureStorageManager& storage = services_.storageManager;
    EncryptionManager& encryption = services_.encryptionManager;
    // The read cache is the main executor's: looked at here, before the read leaves it.
    std::optional<EncryptedData> cached = storage.getCachedData(item.id);
    const bool fromFile = !cached;
    // From here to the settling nothing runs on the main executor: a program (or this one) that
    // asks for the picture meanwhile waits for the disk and the decryption only, never for a
    // thread that may be the one waiting.
    if (services_.background != nullptr) co_await resumeOn(*services_.background);
    EncryptedData sealed;
    std::optional<ClipboardData> data;
    std::exception_ptr unread;
    bool covered = false;
    bool caches = false;
    try {
        // A large record is read from its file in pieces, holding only the picture at the end (it is
        // not cached then: it would stay there, tens of megabytes, for a read that seldom comes).
        if (fromFile) {
            data = PayloadPieceReader::readOrLeaveWhole(storage, item.id, [&encryption](const EncryptedData& header) {
                return encryption.pieceOpener(header);
            });
        }
        if (!data) {
            sealed = cached ? std::move(*cached) : storage.readStoredPayload(item.id);
            Bytes plain = encryption.decrypt(sealed);
            // A record the cache does not keep goes as soon as it is opened.
            caches = fromFile && SecureStorageManager::keepsInCache(SecureStorageManager::cacheCost(sealed));
            // Each form of the payload goes as soon as the next is made, so fewer are held at once.
            if (!caches) sealed = {};
            Json parsed =
                JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
            // Swapping with an empty buffer gives the memory back; clear() would keep it allocated
            // while the payload is built from the parsed form.
            Bytes().swap(plain);
            data = ClipboardData::fromJson(parsed);
        }
    } catch (const std::exception&) {
        unread = std::current_exception();
    }
    // An opening that fails late can leave the record held here with `caches` set; without data
    // neither is used.
    if (!data) sealed = {};
    if (data && data->image) {
        // Judged before the picture is moved out. When the payload has more than the offer, the
        // picture is copied instead, because the whole content may be written below and needs it.
        covered = copyBackOfferCoversPayload(*data);
        pending->settle(std::make_shared<const Bytes>(covered ? std::move(*data->image) : *data->image),
                        imageFormat(data->imageFormatRaw));
    } else {
        // Reached after a failed read, and also when the payload holds no picture. In the latter
        // case `covered` stays false, so the content is still written below if the clipboard holds
        // this offer.
        pending->settle(nullptr, ClipboardImageFormat::unknown);
    }
    co_await resumeOn(services_.main);
    if (!alive.lock()) co_return;
    logger_.debug("IMAGE: The picture's payload was read and its offer settled ({})",
                  {pub(std::string(data ? "with its picture" : "with nothing"))});
    if (data) {
        // The copy is told as made only now that it can be given.
        offer->settle(true);
        if (caches) {
            auto caching = storage.updateCache(std::move(sealed), item.id);
            co_await std::move(caching);
            // Filling the cache is another suspension, so the object may have gone since the last
            // check.
            if (!alive.lock()) co_return;
        }
        Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
        // An equal count means that nothing was written since the offer. Without this check a slow
        // read could overwrite what was copied in the meantime.
        if (!covered && pasteboard != nullptr && pasteboard->changeCount() == written) {
            // The payload holds more than the record told (another form of picture, other
            // flavours): while the clipboard is still this write, it gets the whole content.
            logger_.notice("The restored clip holds more than its record told: writing its whole content");
            setClipboardData(*data, conceal);
        }
        // Only a clip that was read counts as used.
        updateAccessCount(item);
        if (history_.promoteRestoredItems()) history_.noteRestore(item);
        auto save = history_.saveDurably();
        co_await std::move(save);
        co_return;
    }
    if (unread) notePayloadUnread(item.id, "Failed to restore clipboard item: {}", unread);
    const std::string reason = lastPayloadReadFailure_.value_or(payloadUnreadableReason);
    // The clipboard offered what it cannot give: while it is still this write, it is emptied.
    Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
    if (pasteboard != nullptr && pasteboard->changeCount() == written) {
        try {
            // The count after the emptying goes into lastChangeCount_ and clearedAt alike.
            // whenOfferSettles relies on that match to answer false and not take the offer for a
            // replaced one.
            const std::int64_t cleared = pasteboard->clearContents();
            lastChangeCount_ = cleared;
            offer->clearedAt = cleared;
            adoptSelfWrite(cleared);
        } catch (const PasteboardUnavailableError& error) {
            logger_.error("The clipboard could not be emptied: {}", {pub(std::string(error.what()))});
        }
    }
    // Its failure is told once, here; whoever waits for it tells nothing of a copy.
    services_.copyOutcomes.clipRestoreUnread(reason);
    offer->settle(false);
}

// Reads the payload before writing even for a clip that is only a picture. It counts the use, but
// does not promote the clip, wait for a save or post a change itself.
Task<bool> ClipboardCopyBack::restoreRichItem(VelmoraItem item) {
    auto read = readPayloadOrLog(item.id, item.content, "Failed to restore clipboard item: {}");
    const std::optional<ScreenedPayload> payload = co_await std::move(read);
    if (!payload) co_return false;
    const ClipboardData& data = payload->data;
    const bool flagged = item.metadata && item.metadata->hasSensitiveData.value_or(false);
    if (!setScreenedClipboardData(data, payload->holdsSecret || flagged)) {
        logger_.error("Restore wrote nothing — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    updateAccessCount(item);
    logger_.info("Restored clipboard item: {}", {priv(item.id)});
    co_return true;
}

// Looks for the clip among the loaded ones, then among the unloaded rows, then in the store, and
// counts the use at the first match. An id found in none of them is passed over.
void ClipboardCopyBack::updateAccessCount(const VelmoraItem& given) {
    const Date current = now();
    if (auto index = clips_.indexOf(given.id)) {
        const auto position = static_cast<std::size_t>(*index);
        clips_.modify(position, [](VelmoraItem& item) { item.accessCount += 1; });
        history_.refreshSnippetCount();
        clips_.modify(position, [current](VelmoraItem& item) { item.lastAccessed = current; });
        history_.refreshSnippetCount();
        // Recorded once the count and the date are both changed, so the stored row gets the two
        // together.
        history_.recordHistoryStoreUpsert(clips_.at(position));
        // The clip's own copy of its metadata follows a moment later. The list
        // may change before then, so the clip is found again by its id.
        std::weak_ptr<bool> alive = alive_;
        services_.main.post([this, alive, id = given.id, current] {
            if (!alive.lock()) return;
            const auto found = clips_.indexOf(id);
            if (!found) return;
            const auto position = static_cast<std::size_t>(*found);
            // A clip without metadata has no second count to bring in line.
            if (!clips_.at(position).metadata) return;
            clips_.modify(position, [current](VelmoraItem& clip) {
                clip.metadata->accessCount += 1;
                clip.metadata->lastAccessed = current;
            });
            history_.refreshSnippetCount();
        });
        return;
    }
    if (const auto unloaded = clips_.unloadedIndexOf(given.id)) {
        // Changes a copy and gives that same row to the list and to the store, so the two agree.
        ClipboardHistoryMetadata counted = clips_.unloadedRows()[*unloaded];
        counted.accessCount += 1;
        counted.lastAccessed = current;
        clips_.replaceUnloadedRow(*unloaded, counted);
        history_.enqueueHistoryStoreUpsert(counted);
        return;
    }
    // The clip is in neither list, so only its stored row is counted: a row with 4 uses is queued
    // again with 5, and nothing is added to the lists.
    if (auto stored = history_.storedRow(given.id)) {
        ClipboardHistoryMetadata counted = *stored;
        counted.accessCount += 1;
        counted.lastAccessed = current;
        history_.enqueueHistoryStoreUpsert(counted);
    }
}

} // namespace velmora
