#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora {

// Holds a typed password and overwrites it with zeros when it goes away (or
// on clear()). Move-only; never copied into a std::string, never logged.
class PasswordBuffer {
public:
    PasswordBuffer() = default;
    explicit PasswordBuffer(std::string_view text);
    ~PasswordBuffer();
    PasswordBuffer(PasswordBuffer&& other) noexcept;
    PasswordBuffer& operator=(PasswordBuffer&& other) noexcept;
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;

    // NUL-terminated.
    const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }
    void clear() noexcept;

private:
    std::vector<char> bytes_;
};

} // namespace velmora
