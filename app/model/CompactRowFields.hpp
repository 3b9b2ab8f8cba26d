#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "platform/foundation/Dates.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

// Field types of the header row, made small: a history holds one row per
// clip, 100,000 of them at once, so each byte of a row counts 100,000 times.
// Each reads like the standard type it stands for (std::optional<Date>,
// std::optional<std::string>, std::vector<ClipboardContentType>) and converts
// to it, so code written against the standard type keeps working.

// An optional date in a date's room: the absent date is one NaN bit pattern
// that no JSON number, no clock and no arithmetic gives (a signalling NaN with
// a payload of its own). Should that very pattern be set as a date, it is kept
// as the ordinary quiet NaN instead: still a date present, still not a number.
class CompactOptionalDate {
public:
    using value_type = Date;

    constexpr CompactOptionalDate() noexcept = default;
    constexpr CompactOptionalDate(std::nullopt_t) noexcept {}            // NOLINT: implicit, as std::optional's
    CompactOptionalDate(Date value) noexcept : value_(present(value)) {} // NOLINT: implicit, as std::optional's
    CompactOptionalDate(const std::optional<Date>& value) noexcept // NOLINT: implicit, reads as the optional it is
        : value_(value ? present(*value) : absent()) {}

    operator std::optional<Date>() const noexcept { // NOLINT: implicit, reads as the optional it is
        return has_value() ? std::optional<Date>(value_) : std::nullopt;
    }

    bool has_value() const noexcept { return bitsOf(value_) != absentBits; }
    explicit operator bool() const noexcept { return has_value(); }
    const Date& operator*() const noexcept { return value_; }
    const Date* operator->() const noexcept { return &value_; }
    const Date& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    Date value_or(Date fallback) const noexcept { return has_value() ? value_ : fallback; }
    void reset() noexcept { value_ = absent(); }
    Date& emplace(Date value) noexcept {
        value_ = present(value);
        return value_;
    }

    // As std::optional<Date> compares: absent equals absent, and a present
    // date compares by value (a NaN equal to nothing).
    friend bool operator==(const CompactOptionalDate& lhs, const CompactOptionalDate& rhs) noexcept {
        if (!lhs.has_value() || !rhs.has_value()) return lhs.has_value() == rhs.has_value();
        return lhs.value_ == rhs.value_;
    }
    friend bool operator==(const CompactOptionalDate& lhs, const std::optional<Date>& rhs) noexcept {
        return lhs == CompactOptionalDate(rhs);
    }
    friend bool operator==(const CompactOptionalDate& lhs, Date rhs) noexcept {
        return lhs.has_value() && lhs.value_ == rhs;
    }
    friend bool operator==(const CompactOptionalDate& lhs, std::nullopt_t) noexcept { return !lhs.has_value(); }

    static constexpr std::uint64_t absentBits = 0x7FF4'0A85'E17D'A7E5ULL;

private:
    static std::uint64_t bitsOf(Date date) noexcept {
        return std::bit_cast<std::uint64_t>(date.timeIntervalSinceReferenceDate());
    }
    static Date absent() noexcept { return Date(std::bit_cast<double>(absentBits)); }
    static Date present(Date value) noexcept {
        return bitsOf(value) == absentBits ? Date(std::numeric_limits<double>::quiet_NaN()) : value;
    }

    Date value_ = Date(std::bit_cast<double>(absentBits));
};

// An optional 64-bit number in nine bytes aligned to one: the number's bytes
// and a presence byte, so that it can sit among the byte-aligned fields at a
// row's end instead of taking the 16 bytes std::optional<std::int64_t> takes
// with its padding. Every value of the number may be held.
class CompactOptionalInt64 {
public:
    using value_type = std::int64_t;

    constexpr CompactOptionalInt64() noexcept = default;
    constexpr CompactOptionalInt64(std::nullopt_t) noexcept {}                // NOLINT: implicit, as std::optional's
    CompactOptionalInt64(std::int64_t value) noexcept { emplace(value); }   // NOLINT: implicit, as std::optional's
    CompactOptionalInt64(const std::optional<std::int64_t>& value) noexcept { // NOLINT: implicit, reads as the optional
        if (value) emplace(*value);
    }

