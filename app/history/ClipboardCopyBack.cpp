#include "app/history/ClipboardCopyBack.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/FileBookmark.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/crypto/storage/StorageError.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>

namespace velmora {

namespace {

Bytes copyBackBytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The path and, where it differs, the symlink-resolved path of a stored file entry.
std::vector<std::string> copyBackPathsOf(const std::string& entry) {
    std::vector<std::string> paths;
    const auto local = FileBookmark::localPath(entry);
    if (!local) return paths;
    paths.push_back(*local);
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*local, error);
    if (!error && resolved.string() != *local) paths.push_back(resolved.string());
    return paths;
}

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

ClipboardCopyBack::ClipboardCopyBack(ClipHistory& clips, History& history, Services services)
    : clips_(clips), history_(history), services_(std::move(services)) {}

Date ClipboardCopyBack::now() const { return Date::fromTimePoint(services_.clock.wallNow()); }

Pasteboard* ClipboardCopyBack::clipboardPasteboard() const {
    Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
    // Before the capture starts there is no clipboard attached to write to: the copy-back is not made.
    if (pasteboard == nullptr) logger_.notice("No clipboard is attached yet: nothing was written to it");
    return pasteboard;
}

void ClipboardCopyBack::adoptSelfWrite(std::int64_t changeCount) const {
    if (services_.clipboard != nullptr) services_.clipboard->adoptSelfWrite(changeCount);
}

std::optional<std::string> ClipboardCopyBack::clipboardUnavailableReason() const {
    const Pasteboard* pasteboard = services_.clipboard != nullptr ? services_.clipboard->pasteboard() : nullptr;
    return pasteboard != nullptr ? pasteboard->unavailableReason() : std::nullopt;
}

void ClipboardCopyBack::noteClipboardWriteRefused(const std::string& reason) {
    logger_.error("Nothing was put on the clipboard: {}", {pub(reason)});
    clipboardWriteRefusal_ = reason;
    services_.copyOutcomes.clipboardWriteRefused(reason);
}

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

void ClipboardCopyBack::scheduleAutoClear(std::int64_t writtenChangeCount) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return;
    std::unique_ptr<SecretClipboardClearer> clearer =
        services_.makeSecretClipboardClearer ? services_.makeSecretClipboardClearer(*pasteboard)
                                             : std::make_unique<SecretClipboardClearer>(
                                                   services_.settings, *pasteboard, services_.main, services_.clock);
    if (!clearer) return;
    std::weak_ptr<bool> alive = alive_;
    clearer->scheduleClearIfEnabled(true, writtenChangeCount, [this, alive](std::int64_t cleared) {
        if (!alive.lock()) return;
        lastChangeCount_ = cleared;
        adoptSelfWrite(cleared);
    });
}

bool ClipboardCopyBack::copyToClipboard(const std::string& text, bool forceConceal) {
    if (clipboardPasteboard() == nullptr) return false;
    return copyScreenedTextToClipboard(text, forceConceal || ClipSecretRules::textHoldsSecret(text));
}

bool ClipboardCopyBack::copyScreenedTextToClipboard(const std::string& text, bool holdsSecret) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return false;
    const bool conceal = holdsSecret;
    clipboardWriteRefusal_.reset();
    try {
        PasteboardPrivacy::setStringConcealingSecrets(*pasteboard, text, conceal);
    } catch (const PasteboardUnavailableError& error) {
        noteClipboardWriteRefused(error.what());
        return false;
    }
    const std::int64_t written = pasteboard->changeCount();
    lastChangeCount_ = written;
    adoptSelfWrite(written);
    if (conceal) scheduleAutoClear(written);
    return true;
}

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

bool ClipboardCopyBack::setClipboardData(const ClipboardData& data, bool forceConceal) {
    Pasteboard* pasteboard = clipboardPasteboard();
    if (pasteboard == nullptr) return false;
    clipboardWriteRefusal_.reset();

    std::vector<std::string> existingFiles;
    std::set<std::string> stalePaths;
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
        std::set<std::string> existingResolved;
        for (const auto& file : existingFiles) existingResolved.insert(copyBackResolvedPath(file));
        for (const auto& stored : *data.fileURLs) {
            if (existingResolved.contains(copyBackResolvedPath(stored))) continue;
            for (auto& path : copyBackPathsOf(stored)) stalePaths.insert(std::move(path));
        }
    }

    const bool conceal = forceConceal || data.hasSensitiveData.value_or(false) ||
                         ClipSecretRules::textHoldsSecret(data.text.value_or(""));
    const std::int64_t before = pasteboard->changeCount();
    logger_.debug("RESTORE: Before new contents - changeCount: {}", {pub(before)});

    std::vector<PasteboardFlavor> flavors;
    if (data.text) {
        flavors.push_back({std::string(PasteboardTypes::plainTextUTF8), copyBackBytesOf(*data.text)});
        flavors.push_back({std::string(PasteboardTypes::plainText), copyBackBytesOf(*data.text)});
    }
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
    logger_.debug("RESTORE: Available pasteboard types: {}", {pub(pasteboard->types().size())});
    lastChangeCount_ = written;
    adoptSelfWrite(written);
    return true;
}

Task<ClipboardData> ClipboardCopyBack::retrieveClipboardData(std::string id) {
    auto retrieve = services_.storageManager.retrieve(id);
    EncryptedData sealed = co_await std::move(retrieve);
    auto open = [this](const EncryptedData& envelope) {
        const Bytes plain = services_.encryptionManager.decrypt(envelope);
        return ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    };
    if (services_.background == nullptr) co_return open(sealed);
    // A large picture takes seconds to open and unpack: the main thread waits for none of it.
    co_await resumeOn(*services_.background);
    std::optional<ClipboardData> data;
    std::exception_ptr failure;
    try {
        data = open(sealed);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    sealed = {};
    co_await resumeOn(services_.main);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*data);
}

