#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

// An optional value kept on the heap: it reads and compares like
// std::optional<T>, but takes a pointer's room where it is held, so a large
// field that is seldom present costs little in a record held many times over.
// Copies are deep: a copy never shares its value with the original.
template <typename T>
class HeapOptional {
public:
    using value_type = T;

    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {} // NOLINT: implicit, as std::optional's
    HeapOptional(const T& value) : value_(std::make_unique<T>(value)) {} // NOLINT: implicit, as std::optional's
    HeapOptional(T&& value) : value_(std::make_unique<T>(std::move(value))) {} // NOLINT: implicit, as std::optional's
    HeapOptional(const std::optional<T>& value) { // NOLINT: implicit, reads as the optional it holds
        if (value) value_ = std::make_unique<T>(*value);
    }
    HeapOptional(std::optional<T>&& value) { // NOLINT: implicit, reads as the optional it holds
        if (value) value_ = std::make_unique<T>(std::move(*value));
    }
    HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    operator std::optional<T>() const { // NOLINT: implicit, reads as the optional it holds
        return value_ ? std::optional<T>(*value_) : std::nullopt;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }

    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <typename U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() { value_.reset(); }

    friend bool operator==(const HeapOptional& lhs, const HeapOptional& rhs) {
        if (!lhs.value_ || !rhs.value_) return !lhs.value_ && !rhs.value_;
        return *lhs.value_ == *rhs.value_;
    }
    friend bool operator==(const HeapOptional& lhs, const std::optional<T>& rhs) {
        if (!lhs.value_ || !rhs) return !lhs.value_ && !rhs;
        return *lhs.value_ == *rhs;
    }
    friend bool operator==(const HeapOptional& lhs, std::nullopt_t) { return !lhs.value_; }

private:
    std::unique_ptr<T> value_;
};

} // namespace velmora