    operator std::optional<std::int64_t>() const noexcept { // NOLINT: implicit, reads as the optional it is
        return has_value() ? std::optional<std::int64_t>(stored()) : std::nullopt;
    }

    bool has_value() const noexcept { return present_ != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    // By value: the number's bytes are not aligned for a reference to them.
    std::int64_t operator*() const noexcept { return stored(); }
    std::int64_t value() const {
        if (!has_value()) throw std::bad_optional_access();
        return stored();
    }
    std::int64_t value_or(std::int64_t fallback) const noexcept { return has_value() ? stored() : fallback; }
    void reset() noexcept {
        std::memset(bytes_, 0, sizeof(bytes_));
        present_ = 0;
    }
    std::int64_t emplace(std::int64_t value) noexcept {
        std::memcpy(bytes_, &value, sizeof(bytes_));
        present_ = 1;
        return value;
    }

    // As std::optional<std::int64_t> compares: absent equals absent and comes
    // before every number.
    friend bool operator==(const CompactOptionalInt64& lhs, const CompactOptionalInt64& rhs) noexcept {
        return std::optional<std::int64_t>(lhs) == std::optional<std::int64_t>(rhs);
    }
    friend bool operator==(const CompactOptionalInt64& lhs, const std::optional<std::int64_t>& rhs) noexcept {
        return std::optional<std::int64_t>(lhs) == rhs;
    }
    friend bool operator==(const CompactOptionalInt64& lhs, std::int64_t rhs) noexcept {
        return lhs.has_value() && lhs.stored() == rhs;
    }
    friend bool operator==(const CompactOptionalInt64& lhs, std::nullopt_t) noexcept { return !lhs.has_value(); }
    friend std::strong_ordering operator<=>(const CompactOptionalInt64& lhs, const CompactOptionalInt64& rhs) noexcept {
        return std::optional<std::int64_t>(lhs) <=> std::optional<std::int64_t>(rhs);
    }

private:
    std::int64_t stored() const noexcept {
        std::int64_t value = 0;
        std::memcpy(&value, bytes_, sizeof(bytes_));
        return value;
    }

    unsigned char bytes_[sizeof(std::int64_t)] = {};
    unsigned char present_ = 0;
};

// An optional enumeration of one byte whose values are all below 0xFF, in
// that one byte: 0xFF stands for the absent value.
template <typename Enum>
class CompactOptionalEnum {
    static_assert(std::is_enum_v<Enum> && sizeof(Enum) == 1);
    using Underlying = std::underlying_type_t<Enum>;
    static constexpr auto absentByte = static_cast<Underlying>(std::numeric_limits<Underlying>::max());

public:
    using value_type = Enum;

    constexpr CompactOptionalEnum() noexcept = default;
    constexpr CompactOptionalEnum(std::nullopt_t) noexcept {} // NOLINT: implicit, as std::optional's
    constexpr CompactOptionalEnum(Enum value) noexcept         // NOLINT: implicit, as std::optional's
        : byte_(static_cast<Underlying>(value)) {}
    constexpr CompactOptionalEnum(const std::optional<Enum>& value) noexcept // NOLINT: implicit, reads as the optional
        : byte_(value ? static_cast<Underlying>(*value) : absentByte) {}

    constexpr operator std::optional<Enum>() const noexcept { // NOLINT: implicit, reads as the optional it is
        return has_value() ? std::optional<Enum>(static_cast<Enum>(byte_)) : std::nullopt;
    }

