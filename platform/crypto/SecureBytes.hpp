#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace velmora {

// A byte buffer for secrets. Every block of storage it lets go of is wiped
// first: on destruction, on assignment, on clear() and when it grows.
class SecureBytes {
public:
    // Called with each block right after it was wiped and before it is freed.
    using WipeObserver = void (*)(const std::uint8_t* data, std::size_t size);

    SecureBytes() = default;
    // `size` zero bytes.
    explicit SecureBytes(std::size_t size);
    explicit SecureBytes(std::span<const std::uint8_t> bytes);

    SecureBytes(const SecureBytes& other) = default;
    SecureBytes(SecureBytes&& other) noexcept = default;
    SecureBytes& operator=(const SecureBytes& other);
    SecureBytes& operator=(SecureBytes&& other) noexcept = default;
    ~SecureBytes() = default;

    std::uint8_t* data() { return storage_.data(); }
    const std::uint8_t* data() const { return storage_.data(); }
    std::size_t size() const { return storage_.size(); }
    bool empty() const { return storage_.empty(); }
    std::uint8_t* begin() { return storage_.data(); }
    std::uint8_t* end() { return storage_.data() + storage_.size(); }
    const std::uint8_t* begin() const { return storage_.data(); }
    const std::uint8_t* end() const { return storage_.data() + storage_.size(); }
    std::uint8_t& operator[](std::size_t index) { return storage_[index]; }
    std::uint8_t operator[](std::size_t index) const { return storage_[index]; }

    // Wipes and frees the storage; the buffer is empty afterwards.
    void clear();

    // Constant time for buffers of equal size.
    friend bool operator==(const SecureBytes& lhs, const SecureBytes& rhs);

    // Lets tests watch the wiping; returns the previous observer.
    static WipeObserver setWipeObserver(WipeObserver observer);

private:
    static void wipeAndFree(void* data, std::size_t size) noexcept;

    template <typename T>
    struct ZeroingAllocator {
        using value_type = T;
        ZeroingAllocator() = default;
        template <typename U>
        ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}
        T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
        void deallocate(T* pointer, std::size_t count) noexcept { wipeAndFree(pointer, count * sizeof(T)); }
        template <typename U>
        bool operator==(const ZeroingAllocator<U>&) const noexcept { return true; }
    };

    std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>> storage_;
};

} // namespace velmora
