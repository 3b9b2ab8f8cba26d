#pragma once

#include <cstddef>

namespace velmora {

// A page-locked block of memory for secrets: kept out of swap, and overwritten
// with zeros, unlocked and freed when destroyed unless already cleared.
class SecureMemory {
public:
    // Throws SecurityError(memoryProtectionFailed) when the block cannot be
    // allocated or locked.
    explicit SecureMemory(std::size_t capacity);
    ~SecureMemory();
    SecureMemory(const SecureMemory&) = delete;
    SecureMemory& operator=(const SecureMemory&) = delete;

    std::size_t capacity() const { return capacity_; }
    void* memory() const { return memory_; }
    bool isCleared() const { return isCleared_; }
    // Zeroes, unlocks and frees the block now; later calls and the destructor do nothing.
    void clear();

private:
    std::size_t capacity_;
    void* memory_ = nullptr;
    bool isCleared_ = false;
};

} // namespace velmora