    constexpr bool has_value() const noexcept { return byte_ != absentByte; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr Enum operator*() const noexcept { return static_cast<Enum>(byte_); }
    constexpr Enum value() const {
        if (!has_value()) throw std::bad_optional_access();
        return static_cast<Enum>(byte_);
    }
    constexpr Enum value_or(Enum fallback) const noexcept { return has_value() ? static_cast<Enum>(byte_) : fallback; }
    constexpr void reset() noexcept { byte_ = absentByte; }
    constexpr Enum emplace(Enum value) noexcept {
        byte_ = static_cast<Underlying>(value);
        return value;
    }

    friend constexpr bool operator==(const CompactOptionalEnum&, const CompactOptionalEnum&) noexcept = default;
    friend constexpr bool operator==(const CompactOptionalEnum& lhs, const std::optional<Enum>& rhs) noexcept {
        return std::optional<Enum>(lhs) == rhs;
    }
    friend constexpr bool operator==(const CompactOptionalEnum& lhs, Enum rhs) noexcept {
        return lhs.byte_ == static_cast<Underlying>(rhs);
    }
    friend constexpr bool operator==(const CompactOptionalEnum& lhs, std::nullopt_t) noexcept {
        return !lhs.has_value();
    }

private:
    Underlying byte_ = absentByte;
};

// An optional text of the few that many rows share (a category, a source
// application, a bundle identifier, a device id): the number of its entry in
// a table of the distinct values seen, each kept once for the life of the
// process, in four bytes. Rows with the same value hold the same number; an
// absent value holds 0. Any value may be held: the table just grows by it.
class InternedText {
public:
    using value_type = std::string;

    InternedText() noexcept = default;
    InternedText(std::nullopt_t) noexcept {}                          // NOLINT: implicit, as std::optional's
    InternedText(std::string_view value) : index_(intern(value)) {}   // NOLINT: implicit, as std::optional's
    InternedText(const std::string& value) : index_(intern(value)) {} // NOLINT: implicit, as std::optional's
    InternedText(const char* value) : index_(intern(value)) {}        // NOLINT: implicit, as std::optional's
    InternedText(const std::optional<std::string>& value)             // NOLINT: implicit, reads as the optional it is
        : index_(value ? intern(*value) : 0) {}

    // The value itself, as every reader of an optional text takes it.
    operator const std::optional<std::string>&() const noexcept { return valueAt(index_); } // NOLINT: implicit
    const std::optional<std::string>& get() const noexcept { return valueAt(index_); }

    bool has_value() const noexcept { return index_ != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    const std::string& operator*() const noexcept { return *valueAt(index_); }
    const std::string* operator->() const noexcept { return &*valueAt(index_); }
    const std::string& value() const { return valueAt(index_).value(); }
    std::string value_or(std::string_view fallback) const { return has_value() ? **this : std::string(fallback); }
    void reset() noexcept { index_ = 0; }

    // Byte for byte, as std::optional<std::string> compares: one table entry per value.
    friend bool operator==(const InternedText& lhs, const InternedText& rhs) noexcept {
        return lhs.index_ == rhs.index_;
    }
    friend bool operator==(const InternedText& lhs, const std::optional<std::string>& rhs) { return lhs.get() == rhs; }
    friend bool operator==(const InternedText& lhs, std::string_view rhs) { return lhs.has_value() && *lhs == rhs; }
    friend bool operator==(const InternedText& lhs, const std::string& rhs) { return lhs.has_value() && *lhs == rhs; }
    friend bool operator==(const InternedText& lhs, const char* rhs) { return lhs.has_value() && *lhs == rhs; }
    friend bool operator==(const InternedText& lhs, std::nullopt_t) noexcept { return !lhs.has_value(); }

    // The number of its entry: the same for equal values, 0 for none.
    std::uint32_t number() const noexcept { return index_; }

    // How many distinct values the table holds (for tests and measurements).
    static std::size_t internedCount();

private:
    // The entry of a number the table handed out (0: the shared none).
    static const std::optional<std::string>& valueAt(std::uint32_t index) noexcept;
    static std::uint32_t intern(std::string_view value);

    std::uint32_t index_ = 0;
};

// Three interned texts that go together (a row's source application, its bundle
// identifier and its origin device: one program on one computer), kept as one
// number in a table of the distinct threes seen, each kept for the life of the
// process, in four bytes where the three numbers would take twelve. Rows with
// the same three hold the same number; three absent values hold 0.
class InternedTextTriple {
public:
    InternedTextTriple() noexcept = default;
    InternedTextTriple(InternedText first, InternedText second, InternedText third);

