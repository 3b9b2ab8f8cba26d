#pragma once

#include "app/model/SecurityAuditEvent.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The events of one range of the audit log, read without decoding them. It holds the audit
// files' texts and, for every line whose entry is stamped within the range, where that entry
// lies and its timestamp, oldest first (lines of equal timestamps in file order). Only the
// timestamp is pulled out of each line; an entry is decoded when a page that holds it is asked
// for. A line that does not decode is skipped, as the eager reading always did, and the page is
// filled from the lines after it, so a page never holds a blank or a made-up row.
//
// Made from the texts read on the audit queue, one part per file (the parts can be made on
// several threads at once); immutable afterwards, so pages can be decoded on any thread, several at
// once.
class AuditEventIndex {
    struct Entry {
        std::uint32_t part;
        std::uint32_t size;
        std::size_t offset;
        Date timestamp;
    };

public:
    // One audit file's share: its text and its lines stamped within the range, in file order.
    class Part {
    public:
        Part() = default;
        std::size_t size() const { return entries_.size(); }

    private:
        friend class AuditEventIndex;
        Bytes text_;
        std::vector<Entry> entries_;
        std::size_t unreadableLines_ = 0;
    };

    struct Page {
        std::vector<SecurityAuditEvent> events;
        // Where the page after this one starts; size() once the range is read to its end.
        std::size_t next = 0;
        // Entries of this page's stretch that did not decode and were left out.
        std::size_t skipped = 0;
    };

    // The lines of one audit file's text (UTF-8) whose entry is stamped within [from, to], both
    // ends included.
    static Part indexFile(Date from, Date to, Bytes text);
    // The parts of the audit files, in listing order, put together.
    AuditEventIndex(Date from, Date to, std::vector<Part> parts);
    AuditEventIndex(const AuditEventIndex&) = delete;
    AuditEventIndex& operator=(const AuditEventIndex&) = delete;

    Date from() const { return from_; }
    Date to() const { return to_; }
    // The entries indexed: the events of the range, and any of them that will not decode.
    std::size_t size() const { return entries_.size(); }
    // Lines left out while indexing because they could not be read at all.
    std::size_t unreadableLines() const { return unreadableLines_; }

    // Decodes entries from `position` on until `count` events are decoded or the index ends.
    Page page(std::size_t position, std::size_t count) const;
    // Every event of the range, oldest first.
    std::vector<SecurityAuditEvent> allEvents() const { return page(0, std::numeric_limits<std::size_t>::max()).events; }

    // The entry part of an audit line: the text before its last "|HASH:" (the whole line without one).
    static std::string_view entryOf(std::string_view line);
    // The entry's timestamp when it can be told without decoding the entry: one top-level
    // "timestamp" key written without escapes, whose value is a text in ISO 8601 without
    // escapes. Nothing for any other entry; the index then decodes that entry in full.
    static std::optional<Date> scannedTimestamp(std::string_view entry);
    // The event of an entry; nothing when it is not an event's JSON.
    static std::optional<SecurityAuditEvent> decodeEntry(std::string_view entry);
    // The non-empty lines of an audit file's text, cut at every line break (LF, VT, FF, CR, NEL,
    // LINE and PARAGRAPH SEPARATOR); views into `text`.
    static std::vector<std::string_view> lines(std::string_view text);

private:
    std::string_view entryText(const Entry& entry) const;

    Date from_;
    Date to_;
    std::vector<Bytes> texts_;
    std::vector<Entry> entries_;
    std::size_t unreadableLines_ = 0;
};

// A range read for paging: its index and its first page, decoded where the index was made.
struct AuditEventPages {
    std::shared_ptr<const AuditEventIndex> index;
    AuditEventIndex::Page first;
};

} // namespace velmora
