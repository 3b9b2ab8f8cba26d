/*
 * Keeps a password and its closing NUL in one heap block that is wiped before release and changes
 * hands by move.
 */
#include "platform/auth/PasswordBuffer.hpp"

#include "platform/crypto/SecureZero.hpp"

#include <utility>

namespace velmora {

PasswordBuffer::PasswordBuffer(std::string_view text) {
    // One allocation up front: push_back cannot then reallocate and leave an unwiped copy behind
    // in freed memory.
    bytes_.reserve(text.size() + 1);
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back('\0');
}

PasswordBuffer::~PasswordBuffer() { clear(); }

PasswordBuffer::PasswordBuffer(PasswordBuffer&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

PasswordBuffer& PasswordBuffer::operator=(PasswordBuffer&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void PasswordBuffer::clear() noexcept {
    if (!bytes_.empty()) secureZero(bytes_.data(), bytes_.size());
    bytes_.clear();
}

} // namespace velmora
