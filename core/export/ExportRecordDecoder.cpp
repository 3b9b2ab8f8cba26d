/*
 * Decodes one body record in a single pass, without building a JSON tree. RecordCursor walks the
 * text and hands each key to RecordFields::member, which must take exactly one value so the cursor
 * stands behind it. Broken grammar throws at once, while a value of the wrong type only clears
 * that field's flag and reading goes on. RecordFields::record judges the flags after the whole
 * text has been read, so a grammar fault anywhere is reported ahead of a field fault. When a key
 * repeats, its last occurrence decides both value and flag.
 */
#include "core/export/ExportRecordDecoder.hpp"

#include "core/export/ExportArchive.hpp"
#include "core/export/ExportDates.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <locale.h>

namespace velmora::ExportRecordDecoder {

namespace {

// The first refusal is for text that breaks the grammar or its limits, the second for well-formed
// text that makes no record. Both messages are fixed and quote nothing from the record.
[[noreturn]] void refuseRecordText() { throw ExportCodingError("not JSON"); }
[[noreturn]] void refuseRecordFields() { throw ExportCodingError("a field missing or of the wrong type"); }

// Numbers are read as in the "C" locale, whatever the process's is.
locale_t recordNumberLocale() {
    // Made once, on first use, and kept for the life of the process. Under a locale with a decimal
    // comma, plain strtod would stop at the point, read "1.5e999" as 1 and let it pass as finite.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isRecordDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is no hex digit, since 0 is a digit's value.
int recordHexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which escape ensures before
// calling. U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendRecordUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A cursor over the record's text with the grammar of JSON: strings (escapes,
// surrogate pairs, well-formed UTF-8 only), numbers (a float must be finite),
// literals, and arrays and objects nested at most as deep as JSONReading allows.
class RecordCursor {
public:
    // The cursor borrows the bytes: they must outlive it and any view that string returns.
    explicit RecordCursor(std::span<const std::uint8_t> json) : at_(json.data()), end_(json.data() + json.size()) {
        // A byte order mark may open the text.
        if (json.size() >= 3 && json[0] == 0xEF && json[1] == 0xBB && json[2] == 0xBF) at_ += 3;
    }

    // The next byte after white space, not taken; 0 at the end.
    std::uint8_t peek() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
        // A NUL byte in the text gives 0 as well. Since 0 matches no character the callers look
        // for, a match also tells them that at_ is not at the end and may be advanced.
        return at_ == end_ ? 0 : *at_;
    }
    // Whether the text ends here: at its end or, as for a C string, at a NUL byte.
    bool atEnd() { return peek() == 0; }

    // The string next: its text with the escapes decoded, in the record when
    // it holds none, else in `decoded`.
    std::string_view string(std::string& decoded) {
        if (peek() != '"') refuseRecordText();
        ++at_;
        const std::uint8_t* const start = at_;
        for (;;) {
            // The text ran out before the closing quote.
            if (at_ == end_) refuseRecordText();
            const std::uint8_t c = *at_;
            if (c == '"') {
                ++at_;
                // Without escapes the result is a view into the record and `decoded` is left
                // untouched. The length leaves out the closing quote, which has just been taken.
                return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - 1 - start)};
            }
            // The first backslash ends the attempt to return a view. at_ still stands on it, so
            // the second loop begins with that escape.
            if (c == '\\') break;
            // JSON allows control characters in a string only as escapes, so a raw line break or
            // tab is refused.
            if (c < 0x20) refuseRecordText();
            if (c < 0x80) {
                ++at_;
            } else {
                character();
            }
        }
        // Assigned, not appended, because object passes the same buffer for one key after another.
        // Everything before the backslash has been checked already.
        decoded.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
        for (;;) {
            if (at_ == end_) refuseRecordText();
            const std::uint8_t c = *at_;
            if (c == '"') {
                ++at_;
                // This view points into `decoded` and is valid only until that buffer is changed,
                // moved from or destroyed.
                return decoded;
            }
            if (c == '\\') {
                escape(decoded);
                continue;
            }
            if (c < 0x20) refuseRecordText();
            const std::uint8_t* const run = at_;
            if (c < 0x80) {
                ++at_;
            } else {
                character();
            }
            // Copies the one character just checked, of one to four bytes.
            decoded.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
        }
    }