ClipboardContent ClipboardCopyBack::clipboardContent(const ClipboardData& data) const {
    return ClipboardContent::derived(data, now());
}

Task<std::optional<ClipboardData>> ClipboardCopyBack::readPayloadOrLog(std::string id, const char* failure) {
    std::weak_ptr<bool> alive = alive_;
    lastPayloadReadFailure_.reset();
    std::optional<std::string> unread;
    try {
        auto read = retrieveClipboardData(id);
        ClipboardData data = co_await std::move(read);
        if (!alive.lock()) co_return std::nullopt;
        co_return data;
    } catch (const std::exception& error) {
        if (!alive.lock()) co_return std::nullopt;
        logger_.error(failure, {priv(error.what())});
        const auto* storage = dynamic_cast<const StorageError*>(&error);
        const bool missing = storage != nullptr && storage->code() == StorageError::Code::fileNotFound;
        unread = missing ? payloadMissingReason : payloadUnreadableReason;
        // Its row shows as unavailable from now on.
        if (missing && !clips_.holdsLoaded(id)) clips_.noteWithoutContent({id});
    }
    lastPayloadReadFailure_ = std::move(unread);
    co_return std::nullopt;
}

Task<bool> ClipboardCopyBack::copyToClipboard(VelmoraItem item) {
    auto read = readPayloadOrLog(item.id, "Failed to copy clipboard item — fail closed, no pasteboard write: {}");
    const std::optional<ClipboardData> data = co_await std::move(read);
    if (!data) co_return false;
    const bool conceal = !item.content.empty() && ClipSecretRules::textHoldsSecret(item.content);
    if (!setClipboardData(*data, conceal)) {
        if (!clipboardWriteRefusal_)
            logger_.error("Clipboard item NOT copied — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    history_.recordLastCopiedItem(item.id);
    logger_.info("Clipboard item copied: {}", {priv(item.id)});
    co_return true;
}

Task<bool> ClipboardCopyBack::restoreToClipboard(VelmoraItem item) {
    logger_.info("restoreToClipboard called for item: {}", {priv(item.id)});
    auto read = readPayloadOrLog(item.id, "Failed to restore clipboard item: {}");
    std::optional<ClipboardData> data = co_await std::move(read);
    if (!data) co_return false;
    auto restore = restoreToClipboard(std::move(item), std::move(*data));
    co_return co_await std::move(restore);
}

Task<bool> ClipboardCopyBack::restoreToClipboard(VelmoraItem item, ClipboardData data) {
    std::weak_ptr<bool> alive = alive_;
    const bool conceal =
        ClipSecretRules::detectedSecretReason(item).has_value() || data.hasSensitiveData.value_or(false);
    if (!setClipboardData(data, conceal)) {
        if (!clipboardWriteRefusal_)
            logger_.error("Clipboard item NOT restored — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    updateAccessCount(item);
    if (history_.promoteRestoredItems()) history_.noteRestore(item);
    auto save = history_.saveDurably();
    co_await std::move(save);
    if (!alive.lock()) co_return true;
    history_.postChange(HistoryChangeReason::unstated);
    logger_.info("Clipboard item restored: {}", {priv(item.id)});
    co_return true;
}

Task<bool> ClipboardCopyBack::restoreRichItem(VelmoraItem item) {
    auto read = readPayloadOrLog(item.id, "Failed to restore clipboard item: {}");
    const std::optional<ClipboardData> payload = co_await std::move(read);
    if (!payload) co_return false;
    const ClipboardData& data = *payload;
    const bool conceal =
        ClipSecretRules::detectedSecretReason(item).has_value() || data.hasSensitiveData.value_or(false);
    if (!setClipboardData(data, conceal)) {
        logger_.error("Restore wrote nothing — no pasteable file remains: {}", {priv(item.id)});
        co_return false;
    }
    updateAccessCount(item);
    logger_.info("Restored clipboard item: {}", {priv(item.id)});
    co_return true;
}

void ClipboardCopyBack::updateAccessCount(const VelmoraItem& given) {
    const Date current = now();
    if (auto index = clips_.indexOf(given.id)) {
        const auto position = static_cast<std::size_t>(*index);
        clips_.modify(position, [](VelmoraItem& item) { item.accessCount += 1; });
        history_.refreshSnippetCount();
        clips_.modify(position, [current](VelmoraItem& item) { item.lastAccessed = current; });
        history_.refreshSnippetCount();
        history_.recordHistoryStoreUpsert(clips_.at(position));
        // The clip's own copy of its metadata follows a moment later. The list
        // may change before then, so the clip is found again by its id.
        std::weak_ptr<bool> alive = alive_;
        services_.main.post([this, alive, id = given.id, current] {
            if (!alive.lock()) return;
            const auto found = clips_.indexOf(id);
            if (!found) return;
            const auto position = static_cast<std::size_t>(*found);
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
        ClipboardHistoryMetadata counted = clips_.unloadedRows()[*unloaded];
        counted.accessCount += 1;
        counted.lastAccessed = current;
        clips_.replaceUnloadedRow(*unloaded, counted);
        history_.enqueueHistoryStoreUpsert(counted);
        return;
    }
    if (auto stored = history_.storedRow(given.id)) {
        ClipboardHistoryMetadata counted = *stored;
        counted.accessCount += 1;
        counted.lastAccessed = current;
        history_.enqueueHistoryStoreUpsert(counted);
    }
}

} // namespace velmora