    const InternedText& first() const noexcept { return valuesAt(index_)[0]; }
    const InternedText& second() const noexcept { return valuesAt(index_)[1]; }
    const InternedText& third() const noexcept { return valuesAt(index_)[2]; }

    // As the three texts compare: one table entry per three.
    friend bool operator==(const InternedTextTriple& lhs, const InternedTextTriple& rhs) noexcept {
        return lhs.index_ == rhs.index_;
    }

    // How many distinct threes the table holds (for tests and measurements).
    static std::size_t internedCount();

private:
    using Values = std::array<InternedText, 3>;
    static const Values& valuesAt(std::uint32_t index) noexcept;

    std::uint32_t index_ = 0;
};

// A list of content types kept in order as given, in a pointer's room: up
// to 7 types sit in the object itself (a row lists one to three), a longer
// list on the heap. The first byte tells them apart: a list kept inline
// writes its length there as an odd number (2n + 1), and the types after it;
// a longer one keeps the pointer to its vector, whose lowest byte is even (a
// heap block is aligned).
class ContentTypeList {
public:
    using value_type = ClipboardContentType;
    using const_iterator = const ClipboardContentType*;
    using iterator = const_iterator;
    using size_type = std::size_t;

    static constexpr std::size_t inlineCapacity = 7;

    ContentTypeList() noexcept = default;
    ContentTypeList(std::initializer_list<ClipboardContentType> types) { assign(types.begin(), types.end()); }
    ContentTypeList(const std::vector<ClipboardContentType>& types) { // NOLINT: implicit, reads as the list it is
        assign(types.data(), types.data() + types.size());
    }
    ContentTypeList(const ClipboardContentType* first, const ClipboardContentType* last) { assign(first, last); }
    template <typename Iterator>
    ContentTypeList(Iterator first, Iterator last) {
        const std::vector<ClipboardContentType> types(first, last);
        assign(types.data(), types.data() + types.size());
    }
    ContentTypeList(const ContentTypeList& other) { assign(other.begin(), other.end()); }
    ContentTypeList(ContentTypeList&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
        other.makeEmpty();
    }
    ContentTypeList& operator=(const ContentTypeList& other) {
        if (this != &other) {
            ContentTypeList copy(other);
            swap(copy);
        }
        return *this;
    }
    ContentTypeList& operator=(ContentTypeList&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
            other.makeEmpty();
        }
        return *this;
    }
    ContentTypeList& operator=(std::initializer_list<ClipboardContentType> types) {
        ContentTypeList copy(types);
        swap(copy);
        return *this;
    }
    ~ContentTypeList() { release(); }

    operator std::vector<ClipboardContentType>() const { return {begin(), end()}; } // NOLINT: implicit
    std::vector<ClipboardContentType> toVector() const { return {begin(), end()}; }