    // The number next; its value when it is an integer that int64 holds.
    std::optional<std::int64_t> number() {
        // Called only to skip white space, so that `start` is on the number itself.
        peek();
        const std::uint8_t* const start = at_;
        bool integral = true;
        if (at_ != end_ && *at_ == '-') ++at_;
        if (at_ == end_) refuseRecordText();
        // A leading zero stands alone. For "012" the number ends after 0, and the caller then
        // refuses the 1 where it wants a comma or a closing bracket.
        if (*at_ == '0') {
            ++at_;
        } else if (*at_ >= '1' && *at_ <= '9') {
            while (at_ != end_ && isRecordDigit(*at_)) ++at_;
        } else {
            refuseRecordText();
        }
        if (at_ != end_ && *at_ == '.') {
            integral = false;
            ++at_;
            digits();
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integral = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            digits();
        }
        const char* const first = reinterpret_cast<const char*>(start);
        const char* const last = reinterpret_cast<const char*>(at_);
        if (integral) {
            // A positive integer up to 2^64 - 1 and a negative one down to -2^63 are integers;
            // beyond, the number is read as a float.
            if (*first == '-') {
                // -9223372036854775808 is still returned here; one less overflows from_chars and
                // falls through to the float check.
                std::int64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) return value;
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    // 9223372036854775808 is a valid integer in JSON but does not fit int64, so it
                    // gives nullopt without being refused.
                    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
                    return static_cast<std::int64_t>(value);
                }
            }
        }
        // strtod_l needs a terminated string, and the record has no terminator behind the number,
        // hence the copy.
        const std::string token(first, last);
        const double value = ::strtod_l(token.c_str(), nullptr, recordNumberLocale());
        // "1e999" overflows to infinity and is refused as bad text, even under a key nobody reads.
        if (!std::isfinite(value)) refuseRecordText();
        // A float's value is dropped once checked. "3.0" therefore gives nullopt, just as "3.5"
        // does.
        return std::nullopt;
    }

    // The literal next, when it is `word`.
    void literal(std::string_view word) {
        peek();
        // The length is compared first, so the view never reaches past the end of the text.
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) {
            refuseRecordText();
        }
        // What follows the word is not examined here: in "truex" the x remains and the caller
        // refuses it.
        at_ += word.size();
    }

    // true or false next, taken; otherwise nothing is taken.
    std::optional<bool> boolean() {
        const std::uint8_t c = peek();
        // The first letter commits: "tru" is refused as bad text, not reported as some other type.
        if (c == 't') {
            literal("true");
            return true;
        }
        if (c == 'f') {
            literal("false");
            return false;
        }
        return std::nullopt;
    }

    // Whether null is next; it is then taken.
    bool null() {
        // Any other value is left where it is, so the caller can go on to read it as the type it
        // wants.
        if (peek() != 'n') return false;
        literal("null");
        return true;
    }

    // Any value next, only checked.
    void skipValue() {
        // Skipping checks the grammar as strictly as reading does. Nested values recurse through
        // object and array, whose depth limit also bounds this recursion.
        switch (peek()) {
        case '"': {
            std::string ignored;
            string(ignored);
            return;
        }
        case '{':
            object([this](std::string_view) { skipValue(); });
            return;
        case '[':
            array([this] { skipValue(); });
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            // Takes every remaining case, including the end of the text; number refuses whatever
            // cannot begin a number.
            number();
            return;
        }
    }

    // The object next: `member(key)` is called with each key and must take its value.
    template <typename Member>
    void object(Member&& member) {
        if (peek() != '{') refuseRecordText();
        ++at_;
        open();
        // The empty object is handled apart because the loop below insists on a key.
        if (peek() == '}') {
            ++at_;
            --depth_;
            return;
        }
        std::string keyBuffer;
        for (;;) {
            // The key may lie in keyBuffer, so it is valid only until the next round; a nested
            // object has a buffer of its own. After a comma a key must follow, so a closing brace
            // there, as in {"a":1,}, is refused.
            const std::string_view key = string(keyBuffer);
            if (peek() != ':') refuseRecordText();
            ++at_;
            // A callback that left its value untaken would make the next check fail, as it finds
            // the value where a comma or brace belongs.
            member(key);
            const std::uint8_t c = peek();
            if (c != ',' && c != '}') refuseRecordText();
            ++at_;
            if (c == '}') break;
        }
        --depth_;
    }

    // The array next: `element()` is called for each element and must take it.
    template <typename Element>
    void array(Element&& element) {
        if (peek() != '[') refuseRecordText();
        ++at_;
        open();
        // Without this branch element() would be called on the closing bracket of an empty array.
        if (peek() == ']') {
            ++at_;
            --depth_;
            return;
        }
        for (;;) {
            element();
            const std::uint8_t c = peek();
            // After a comma element() runs again. In "[1,]" it meets the bracket, which is no
            // value, and the text is refused.
            if (c != ',' && c != ']') refuseRecordText();
            ++at_;
            if (c == ']') break;
        }
        --depth_;
    }

