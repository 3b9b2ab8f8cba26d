/*
 * Checks AuditEventIndex against a slow, independent reading of the same log lines. The first test
 * builds lines from sample events, bends some of them by text replacement, and records for each
 * whether it should show. It then writes them out as two files' bytes, indexes each and joins the
 * parts, and expects the same events in the same order as decodedInFull gives, both at once and
 * page by page. The second test covers only the cutting of text into lines.
 */
#include "AuditTestSupport.hpp"

#include "app/security/audit/AuditEventIndex.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora::testing {
namespace {

// Negative seconds fall before noon: 11 gives 2025-03-01T12:00:11Z, and -7200 gives 10:00 that
// day.
Date indexMoment(double secondsAfterNoon) { return Date::fromTimeIntervalSince1970(noonFirstOfMarch + secondsAfterNoon); }

// The replacements in the cases below search for exact pieces of this text, such as `"timestamp":`
// with no space, so they depend on the layout the logger writes.
std::string entryText(const SecurityAuditEvent& event) { return SecurityAuditLogger::createStructuredLogEntry(event); }

// The marker values are the same on every line, so the hash and signature do not follow from the
// entry.
std::string withMarkers(const std::string& entry) { return entry + "|HASH:00|SIG:AA==|PREVHASH:|SEQ:1"; }

// Changes the first match only. If `from` is absent the test is marked failed but goes on with the
// text unchanged, so a case cannot quietly lose the oddity it is meant to have.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What decoding every line in full gives, written apart from the index: each line's entry parsed
// by the JSON library, made an event, kept when stamped within the range, then ordered by time.
std::vector<SecurityAuditEvent> decodedInFull(const std::vector<std::string>& lines, Date from, Date to) {
    std::vector<SecurityAuditEvent> events;
    for (const auto& line : lines) {
        // The last marker is taken, so an entry whose own text holds "|HASH:" keeps it. A line
        // without markers is parsed whole.
        const auto marker = line.rfind("|HASH:");
        const std::string entry = marker == std::string::npos ? line : line.substr(0, marker);
        std::optional<SecurityAuditEvent> event;
        try {
            // A line that throws here leaves `event` empty and is dropped, without ending the loop
            // for the lines after it.
            event = SecurityAuditEvent::fromJSON(nlohmann::json::parse(entry));
        } catch (const nlohmann::json::exception&) {
        }
        // Both ends of the range count as inside.
        if (event && from <= event->timestamp && event->timestamp <= to) events.push_back(*event);
    }
    // The sort must be stable: events with equal times keep the order of their lines, which the
    // index is held to as well.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.timestamp < rhs.timestamp; });
    return events;
}

// Lines the writer never makes but a file may hold, each beside what decoding it in full shows.
TEST(AuditEventIndexTest, GivesExactlyTheEventsThatDecodingEveryLineGives) {
    // The range runs from 11:00 to 13:00, so an event at -7200 lies outside it.
    const Date from = indexMoment(-3600);
    const Date to = indexMoment(3600);
    const auto plain = sampleEvent(indexMoment(0));
    // Has the same time as `plain` but must compare unequal to it, because the order check below
    // finds each event by value.
    const auto tied = sampleEvent(indexMoment(0));
    const auto early = sampleEvent(indexMoment(-60));
    struct Case {
        const char* name;
        std::string line;
        std::optional<bool> shown; // none: whatever the full decoding makes of it
    };
    const Case cases[] = {
        {"plain", withMarkers(entryText(plain)), true},
        {"same time, later in the file", withMarkers(entryText(tied)), true},
        {"older, later in the file", withMarkers(entryText(early)), true},
        {"a details key named timestamp, out of range",
         withMarkers(entryText(sampleEvent(indexMoment(5), {{"timestamp", "1999-01-01T00:00:00Z"}}))), true},
        {"in range only in a details key",
         withMarkers(entryText(sampleEvent(indexMoment(-7200), {{"timestamp", "2025-03-01T12:00:00Z"}}))), false},
        {"a value that spells the key",
         withMarkers(entryText(sampleEvent(indexMoment(6), {{"note", "\",\"timestamp\":\"1999-01-01T00:00:00Z"}}))),
         true},
        {"spaces between the tokens",
         withMarkers(replaced(replaced(entryText(sampleEvent(indexMoment(7))), "\"timestamp\":", " \"timestamp\" :  "),
                              ",\"type\"", " , \"type\"")),
         true},
        {"the key written with an escape",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(8))), "\"timestamp\"", "\"time\\u0073tamp\"")), true},
        {"the value written with an escape",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(9))), "\"2025-", "\"\\u0032025-")), true},
        {"the key twice",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(10))), "{", "{\"timestamp\":\"1999-01-01T00:00:00Z\",")),
         std::nullopt},
        {"an offset instead of Z",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(11))), "2025-03-01T12:00:11Z", "2025-03-01T13:00:11+01:00")),
         true},
        {"a number for the time",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(12))), "\"2025-03-01T12:00:12Z\"", "762523212")), false},
        {"an unknown type", withMarkers(replaced(entryText(sampleEvent(indexMoment(13))), "\"dataAccess\"", "\"bogus\"")),
         false},
        {"cut short", withMarkers(entryText(sampleEvent(indexMoment(14))).substr(0, 120)), false},
        {"unbalanced after the time",
         withMarkers(replaced(entryText(sampleEvent(indexMoment(15))), "\"type\"", "{\"type\"")), false},
        {"not JSON", "not json at all", false},
        {"no markers", entryText(sampleEvent(indexMoment(16))), true},
        {"at the start of the range", withMarkers(entryText(sampleEvent(from))), true},
        {"at the end of the range", withMarkers(entryText(sampleEvent(to))), true},
        {"just after the range", withMarkers(entryText(sampleEvent(to.addingTimeInterval(1)))), false},
    };
    std::vector<std::string> lines;
    std::string text;
    // Used in turn, so the sixth line ends like the first. The doubled newline also leaves an
    // empty line, which must not become an entry.
    const char* breaks[] = {"\n", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\n\n"};
    std::size_t written = 0;
    for (const auto& c : cases) {
        lines.push_back(c.line);
        text += c.line + breaks[written++ % std::size(breaks)];
        // Checks the full decoding itself on one line at a time, so that the comparison further
        // down rests on a result already known to be right.
        if (c.shown) {
            EXPECT_EQ(decodedInFull({c.line}, from, to).size(), *c.shown ? 1U : 0U) << c.name;
        }
    }
    // Two files, the second listed first in the folder.
    const std::string older = withMarkers(entryText(sampleEvent(indexMoment(-120))));
    // Goes in front because its file is also indexed first below; the order of lines decides
    // between equal times.
    lines.insert(lines.begin(), older);

    std::vector<AuditEventIndex::Part> parts;
    for (const std::string& file : {older + "\n", text}) {
        parts.push_back(AuditEventIndex::indexFile(from, to, Bytes(file.begin(), file.end())));
    }
    const AuditEventIndex index(from, to, std::move(parts));
    const auto expected = decodedInFull(lines, from, to);
    // Stops the test here when nothing was decoded, since front() on an empty vector is undefined.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(index.allEvents(), expected);
    EXPECT_EQ(expected.front().timestamp, from);
    const auto at = [&](const SecurityAuditEvent& event) {
        return std::find(expected.begin(), expected.end(), event) - expected.begin();
    };
    EXPECT_LT(at(plain), at(tied)) << "equal times keep the order of the files";
    // `early` stands after `plain` in the file but is 60 seconds older, so only sorting by time
    // puts it first.
    EXPECT_LT(at(early), at(plain));

    // Pages of any size put together give the same list, each one full but the last.
    for (const std::size_t size : {1, 2, 3, 7, 500}) {
        std::vector<SecurityAuditEvent> paged;
        std::size_t position = 0;
        std::size_t skipped = 0;
        while (position < index.size()) {
            const auto page = index.page(position, size);
            // A page that did not move forward would keep this loop running for ever, so the test
            // stops instead.
            ASSERT_GT(page.next, position) << "page size " << size;
            if (page.next < index.size()) {
                // Entries that yield no event do not count towards the page, so it has to read on
                // past them until it holds `size` events.
                EXPECT_EQ(page.events.size(), size);
            }
            paged.insert(paged.end(), page.events.begin(), page.events.end());
            skipped += page.skipped;
            position = page.next;
        }
        EXPECT_EQ(paged, expected) << "page size " << size;
        // Positions count the index's entries, including those that turn out not to decode; each
        // of these must be reported as skipped exactly once over all the pages.
        EXPECT_EQ(skipped, index.size() - expected.size()) << "page size " << size;
    }
    // Asking from the end position is allowed and gives an empty page.
    EXPECT_TRUE(index.page(index.size(), 10).events.empty());
}

TEST(AuditEventIndexTest, LinesAreCutAtEveryBreakAndEmptyOnesDropped) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: `\x85b`
    // would be read as one number. The ellipsis, E2 80 A6, differs from the line separator, E2 80
    // A8, in its last byte alone, so all three bytes must be compared before cutting.
    const Case cases[] = {
        {"", {}},
        {"\n\r\n", {}},
        {"a\nb\r\nc\vd\fe", {"a", "b", "c", "d", "e"}},
        {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a", "b", "c", "d"}},
        // Other characters with the same first bytes stay inside their line.
        {"\xC2\xA9x\xE2\x80\xA6y\xE2\x82\xAC", {"\xC2\xA9x\xE2\x80\xA6y\xE2\x82\xAC"}},
        // A lead byte at the very end.
        {"a\xC2", {"a\xC2"}},
        {"a\xE2\x80", {"a\xE2\x80"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AuditEventIndex::lines(c.text), c.lines) << c.text;
}

} // namespace
} // namespace velmora::testing
