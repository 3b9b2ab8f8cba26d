#include "app/security/audit/AuditEventIndex.hpp"

#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// The first bytes of every line break a reader cuts at: LF, VT, FF, CR, and the lead bytes of
// NEL (C2 85) and of LINE and PARAGRAPH SEPARATOR (E2 80 A8/A9), which are checked further.
constexpr std::array<bool, 256> indexBreakLeads = [] {
    std::array<bool, 256> leads{};
    for (const unsigned char byte : {'\n', '\v', '\f', '\r'}) leads[byte] = true;
    leads[0xC2] = true;
    leads[0xE2] = true;
    return leads;
}();

// The length of the line break at `index`, or 0 when none starts there.
std::size_t indexBreakLength(std::string_view text, std::size_t index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (!indexBreakLeads[byte]) return 0;
    if (byte == 0xC2) return index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85 ? 2 : 0;
    if (byte == 0xE2) {
        const bool separator = index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80 &&
                               (static_cast<unsigned char>(text[index + 2]) == 0xA8 ||
                                static_cast<unsigned char>(text[index + 2]) == 0xA9);
        return separator ? 3 : 0;
    }
    return 1;
}

// Calls `visit` with each non-empty line of `text`, cut at every line break.
template <typename Visit>
void forEachIndexLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t length = indexBreakLength(text, index);
        if (length == 0) {
            ++index;
            continue;
        }
        if (index > start) visit(text.substr(start, index - start));
        index += length;
        start = index;
    }
    if (start < text.size()) visit(text.substr(start));
}

std::string_view charsOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool isIndexSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

} // namespace

std::vector<std::string_view> AuditEventIndex::lines(std::string_view text) {
    std::vector<std::string_view> found;
    forEachIndexLine(text, [&](std::string_view line) { found.push_back(line); });
    return found;
}

std::string_view AuditEventIndex::entryOf(std::string_view line) {
    const auto marker = line.rfind("|HASH:");
    return marker == std::string_view::npos ? line : line.substr(0, marker);
}

std::optional<Date> AuditEventIndex::scannedTimestamp(std::string_view entry) {
    const std::size_t size = entry.size();
    std::size_t index = 0;
    const auto skipSpace = [&] {
        while (index < size && isIndexSpace(entry[index])) ++index;
    };
    skipSpace();
    if (index >= size || entry[index] != '{') return std::nullopt;
    ++index;
    std::optional<std::string_view> stamp;
    // Containers open: the top-level object is 1. A text at depth 1 after "{" or "," is a key.
    std::size_t depth = 1;
    bool keyNext = true;
    while (index < size) {
        const char character = entry[index];
        if (character == '"') {
            const std::size_t start = ++index;
            bool escaped = false;
            while (index < size && entry[index] != '"') {
                if (entry[index] == '\\') {
                    escaped = true;
                    index += 2;
                } else {
                    ++index;
                }
            }
            if (index >= size) return std::nullopt;
            const std::string_view text = entry.substr(start, index - start);
            ++index;
            if (depth != 1 || !keyNext) continue;
            // A key written with escapes could spell "timestamp": the decoder decides.
            if (escaped) return std::nullopt;
            keyNext = false;
            skipSpace();
            if (index >= size || entry[index] != ':') return std::nullopt;
            ++index;
            if (text != "timestamp") continue;
            if (stamp) return std::nullopt; // the key twice
            skipSpace();
            if (index >= size || entry[index] != '"') return std::nullopt;
            const std::size_t valueStart = ++index;
            while (index < size && entry[index] != '"' && entry[index] != '\\') ++index;
            if (index >= size || entry[index] == '\\') return std::nullopt;
            stamp = entry.substr(valueStart, index - valueStart);
            ++index;
            continue;
        }
        if (character == '{' || character == '[') {
            ++depth;
        } else if (character == '}' || character == ']') {
            if (--depth == 0) break;
        } else if (character == ',' && depth == 1) {
            keyNext = true;
        }
        ++index;
    }
    if (!stamp) return std::nullopt;
    return Date::parseISO8601(*stamp);
}

std::optional<SecurityAuditEvent> AuditEventIndex::decodeEntry(std::string_view entry) {
    const auto value = JSONReading::parseIfValid(entry);
    return value ? SecurityAuditEvent::fromJSON(*value) : std::nullopt;
}

AuditEventIndex::Part AuditEventIndex::indexFile(Date from, Date to, Bytes text) {
    Part part;
    part.text_ = std::move(text);
    const std::string_view whole = charsOf(part.text_);
    forEachIndexLine(whole, [&](std::string_view line) {
        const std::string_view entry = entryOf(line);
        std::optional<Date> stamp = scannedTimestamp(entry);
        if (!stamp) {
            // Not one of our plain entries: decoding it in full tells its timestamp, or that it is
            // no event at all.
            const auto event = decodeEntry(entry);
            if (!event) {
                ++part.unreadableLines_;
                return;
            }
            stamp = event->timestamp;
        }
        // Audit files are read up to 256 MiB, so an entry's length fits its field.
        if (from <= *stamp && *stamp <= to) {
            part.entries_.push_back({0, static_cast<std::uint32_t>(entry.size()),
                                     static_cast<std::size_t>(entry.data() - whole.data()), *stamp});
        }
    });
    return part;
}

AuditEventIndex::AuditEventIndex(Date from, Date to, std::vector<Part> parts) : from_(from), to_(to) {
    std::size_t total = 0;
    for (const auto& part : parts) total += part.entries_.size();
    entries_.reserve(total);
    texts_.reserve(parts.size());
    for (auto& part : parts) {
        const auto number = static_cast<std::uint32_t>(texts_.size());
        for (Entry entry : part.entries_) {
            entry.part = number;
            entries_.push_back(entry);
        }
        unreadableLines_ += part.unreadableLines_;
        texts_.push_back(std::move(part.text_));
    }
    // Oldest first; equal times keep the order of the files and of their lines.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& lhs, const Entry& rhs) { return lhs.timestamp < rhs.timestamp; });
}

std::string_view AuditEventIndex::entryText(const Entry& entry) const {
    return charsOf(texts_[entry.part]).substr(entry.offset, entry.size);
}

AuditEventIndex::Page AuditEventIndex::page(std::size_t position, std::size_t count) const {
    Page result;
    std::size_t index = std::min(position, entries_.size());
    if (count != std::numeric_limits<std::size_t>::max()) result.events.reserve(std::min(count, entries_.size() - index));
    for (; index < entries_.size() && result.events.size() < count; ++index) {
        auto event = decodeEntry(entryText(entries_[index]));
        // The decoded timestamp is the one the index holds for every entry the decoder accepts;
        // the range is checked again all the same.
        if (!event || event->timestamp < from_ || to_ < event->timestamp) {
            ++result.skipped;
            continue;
        }
        result.events.push_back(std::move(*event));
    }
    result.next = index;
    return result;
}

} // namespace velmora