private:
    void open() {
        // depth_ counts the objects and arrays now open, the record itself included. Exactly the
        // maximum is still accepted; one more is refused before its contents are read.
        if (++depth_ > JSONReading::defaultMaximumDepth) refuseRecordText();
    }

    void digits() {
        // At least one digit is required, so "1." and "1e+" are refused.
        if (at_ == end_ || !isRecordDigit(*at_)) refuseRecordText();
        while (at_ != end_ && isRecordDigit(*at_)) ++at_;
    }

    std::uint32_t hex4() {
        // The count of remaining bytes comes first, as the loop reads four of them without
        // checking the end again.
        if (end_ - at_ < 4) refuseRecordText();
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = recordHexValue(at_[i]);
            if (digit < 0) refuseRecordText();
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        at_ += 4;
        return value;
    }

    void escape(std::string& out) {
        // Steps over the backslash, on which both the caller and this function expect the cursor
        // to stand.
        ++at_;
        if (at_ == end_) refuseRecordText();
        const std::uint8_t c = *at_++;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': {
            std::uint32_t code = hex4();
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate is followed by a low one, as an escape too.
                if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') refuseRecordText();
                at_ += 2;
                const std::uint32_t low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) refuseRecordText();
                // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                // A low surrogate with no high one before it names no character and has no valid
                // UTF-8 form.
                refuseRecordText();
            }
            appendRecordUTF8(out, code);
            return;
        }
        default: refuseRecordText();
        }
    }

    // One well-formed UTF-8 character of two to four bytes at the cursor, taken.
    void character() {
        const std::uint8_t c = *at_;
        // `extra` is the number of continuation bytes. `low` and `high` bound only the first of
        // them, and four lead bytes narrow that range: E0 and F0 to rule out overlong forms, ED to
        // rule out surrogates, F4 to stay within U+10FFFF. ED A0 80, for example, would be U+D800
        // and fails because A0 is above 9F.
        std::ptrdiff_t extra = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c == 0xE0) {
            extra = 2;
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            extra = 2;
        } else if (c == 0xED) {
            extra = 2;
            high = 0x9F;
        } else if (c == 0xF0) {
            extra = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            extra = 3;
        } else if (c == 0xF4) {
            extra = 3;
            high = 0x8F;
        } else {
            // Reached by a continuation byte with no lead, by C0 and C1, which could only begin
            // overlong forms, and by F5 and above.
            refuseRecordText();
        }
        // The length test comes first, so at_[1] and the bytes after it are read only when the
        // whole character is there.
        if (end_ - at_ <= extra || at_[1] < low || at_[1] > high) refuseRecordText();
        for (std::ptrdiff_t i = 2; i <= extra; ++i) {
            if (at_[i] < 0x80 || at_[i] > 0xBF) refuseRecordText();
        }
        at_ += extra + 1;
    }

    const std::uint8_t* at_;
    const std::uint8_t* const end_;
    std::size_t depth_ = 0;
};

