/*
 * Takes whole pages from the heap, pins them with mlock and hands out the raw pointer. The
 * constructor either completes both steps or throws holding nothing, and the destructor leaves
 * teardown to clear(), which works out the same rounded size again from the kept capacity.
 */
#include "app/security/protection/SecureMemory.hpp"

#include "app/crypto/SecureMemoryManager.hpp"
#include "app/security/SecurityError.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora {

SecureMemory::SecureMemory(std::size_t capacity) : capacity_(capacity) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 gives 8192, and 0 still gets one page.
    const std::size_t rounded = capacity == 0 ? page : (capacity + page - 1) / page * page;
    if (::posix_memalign(&memory_, page, rounded) != 0) {
        memory_ = nullptr;
        throw SecurityError(SecurityError::Code::memoryProtectionFailed);
    }
    if (::mlock(memory_, rounded) != 0) {
        std::free(memory_);
        memory_ = nullptr;
        throw SecurityError(SecurityError::Code::memoryProtectionFailed);
    }
    capacity_ = capacity;
}

SecureMemory::~SecureMemory() { clear(); }

void SecureMemory::clear() {
    if (isCleared_ || !memory_) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t rounded = capacity_ == 0 ? page : (capacity_ + page - 1) / page * page;
    // Must come before munlock, since unlocked pages could be swapped out with the contents still
    // in them.
    SecureMemoryManager::secureZero(memory_, rounded, rounded);
    ::munlock(memory_, rounded);
    std::free(memory_);
    memory_ = nullptr;
    isCleared_ = true;
}

} // namespace velmora