    const ClipboardContentType* data() const noexcept {
        return onHeap() ? heap()->data() : reinterpret_cast<const ClipboardContentType*>(bytes_ + 1);
    }
    std::size_t size() const noexcept { return onHeap() ? heap()->size() : std::size_t{bytes_[0]} >> 1; }
    bool empty() const noexcept { return size() == 0; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    ClipboardContentType operator[](std::size_t index) const noexcept { return data()[index]; }
    ClipboardContentType front() const noexcept { return *begin(); }
    ClipboardContentType back() const noexcept { return *(end() - 1); }

    void push_back(ClipboardContentType type) {
        std::vector<ClipboardContentType> types = toVector();
        types.push_back(type);
        ContentTypeList grown(types);
        swap(grown);
    }
    void clear() noexcept {
        release();
        makeEmpty();
    }

    void swap(ContentTypeList& other) noexcept {
        unsigned char bytes[sizeof(bytes_)];
        std::memcpy(bytes, bytes_, sizeof(bytes_));
        std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
        std::memcpy(other.bytes_, bytes, sizeof(bytes_));
    }

    friend bool operator==(const ContentTypeList& lhs, const ContentTypeList& rhs) noexcept {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
    }
    friend bool operator==(const ContentTypeList& lhs, const std::vector<ClipboardContentType>& rhs) noexcept {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
    }

    // Whether the list lives on the heap (for tests).
    bool isOnHeap() const noexcept { return onHeap(); }

private:
    // The pointer's lowest byte comes first in memory.
    static_assert(std::endian::native == std::endian::little);
    static_assert(sizeof(void*) == 8);
    static_assert(sizeof(ClipboardContentType) == 1);

    bool onHeap() const noexcept { return (bytes_[0] & 1U) == 0; }
    std::vector<ClipboardContentType>* heap() const noexcept {
        std::vector<ClipboardContentType>* pointer = nullptr;
        std::memcpy(&pointer, bytes_, sizeof(pointer));
        return pointer;
    }
    void makeEmpty() noexcept { bytes_[0] = 1; }
    void assign(const ClipboardContentType* first, const ClipboardContentType* last) {
        const auto count = static_cast<std::size_t>(last - first);
        if (count <= inlineCapacity) {
            if (count != 0) std::memcpy(bytes_ + 1, first, count);
            bytes_[0] = static_cast<unsigned char>(2 * count + 1);
            return;
        }
        auto* pointer = new std::vector<ClipboardContentType>(first, last);
        std::memcpy(bytes_, &pointer, sizeof(pointer));
    }
    void release() noexcept {
        if (onHeap()) delete heap();
    }

    unsigned char bytes_[8] = {1};
};

// A text kept in the object itself, in InlineBytes and one byte more: a UUID
// of 36 characters in either case (16 bytes) and, where it fits, a hex digest
// of 64 lowercase digits (32 bytes) are packed to their bytes, any other text
// of up to InlineBytes is kept as it is, and a longer one goes to the heap.
// Every text reads back byte for byte.
template <std::size_t InlineBytes>
class BasicPackedText {
    static_assert(InlineBytes >= 16 && InlineBytes < 0x80);
public:
    // A text read out of a packed one, held in place: no heap block for any
    // packed or inline shape. Neither copied nor moved (its view points into it).
    class Unpacked {
    public:
        Unpacked(const Unpacked&) = delete;
        Unpacked& operator=(const Unpacked&) = delete;
        operator std::string_view() const noexcept { return view_; } // NOLINT: implicit, reads as the text it is
        std::string_view view() const noexcept { return view_; }
        friend bool operator==(const Unpacked& lhs, std::string_view rhs) noexcept { return lhs.view_ == rhs; }

    private:
        friend class BasicPackedText;
        explicit Unpacked(const BasicPackedText& text) {
            text.read([this](std::string_view view) {
                if (view.size() <= sizeof(buffer_)) {
                    if (!view.empty()) std::memcpy(buffer_, view.data(), view.size());
                    view_ = std::string_view(buffer_, view.size());
                } else {
                    view_ = view; // the heap's text, which outlives this
                }
            });
        }
        char buffer_[64];
        std::string_view view_;
    };