// Tells by address where string put its result. A view into `buffer` covers all of it, so the
// buffer is moved out; a view into the record is copied, since the item must own its text.
std::string ownedRecordString(std::string_view text, std::string& buffer) {
    if (text.data() == buffer.data()) return std::move(buffer);
    return std::string(text);
}

// A field's value as the last occurrence of its key left it: whether it is
// acceptable (present and of the right type when required, absent, null or of
// the right type when optional).
struct ImageFields {
    std::string format;
    Bytes data;
    bool formatOK = false;
    bool dataOK = false;
};

struct FileFields {
    std::string name;
    std::string path;
    bool nameOK = false;
    bool pathOK = false;
};

// Collects one record's values, with a flag for each field instead of an exception. It keeps a
// reference to the cursor, which must outlive it.
class RecordFields {
public:
    explicit RecordFields(RecordCursor& cursor) : cursor_(cursor) {}

    // Fields of both record types are read whatever the type is, because "type" may come after
    // them in the object.
    void member(std::string_view key) {
        if (key == "text") return optionalString(item.text, textOK_);
        if (key == "id") return requiredString(item.id, idOK_);
        if (key == "kind") return requiredString(item.kind, kindOK_);
        if (key == "createdAt") return requiredDate(item.createdAt, createdAtOK_);
        if (key == "pinned") return requiredBool(item.pinned, pinnedOK_);
        if (key == "type") return typeString();
        if (key == "pinnedAt") return optionalDate(item.pinnedAt, pinnedAtOK_);
        if (key == "modifiedAt") return optionalDate(item.modifiedAt, modifiedAtOK_);
        if (key == "title") return optionalString(item.title, titleOK_);
        if (key == "linkTitle") return optionalString(item.linkTitle, linkTitleOK_);
        if (key == "note") return optionalString(item.note, noteOK_);
        if (key == "category") return optionalString(item.category, categoryOK_);
        if (key == "sourceApp") return optionalString(item.sourceApp, sourceAppOK_);
        if (key == "secret") return optionalBool(item.secret, secretOK_);
        if (key == "rtf") return optionalData(item.rtf, rtfOK_);
        if (key == "html") return optionalData(item.html, htmlOK_);
        if (key == "url") return optionalString(item.url, urlOK_);
        if (key == "image") return image();
        if (key == "files") return files();
        if (key == "items") return count();
        // Unknown keys are ignored, but their values must still be valid JSON and must be taken to
        // keep the cursor in step.
        cursor_.skipValue();
    }

    BodyRecord record() {
        if (!typeOK_) refuseRecordFields();
        if (type_ == "item") {
            // These flags count only for an item. An end record is judged by its type and count
            // alone, even if it carries item fields of the wrong type.
            const bool itemOK = idOK_ && kindOK_ && createdAtOK_ && pinnedOK_ && pinnedAtOK_ && modifiedAtOK_ &&
                                titleOK_ && linkTitleOK_ && noteOK_ && categoryOK_ && sourceAppOK_ && secretOK_ &&
                                textOK_ && rtfOK_ && htmlOK_ && urlOK_ && imageOK_ && filesOK_;
            if (!itemOK) refuseRecordFields();
            // Moves the item out, so record is meant to be called once, after the last member.
            return std::move(item);
        }
        if (type_ == "end" && itemsOK_) return items_;
        refuseRecordFields();
    }

