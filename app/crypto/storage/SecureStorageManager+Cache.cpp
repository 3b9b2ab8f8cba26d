/*
 * Keeps recently used encrypted payloads in memory in front of the payload folder. A read is
 * answered from memory when it can be. Otherwise it goes to the background executor for the disk
 * work and returns to the main one, where the result or the error is delivered. The coroutines
 * here move to the main executor before they touch the cache. A record's cost in bytes decides
 * whether it is kept at all.
 */
#include "app/crypto/storage/SecureStorageManager.hpp"

#include "platform/runtime/ResumeOn.hpp"

#include <sys/stat.h>

#include <exception>
#include <optional>


namespace velmora {

void SecureStorageManager::configureCache() {
    logger_.debug("Configured storage cache: {} items, {}MB limit, {}KB at most a record",
                  {pub(cacheCountLimit), pub(cacheSizeLimit / (1024 * 1024)), pub(largestCachedRecord / 1024)});
}

void SecureStorageManager::cacheRecord(const std::string& identifier, EncryptedData record) {
    const std::size_t cost = cacheCost(record);
    if (!keepsInCache(cost)) {
        // What was cached for the identifier is an older payload now.
        readCache_.remove(identifier);
        return;
    }
    // Least recently used first.
    readCache_.insert(identifier, std::move(record), cost);
}

// Counts the variable-length byte buffers only, not the identifier or the cache's own bookkeeping.
// A 1,000-byte ciphertext with a 12-byte nonce, a 16-byte tag, a 32-byte salt and nothing else
// costs 1,060.
std::size_t SecureStorageManager::cacheCost(const EncryptedData& record) {
    return record.ciphertext.size() + record.nonce.size() + record.tag.size() + record.salt.size() +
           (record.associatedData ? record.associatedData->size() : 0) + record.metadata.nonce.size() +
           record.metadata.authTag.size();
}

std::optional<EncryptedData> SecureStorageManager::getCachedData(const std::string& identifier) {
    return readCache_.get(identifier);
}

bool SecureStorageManager::isCached(const std::string& identifier) const { return readCache_.contains(identifier); }

// Both arguments are taken by value, since the coroutine may still be waiting for the main
// executor when the caller's own objects are gone.
Task<void> SecureStorageManager::updateCache(EncryptedData record, std::string identifier) {
    co_await resumeOn(main_);
    cacheRecord(identifier, std::move(record));
}

std::size_t SecureStorageManager::currentCacheBytes() const { return readCache_.totalCost(); }

std::size_t SecureStorageManager::cachedRecordCount() const { return readCache_.count(); }

void SecureStorageManager::evictFromCaches(const std::string& identifier) { readCache_.remove(identifier); }

Task<EncryptedData> SecureStorageManager::retrieve(std::string identifier) {
    co_await resumeOn(main_);
    if (auto cached = getCachedData(identifier)) {
        logger_.debug("Cache hit for {}", {priv(identifier)});
        co_return std::move(*cached);
    }
    const auto start = main_.now();
    // A large payload takes seconds to read and unpack: that is done off the main thread, and its
    // answer, or its failure, comes back to it.
    co_await resumeOn(background_);
    std::optional<EncryptedData> read;
    std::exception_ptr failure;
    try {
        read = readStoredPayload(identifier);
    } catch (const std::exception&) {
        // Held rather than handled here: a coroutine cannot await inside a catch block, and the
        // caller should see the error on the main executor.
        failure = std::current_exception();
    }
    co_await resumeOn(main_);
    if (failure) std::rethrow_exception(failure);
    // Without a failure the optional is filled, as the read either returns a record or throws.
    EncryptedData record = std::move(*read);
    // A copy for the cache only when it keeps it.
    if (keepsInCache(cacheCost(record))) {
        cacheRecord(identifier, record);
    } else {
        readCache_.remove(identifier);
    }
    logger_.debug("Disk read for {}: {}ms", {priv(identifier), pub(formatMilliseconds(main_.now() - start))});
    co_return record;
}

// A cached record answers without touching the disk. An invalid identifier or a folder that cannot
// be prepared answers false rather than throwing.
bool SecureStorageManager::exists(const std::string& identifier) {
    if (isCached(identifier)) return true;
    if (!isValidIdentifier(identifier)) return false;
    try {
        ensureFolder();
    } catch (const std::exception& error) {
        logger_.error("Failed to check file existence: {}", {priv(std::string(error.what()))});
        return false;
    }
    struct stat st {};
    return ::stat(payloadPath(identifier).c_str(), &st) == 0;
}

} // namespace velmora
