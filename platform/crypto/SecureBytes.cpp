/*
 * Holds secret bytes in a vector whose allocator releases each block through wipeAndFree, so
 * copying, swapping and destruction need no wiping code of their own. One process-wide observer
 * may look at each block after the wipe.
 */
#include "platform/crypto/SecureBytes.hpp"

#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/SecureZero.hpp"

#include <atomic>

namespace velmora {

namespace {

std::atomic<SecureBytes::WipeObserver>& wipeObserver() {
    static std::atomic<SecureBytes::WipeObserver> observer{nullptr};
    return observer;
}

} // namespace

SecureBytes::SecureBytes(std::size_t size) : storage_(size) {}

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes) : storage_(bytes.begin(), bytes.end()) {}

SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
    if (this != &other) {
        // Copy into fresh storage so the old block is wiped as a whole rather
        // than partly overwritten.
        SecureBytes copy(other);
        // The old block leaves with `copy` and is wiped by its destructor; if the copy throws,
        // this object is unchanged.
        storage_.swap(copy.storage_);
    }
    return *this;
}

void SecureBytes::clear() {
    // Swapping with an empty vector forces the release, whereas vector::clear() would keep the
    // block and its contents.
    decltype(storage_) released;
    storage_.swap(released);
}

bool operator==(const SecureBytes& lhs, const SecureBytes& rhs) {
    return constantTimeEquals(lhs, rhs);
}

SecureBytes::WipeObserver SecureBytes::setWipeObserver(WipeObserver observer) {
    return wipeObserver().exchange(observer);
}

// Here `size` is the block's whole capacity.
void SecureBytes::wipeAndFree(void* data, std::size_t size) noexcept {
    secureZero(data, size);
    if (WipeObserver observer = wipeObserver().load(std::memory_order_acquire)) {
        observer(static_cast<const std::uint8_t*>(data), size);
    }
    ::operator delete(data);
}

} // namespace velmora