    ExportItem item;

private:
    // A string value next: its text; otherwise the value is taken and nothing comes back.
    std::optional<std::string> stringValue() {
        // A value of another type is still read to its end, so the fields behind it can be decoded
        // and grammar faults in it are found.
        if (cursor_.peek() != '"') {
            cursor_.skipValue();
            return std::nullopt;
        }
        std::string buffer;
        const std::string_view text = cursor_.string(buffer);
        return ownedRecordString(text, buffer);
    }

    void requiredString(std::string& into, bool& ok) {
        std::optional<std::string> value = stringValue();
        // Set both ways, so a later duplicate can undo an earlier good value: {"id":"a","id":5}
        // leaves idOK_ false.
        ok = value.has_value();
        into = value ? std::move(*value) : std::string();
    }

    void optionalString(std::optional<std::string>& into, bool& ok) {
        into.reset();
        // null is tried first, as stringValue would take it for a value of the wrong type and
        // clear the flag.
        if (cursor_.null()) {
            ok = true;
            return;
        }
        into = stringValue();
        ok = into.has_value();
    }

    std::optional<Date> dateValue() {
        std::optional<std::string> text = stringValue();
        if (!text) return std::nullopt;
        try {
            return ExportDates::parseDate(*text);
        } catch (const ExportCodingError&) {
            // An unreadable date is a field fault, not a grammar fault, so the exception stops
            // here and the rest of the record is still read.
            return std::nullopt;
        }
    }

    void requiredDate(Date& into, bool& ok) {
        const std::optional<Date> date = dateValue();
        ok = date.has_value();
        // On failure `into` keeps what it had; the cleared flag keeps the item from being handed
        // out with it.
        if (date) into = *date;
    }

    void optionalDate(std::optional<Date>& into, bool& ok) {
        into.reset();
        if (cursor_.null()) {
            ok = true;
            return;
        }
        into = dateValue();
        ok = into.has_value();
    }

    std::optional<bool> boolValue() {
        std::optional<bool> value = cursor_.boolean();
        // boolean takes nothing when neither true nor false is next, so the value still has to be
        // skipped.
        if (!value) cursor_.skipValue();
        return value;
    }

    void requiredBool(bool& into, bool& ok) {
        const std::optional<bool> value = boolValue();
        ok = value.has_value();
        into = value.value_or(false);
    }

    void optionalBool(std::optional<bool>& into, bool& ok) {
        into.reset();
        if (cursor_.null()) {
            ok = true;
            return;
        }
        into = boolValue();
        ok = into.has_value();
    }

    // Base64 text next: its bytes, decoded straight from the record when it holds no escape.
    std::optional<Bytes> dataValue() {
        if (cursor_.peek() != '"') {
            cursor_.skipValue();
            return std::nullopt;
        }
        std::string buffer;
        // "/" is a Base64 character, and a writer may escape it as "\/". Such text is decoded by
        // way of `buffer`, which lives until the bytes have been made.
        return Base64::decode(cursor_.string(buffer));
    }

    void optionalData(std::optional<Bytes>& into, bool& ok) {
        into.reset();
        if (cursor_.null()) {
            ok = true;
            return;
        }
        into = dataValue();
        ok = into.has_value();
    }

    void typeString() {
        std::optional<std::string> value = stringValue();
        typeOK_ = value.has_value();
        type_ = value ? std::move(*value) : std::string();
    }

    void count() {
        // Cleared first, so that a value that is no number, null included, leaves the count
        // unacceptable.
        itemsOK_ = false;
        const std::uint8_t c = cursor_.peek();
        // number may be called only when one begins here. For "items":"3" it would refuse the text
        // as not JSON, though only the type is wrong.
        if (c == '-' || isRecordDigit(c)) {
            const std::optional<std::int64_t> value = cursor_.number();
            itemsOK_ = value.has_value();
            items_ = value.value_or(0);
            return;
        }
        cursor_.skipValue();
    }

