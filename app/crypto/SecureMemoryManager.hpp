#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

// The place for wiping sensitive bytes from memory, and two holders that
// wipe what they hold when cleared or destroyed.
class SecureMemoryManager {
public:
    // Zeroes min(destSize, count) bytes at `pointer` in a way the compiler may
    // not remove. A count larger than the destination, or a null pointer with
    // a non-zero size, is reported in the fault log; the caller is not told.
    static void secureZero(void* pointer, std::size_t destSize, std::size_t count) noexcept;

    // Bytes that are wiped on clear() and on destruction.
    class SecureData {
    public:
        explicit SecureData(Bytes data);
        ~SecureData();
        SecureData(const SecureData&) = delete;
        SecureData& operator=(const SecureData&) = delete;

        // Wipes and drops the bytes once; later calls do nothing. Thread-safe.
        void clear();
        bool isCleared() const;
        // A copy of the bytes; absent once cleared.
        std::optional<Bytes> data() const;

    private:
        mutable Mutex lock_;
        std::optional<Bytes> data_ GUARDED_BY(lock_);
        bool isCleared_ GUARDED_BY(lock_) = false;
    };

    // Text whose characters are overwritten with NUL on clear() and on destruction.
    class SecureString {
    public:
        explicit SecureString(std::string text);
        ~SecureString();
        SecureString(const SecureString&) = delete;
        SecureString& operator=(const SecureString&) = delete;

        // Overwrites and drops the text once; later calls do nothing. Thread-safe.
        void clear();
        bool isCleared() const;
        // A copy of the text; absent once cleared.
        std::optional<std::string> text() const;

    private:
        mutable Mutex lock_;
        std::optional<std::string> characters_ GUARDED_BY(lock_);
        bool isCleared_ GUARDED_BY(lock_) = false;
    };
};

} // namespace velmora
