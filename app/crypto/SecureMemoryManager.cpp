#include "app/crypto/SecureMemoryManager.hpp"

#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velmora {

namespace {

const Logger& secureMemoryManagerLogger() {
    static const Logger instance("SecureMemory");
    return instance;
}

// The bounded fill: zeroes at most destSize bytes and answers non-zero when
// it could not zero all `count` bytes asked for.
int boundedZero(void* pointer, std::size_t destSize, std::size_t count) noexcept {
    if (pointer == nullptr) return destSize == 0 && count == 0 ? 0 : EINVAL;
    velmora::secureZero(pointer, std::min(destSize, count));
    return count > destSize ? EINVAL : 0;
}

} // namespace

void SecureMemoryManager::secureZero(void* pointer, std::size_t destSize, std::size_t count) noexcept {
    const int rc = boundedZero(pointer, destSize, count);
    if (rc == 0) return;
    try {
        secureMemoryManagerLogger().fault("memset_s failed rc={} destSize={} count={} (CLIP-540)",
                                          {pub(rc), pub(destSize), pub(count)});
    } catch (...) {
        // ignored: the one line there was to write could not be written, and a wipe must not turn into
        // a crash, so the wipe's failure goes unreported rather than ending the process.
    }
}

SecureMemoryManager::SecureData::SecureData(Bytes data) : data_(std::move(data)) {}

SecureMemoryManager::SecureData::~SecureData() { clear(); }

void SecureMemoryManager::SecureData::clear() {
    MutexLock guard(lock_);
    if (isCleared_) return;
    if (data_) SecureMemoryManager::secureZero(data_->data(), data_->size(), data_->size());
    data_.reset();
    isCleared_ = true;
}

bool SecureMemoryManager::SecureData::isCleared() const {
    MutexLock guard(lock_);
    return isCleared_;
}

std::optional<Bytes> SecureMemoryManager::SecureData::data() const {
    MutexLock guard(lock_);
    return data_;
}

SecureMemoryManager::SecureString::SecureString(std::string text) : characters_(std::move(text)) {}

SecureMemoryManager::SecureString::~SecureString() { clear(); }

void SecureMemoryManager::SecureString::clear() {
    MutexLock guard(lock_);
    if (isCleared_) return;
    if (characters_) SecureMemoryManager::secureZero(characters_->data(), characters_->size(), characters_->size());
    characters_.reset();
    isCleared_ = true;
}

bool SecureMemoryManager::SecureString::isCleared() const {
    MutexLock guard(lock_);
    return isCleared_;
}

std::optional<std::string> SecureMemoryManager::SecureString::text() const {
    MutexLock guard(lock_);
    return characters_;
}

} // namespace velmora