    void image() {
        item.image.reset();
        if (cursor_.null()) {
            imageOK_ = true;
            return;
        }
        if (cursor_.peek() != '{') {
            cursor_.skipValue();
            imageOK_ = false;
            return;
        }
        // The parts gather in a local, so the item never holds half an image. Repeated keys inside
        // the object follow the same rule: the last one counts.
        ImageFields fields;
        cursor_.object([&](std::string_view key) {
            if (key == "data") {
                std::optional<Bytes> data = dataValue();
                fields.dataOK = data.has_value();
                fields.data = data ? std::move(*data) : Bytes();
            } else if (key == "format") {
                std::optional<std::string> format = stringValue();
                fields.formatOK = format.has_value();
                fields.format = format ? std::move(*format) : std::string();
            } else {
                cursor_.skipValue();
            }
        });
        // Both parts are required once the image is an object; {} as an image clears the flag,
        // whereas null means no image.
        imageOK_ = fields.formatOK && fields.dataOK;
        if (imageOK_) item.image = ExportImage{std::move(fields.format), std::move(fields.data)};
    }

    void files() {
        item.files.reset();
        if (cursor_.null()) {
            filesOK_ = true;
            return;
        }
        if (cursor_.peek() != '[') {
            cursor_.skipValue();
            filesOK_ = false;
            return;
        }
        std::vector<ExportFile> decoded;
        bool allOK = true;
        cursor_.array([&] {
            if (cursor_.peek() != '{') {
                cursor_.skipValue();
                // One bad element spoils the whole list, but the elements after it are still read
                // to bring the cursor to the closing bracket.
                allOK = false;
                return;
            }
            // New for every element, so a name or path missing here cannot be covered by the
            // element before.
            FileFields file;
            cursor_.object([&](std::string_view key) {
                if (key == "name") {
                    std::optional<std::string> name = stringValue();
                    file.nameOK = name.has_value();
                    file.name = name ? std::move(*name) : std::string();
                } else if (key == "path") {
                    std::optional<std::string> path = stringValue();
                    file.pathOK = path.has_value();
                    file.path = path ? std::move(*path) : std::string();
                } else {
                    cursor_.skipValue();
                }
            });
            if (!file.nameOK || !file.pathOK) allOK = false;
            // Collecting stops at the first bad element, as the list will be dropped anyway.
            if (allOK) decoded.push_back(ExportFile{std::move(file.name), std::move(file.path)});
        });
        filesOK_ = allOK;
        // An empty array gives a list that is present and empty, unlike null or an absent key,
        // which give none.
        if (allOK) item.files = std::move(decoded);
    }

    RecordCursor& cursor_;
    std::string type_;
    bool typeOK_ = false;
    std::int64_t items_ = 0;
    bool itemsOK_ = false;
    // Required fields start missing, optional ones absent.
    bool idOK_ = false;
    bool kindOK_ = false;
    bool createdAtOK_ = false;
    bool pinnedOK_ = false;
    bool pinnedAtOK_ = true;
    bool modifiedAtOK_ = true;
    bool titleOK_ = true;
    bool linkTitleOK_ = true;
    bool noteOK_ = true;
    bool categoryOK_ = true;
    bool sourceAppOK_ = true;
    bool secretOK_ = true;
    bool textOK_ = true;
    bool rtfOK_ = true;
    bool htmlOK_ = true;
    bool urlOK_ = true;
    bool imageOK_ = true;
    bool filesOK_ = true;
};

} // namespace

BodyRecord decodeBodyRecord(std::span<const std::uint8_t> json) {
    RecordCursor cursor(json);
    if (cursor.peek() != '{') refuseRecordText();
    RecordFields fields(cursor);
    cursor.object([&fields](std::string_view key) { fields.member(key); });
    // Only white space may follow the record's closing brace. This runs before record(), so
    // {"type":5} followed by an x is reported as "not JSON", not as a wrong field.
    if (!cursor.atEnd()) refuseRecordText();
    // The strings and bytes of an item are its own, so it does not depend on `json` after the
    // return.
    return fields.record();
}

} // namespace velmora::ExportRecordDecoder
