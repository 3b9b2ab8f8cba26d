#pragma once

#include "app/security/secrets/SecretScanner.hpp"
#include "tests/app/history_operations/OperationsFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// The real manager, history store, payload files and encryption (with a fixed
// key), every operation service in place and a background executor for the
// long-text secret scan. Arrivals are built as the sync store hands them over:
// the clip's payload sealed for local storage.
class SyncMergeFixture : public OperationsFixture {
protected:
    using Outcome = HistorySyncIngest::CopiedClipMergeOutcome;

    void arrange(HistoryComponents::Inputs& dependencies) override {
        OperationsFixture::arrange(dependencies);
        dependencies.operations.background = &background;
        // Received texts past the scanner's bound are scanned on the background executor.
        dependencies.syncIngest.background = &background;
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    // Payload files written on a queue of their own, as the application writes them.
    void writePayloadsOnAQueue() { storage.setPayloadWriteExecutor(payloadWrites); }
    template <typename T>
    T awaitWithTheQueue(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        do {
            runAll();
        } while (payloadWrites.runUntilIdle() != 0);
        return handle.result();
    }
    // Where each envelope opened and each payload encoded while `work` ran.
    struct WorkPlaces {
        std::vector<Executor*> opened;
        std::vector<Executor*> encoded;
    };
    WorkPlaces placesOf(const std::function<void()>& work) {
        WorkPlaces places;
        keys.onKeyLookup = [&places] { places.opened.push_back(Executor::current()); };
        ClipboardData::setEncodingObserverForTesting([&places] { places.encoded.push_back(Executor::current()); });
        work();
        ClipboardData::setEncodingObserverForTesting(nullptr);
        keys.onKeyLookup = nullptr;
        return places;
    }

    EncryptedData seal(const ClipboardData& data) {
        const std::string encoded = data.encode();
        return encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    }
    EncryptedData arrival(const std::string& text) { return seal(textData(text)); }
    // Sealed for this computer, but its plaintext is not a payload.
    EncryptedData undecodableArrival() {
        const std::string garbage = "not a payload";
        return encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()));
    }
    // Sealed under a key this computer does not have.
    EncryptedData unopenableArrival() {
        EncryptedData sealed = arrival("from a stranger");
        sealed.ciphertext[0] ^= 0xFF;
        return sealed;
    }

    static ClipEditRecord record(std::int64_t count, std::string device, Date editedAt) {
        ClipEditRecord edit;
        edit.count = count;
        edit.deviceID = std::move(device);
        edit.editedAt = editedAt;
        return edit;
    }

    // A copied text clip whose payload holds `text`.
    VelmoraItem addCopied(const std::string& id, const std::string& text,
                          std::optional<ClipEditRecord> edit = std::nullopt,
                          std::optional<std::int64_t> revision = std::nullopt) {
        VelmoraItem item = clip(id, 10);
        item.content = text;
        item.edit = std::move(edit);
        item.syncRevision = revision;
        item.contentModifiedAt = Date(20);
        storeData(id, textData(text));
        manager->insertIntoHistory(item);
        runAll();
        return item;
    }

    std::int64_t indexOf(const std::string& id) const {
        const auto& items = manager->clipboardItems();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == id) return static_cast<std::int64_t>(i);
        }
        ADD_FAILURE() << "not loaded: " << id;
        return -1;
    }

    Task<Outcome> merge(const std::string& id, EncryptedData sealed, ClipEditRecord incoming, bool bound = true,
                        std::vector<std::string> contentTypes = {"text"}, std::int64_t revision = 5) {
        return parts->syncIngest().mergeCopiedClipEdit(indexOf(id), id, std::move(sealed), revision,
                                                       std::move(contentTypes), std::move(incoming), bound);
    }

    // The text of the error the last synced item left, or none.
    std::optional<std::string> ingestError() const {
        if (!parts->syncIngest().lastError) return std::nullopt;
        try {
            std::rethrow_exception(parts->syncIngest().lastError);
        } catch (const std::exception& error) {
            return std::string(error.what());
        } catch (...) {
            return std::string("unknown");
        }
    }

    std::size_t upsertsOf(const std::string& id) const {
        std::size_t count = 0;
        for (const auto& line : writeLog) {
            if (line == "upsert " + id || line.rfind("upsert " + id + " ", 0) == 0) ++count;
        }
        return count;
    }

    std::size_t peerReplacements() const {
        std::size_t count = 0;
        for (const auto& entry : audit.entries) count += entry.kind == "peerReplacement" ? 1 : 0;
        return count;
    }

    // A secret the bounded scan finds.
    static std::string secretText(std::uint32_t seed) {
        return "eyJ" + synthetic(90, seed) + ".eyJ" + synthetic(90, seed + 1) + "." + synthetic(90, seed + 2);
    }

    ManualExecutor payloadWrites{clock};
};

} // namespace velmora::testing