    BasicPackedText() noexcept = default;
    BasicPackedText(std::string_view text) { assign(text); }   // NOLINT: implicit, as std::string's
    BasicPackedText(const std::string& text) { assign(text); } // NOLINT: implicit, as std::string's
    BasicPackedText(const char* text) { assign(text); }        // NOLINT: implicit, as std::string's
    BasicPackedText(const BasicPackedText& other) {
        if (other.form_ == Form::heap) {
            assign(*other.heap());
        } else {
            std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
            form_ = other.form_;
        }
    }
    BasicPackedText(BasicPackedText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
        form_ = std::exchange(other.form_, Form{0});
    }
    BasicPackedText& operator=(const BasicPackedText& other) {
        if (this != &other) {
            BasicPackedText copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    BasicPackedText& operator=(BasicPackedText&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
            form_ = std::exchange(other.form_, Form{0});
        }
        return *this;
    }
    ~BasicPackedText() { release(); }

    // The text, read out beside the caller: a view that lasts while the result does.
    Unpacked unpacked() const { return Unpacked(*this); }

    // Calls `body` with the text as a view that lasts for the call.
    template <typename Body>
    decltype(auto) read(Body&& body) const {
        char buffer[64];
        switch (form_) {
        case Form::lowerHexDigest:
            if constexpr (packsHexDigests) {
                unpackHex(bytes_, 32, buffer, lowerDigits);
                return body(std::string_view(buffer, 64));
            }
            [[fallthrough]]; // a form this size never takes
        case Form::upperUUID:
        case Form::lowerUUID: {
            unpackUUID(buffer, form_ == Form::upperUUID ? upperDigits : lowerDigits);
            return body(std::string_view(buffer, 36));
        }
        case Form::heap:
            return body(std::string_view(*heap()));
        default:
            return body(std::string_view(reinterpret_cast<const char*>(bytes_), static_cast<std::size_t>(form_)));
        }
    }

    operator std::string() const { return str(); } // NOLINT: implicit, reads as the text it is
    // The texts' bytes compared in order, as std::string compares them.
    int compare(std::string_view other) const {
        return read([other](std::string_view view) { return view.compare(other); });
    }
    friend bool operator<(const BasicPackedText& lhs, const BasicPackedText& rhs) {
        if (lhs.form_ == rhs.form_ && (lhs.form_ == Form::lowerUUID || lhs.form_ == Form::upperUUID)) {
            // Digits of one case sort as the values they stand for.
            return std::memcmp(lhs.bytes_, rhs.bytes_, 16) < 0;
        }
        return lhs.read([&rhs](std::string_view left) { return rhs.compare(left) > 0; });
    }
    std::string str() const {
        std::string text;
        read([&text](std::string_view view) { text.assign(view); });
        return text;
    }
    std::size_t size() const noexcept {
        switch (form_) {
        case Form::lowerHexDigest:
            return 64;
        case Form::upperUUID:
        case Form::lowerUUID:
            return 36;
        case Form::heap:
            return heap()->size();
        default:
            return static_cast<std::size_t>(form_);
        }
    }
    bool empty() const noexcept { return size() == 0; }

    // A text has one form, so two texts are equal when their forms and kept bytes are: a history
    // looking for a checksum among its rows compares bytes, without unpacking any.
    friend bool operator==(const BasicPackedText& lhs, const BasicPackedText& rhs) {
        if (lhs.form_ != rhs.form_) return false;
        if (lhs.form_ == Form::heap) return *lhs.heap() == *rhs.heap();
        return std::memcmp(lhs.bytes_, rhs.bytes_, lhs.keptBytes()) == 0;
    }
    friend bool operator==(const BasicPackedText& lhs, std::string_view rhs) {
        if (lhs.size() != rhs.size()) return false;
        if (lhs.form_ == Form::heap) return *lhs.heap() == rhs;
        unsigned char bytes[inlineBytes];
        return formOf(rhs, bytes) == lhs.form_ && std::memcmp(lhs.bytes_, bytes, lhs.keptBytes()) == 0;
    }
    friend bool operator==(const BasicPackedText& lhs, const std::string& rhs) { return lhs == std::string_view(rhs); }
    friend bool operator==(const BasicPackedText& lhs, const char* rhs) { return lhs == std::string_view(rhs); }
    // Joined to another text, as a std::string joins.
    friend std::string operator+(const BasicPackedText& lhs, std::string_view rhs) {
        std::string joined = lhs.str();
        joined.append(rhs);
        return joined;
    }
    friend std::string operator+(std::string_view lhs, const BasicPackedText& rhs) {
        std::string joined(lhs);
        rhs.read([&joined](std::string_view text) { joined.append(text); });
        return joined;
    }
    friend std::ostream& operator<<(std::ostream& stream, const BasicPackedText& text) {
        return text.read([&stream](std::string_view view) -> std::ostream& { return stream << view; });
    }

    // Whether the text is kept packed to its bytes, or on the heap (for tests).
    bool isPacked() const noexcept {
        return form_ == Form::lowerHexDigest || form_ == Form::upperUUID || form_ == Form::lowerUUID;
    }
    bool isOnHeap() const noexcept { return form_ == Form::heap; }

private:
    // 0 to 32: a text of that many bytes as it is.
    enum class Form : std::uint8_t { lowerHexDigest = 0x80, upperUUID = 0x81, lowerUUID = 0x82, heap = 0xFF };
    static constexpr std::size_t inlineBytes = InlineBytes;
    static constexpr bool packsHexDigests = InlineBytes >= 32;
    static constexpr const char* lowerDigits = "0123456789abcdef";
    static constexpr const char* upperDigits = "0123456789ABCDEF";
    // Where the dashes of a UUID stand.
    static constexpr bool isDashAt(std::size_t index) {
        return index == 8 || index == 13 || index == 18 || index == 23;
    }

    static int digitValue(char c, const char* digits) {
        if (c >= '0' && c <= '9') return c - '0';
        const char ten = digits[10]; // 'a' or 'A': the one case these digits are in
        if (c >= ten && c < ten + 6) return c - ten + 10;
        return -1;
    }
    // Packs `count` hex digits of one case (no dashes) into count / 2 bytes; false when any is not one.
    static bool packHex(const char* text, std::size_t count, unsigned char* out, const char* digits) {
        for (std::size_t i = 0; i < count; i += 2) {
            const int high = digitValue(text[i], digits);
            const int low = digitValue(text[i + 1], digits);
            if (high < 0 || low < 0) return false;
            out[i / 2] = static_cast<unsigned char>((high << 4) | low);
        }
        return true;
    }
    static void unpackHex(const unsigned char* bytes, std::size_t count, char* out, const char* digits) {
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = digits[bytes[i] >> 4];
            out[2 * i + 1] = digits[bytes[i] & 0x0F];
        }
    }
    static bool packUUID(std::string_view text, unsigned char* out, const char* digits) {
        char plain[32];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < 36; ++i) {
            if (isDashAt(i)) {
                if (text[i] != '-') return false;
            } else {
                plain[kept++] = text[i];
            }
        }
        return packHex(plain, 32, out, digits);
    }
    void unpackUUID(char* out, const char* digits) const {
        char plain[32];
        unpackHex(bytes_, 16, plain, digits);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < 36; ++i) out[i] = isDashAt(i) ? '-' : plain[kept++];
    }

    // The form `text` is kept in, with its bytes written to `out` unless that form is the heap.
    static Form formOf(std::string_view text, unsigned char* out) {
        if constexpr (packsHexDigests) {
            if (text.size() == 64 && packHex(text.data(), 64, out, lowerDigits)) return Form::lowerHexDigest;
        }
        if (text.size() == 36 && packUUID(text, out, upperDigits)) return Form::upperUUID;
        if (text.size() == 36 && packUUID(text, out, lowerDigits)) return Form::lowerUUID;
        if (text.size() > inlineBytes) return Form::heap;
        if (!text.empty()) std::memcpy(out, text.data(), text.size());
        return static_cast<Form>(text.size());
    }
    // How many of the object's bytes hold the text, when it is not on the heap.
    std::size_t keptBytes() const noexcept {
        switch (form_) {
        case Form::lowerHexDigest:
            return 32;
        case Form::upperUUID:
        case Form::lowerUUID:
            return 16;
        default:
            return static_cast<std::size_t>(form_);
        }
    }
    void assign(std::string_view text) {
        form_ = formOf(text, bytes_);
        if (form_ == Form::heap) {
            auto* pointer = new std::string(text);
            std::memcpy(bytes_, &pointer, sizeof(pointer));
        }
    }
    std::string* heap() const noexcept {
        std::string* pointer = nullptr;
        std::memcpy(&pointer, bytes_, sizeof(pointer));
        return pointer;
    }
    void release() noexcept {
        if (form_ == Form::heap) delete heap();
        form_ = Form{0};
    }

    unsigned char bytes_[inlineBytes] = {};
    Form form_ = Form{0};
};

// A checksum: a hex digest or a UUID packed, 33 bytes in all.
using PackedText = BasicPackedText<32>;
// A clip id: a UUID (the shape the history makes) packed to 16 bytes, any
// other id of up to 18 bytes inline, a longer one on the heap; 19 bytes in
// all, which keeps a header row at 144 bytes and its table entry at 160
// (the overview flag in the row's last byte).
using PackedClipID = BasicPackedText<18>;

} // namespace velmora
