/*
 * Converts crash reports to and from JSON, and cuts call-stack text to a byte limit. Cutting scans
 * the text into threads with flat frame lists and writes them back in a compact form, crashed
 * threads first. It falls back to a plain byte cut when the scan finds no threads, a text cannot
 * be encoded or not even one frame fits. The size arithmetic and the thread writer must agree byte
 * for byte, because sizes decide what is kept before the document is joined. Reading JSON back
 * throws an error that names the field at fault.
 */
#include "app/diagnostics/RetainedCrashReport.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <map>

namespace velmora {
namespace {

// The fixed pieces of the compact call-stack text.
constexpr std::string_view compactDocumentHead = R"({"callStackPerThread":true,"callStacks":[)";
constexpr std::string_view compactDocumentTail = "]}";
constexpr std::string_view compactThreadHead = R"({"callStackRootFrames":[)";
constexpr std::string_view compactCrashedTail = R"(],"threadAttributed":true})";
constexpr std::string_view compactOtherTail = R"(],"threadAttributed":false})";
constexpr std::string_view compactFrameHead = R"({"address":)";
constexpr std::string_view compactFrameName = R"(,"binaryName":)";
constexpr std::string_view compactFrameUUID = R"(,"binaryUUID":)";
constexpr std::string_view compactFrameOffset = R"(,"offsetIntoBinaryTextSegment":)";
constexpr std::string_view compactFrameSampleCount = R"(,"sampleCount":1)";
constexpr std::string_view compactSubFrameOpener = R"(,"subFrames":[)";
// The fixed lengths feed the size arithmetic below: 41 + 2 = 43 bytes for the document, 24 + 26 =
// 50 for an empty crashed thread and 51 for any other empty thread.
constexpr std::size_t compactDocumentOverhead = compactDocumentHead.size() + compactDocumentTail.size();

// The scanner behind threads(): one pass, no tree.
class CallStackScan {
public:
    // Only a view is kept, so the text must outlive the scan.
    explicit CallStackScan(std::string_view bytes) : bytes_(bytes) {}

    // Bytes that start no string, container, boolean or number are skipped. That covers null,
    // which leaves its field unset. The result is moved out, so an object serves for one run.
    std::optional<std::vector<RetainedCrashReport::StackThread>> run() {
        while (index_ < bytes_.size()) {
            const char byte = bytes_[index_];
            if (byte == '"') {
                ++index_;
                auto text = readString();
                // An unterminated string ends the scan, but what was gathered before it is still
                // returned.
                if (!text) break;
                if (nextNonBlank() == ':') {
                    if (!keys_.empty()) keys_.back() = std::move(*text);
                } else {
                    takeString(*text);
                }
            } else if (byte == '[' || byte == '{') {
                ++index_;
                openContainer(byte == '[');
            } else if (byte == ']' || byte == '}') {
                ++index_;
                if (!open_.empty()) closeContainer();
            } else if (byte == 't' || byte == 'f') {
                // The first letter decides the value. The loop below then consumes the whole word,
                // that letter included, which is what moves the scan on.
                takeBool(byte == 't');
                while (index_ < bytes_.size() && bytes_[index_] >= 'a' && bytes_[index_] <= 'z') ++index_;
            } else if (byte >= '0' && byte <= '9') {
                std::uint64_t value = 0;
                while (index_ < bytes_.size() && bytes_[index_] >= '0' && bytes_[index_] <= '9') {
                    value = value * 10 + static_cast<std::uint64_t>(bytes_[index_] - '0');
                    ++index_;
                }
                // Digits that run up to the end of the text may be the start of a longer number
                // cut short, so such a value is not stored.
                if (index_ < bytes_.size()) takeNumber(value);
            } else {
                ++index_;
            }
        }
        // A thread still open when the text ends is kept with the frames read so far.
        if (current_) threads_.push_back(std::move(*current_));
        for (auto& thread : threads_) {
            // Done last, because open containers refer to frames by position and erasing earlier
            // would shift those positions. A thread stays in the list even if it loses all its
            // frames.
            std::erase_if(thread.frames, [](const auto& frame) { return frame.binaryUUID.empty(); });
        }
        if (threads_.empty()) return std::nullopt;
        return std::move(threads_);
    }

private:
    enum class Kind { frame, other, stacks, thread };
    struct Container {
        Kind kind;
        // An index and not a pointer, since nested frames are appended to the same vector and may
        // reallocate it.
        std::size_t frameIndex = 0;
    };

    std::optional<std::string> readString() {
        std::string text;
        while (index_ < bytes_.size()) {
            const char byte = bytes_[index_++];
            if (byte == '"') return Text::repairedUtf8(text);
            if (byte == '\\') {
                if (index_ >= bytes_.size()) return std::nullopt;
                readEscape(text);
            } else {
                text.push_back(byte);
            }
        }
        return std::nullopt;
    }

    // The escape after a backslash, as JSON defines it. A malformed one never swallows what
    // follows it: an unknown letter stands for itself, and a "\u" without four hex digits or a
    // surrogate without its other half becomes U+FFFD, the scan going on right after it.
    void readEscape(std::string& text) {
        const char letter = bytes_[index_++];
        switch (letter) {
        case 'b':
            text.push_back('\b');
            return;
        case 'f':
            text.push_back('\f');
            return;
        case 'n':
            text.push_back('\n');
            return;
        case 'r':
            text.push_back('\r');
            return;
        case 't':
            text.push_back('\t');
            return;
        case 'u':
            break;
        default: // '"', '\\', '/' and anything unknown
            text.push_back(letter);
            return;
        }
        constexpr char32_t replacement = 0xFFFD;
        const auto unit = readHexUnit();
        if (!unit) {
            Text::appendCodePoint(text, replacement);
        } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A high surrogate counts only with the low one in the escape right after it.
            const std::size_t resume = index_;
            std::optional<char32_t> low;
            if (index_ + 1 < bytes_.size() && bytes_[index_] == '\\' && bytes_[index_ + 1] == 'u') {
                index_ += 2;
                low = readHexUnit();
            }
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                // For D83D followed by DE00: 0x3D shifted left by ten is 0xF400, and adding 0x200
                // and 0x10000 gives 0x1F600.
                Text::appendCodePoint(text, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
            } else {
                // Steps back to just after the first escape, so D83D followed by an escaped 0041
                // gives U+FFFD and then "A", not U+FFFD alone.
                index_ = resume;
                Text::appendCodePoint(text, replacement);
            }
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            Text::appendCodePoint(text, replacement);
        } else {
            Text::appendCodePoint(text, *unit);
        }
    }

    // Four hex digits at the current position, consumed only when all four are there.
    std::optional<char32_t> readHexUnit() {
        if (bytes_.size() - index_ < 4) return std::nullopt;
        char32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char digit = bytes_[index_ + i];
            const char lower = static_cast<char>(digit | 0x20);
            int nibble = 0;
            if (digit >= '0' && digit <= '9') {
                nibble = digit - '0';
            } else if (lower >= 'a' && lower <= 'f') {
                nibble = lower - 'a' + 10;
            } else {
                return std::nullopt;
            }
            value = (value << 4) | static_cast<char32_t>(nibble);
        }
        index_ += 4;
        return value;
    }

    // Looks ahead without moving index_; the main loop skips the colon later. The zero byte
    // returned at the end of the text makes the string a value, not a key.
    char nextNonBlank() const {
        for (std::size_t i = index_; i < bytes_.size(); ++i) {
            const char byte = bytes_[i];
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') return byte;
        }
        return '\0';
    }

    // Classifies a container by where it opens: an array under "callStacks" holds threads, an
    // object directly inside it is a thread, and any other object opened while a thread is current
    // is a frame, whatever its key. Nested "subFrames" thus become one flat list in opening order,
    // outer frame first.
    void openContainer(bool isArray) {
        const Container* parent = open_.empty() ? nullptr : &open_.back();
        const std::optional<std::string>* key = keys_.empty() ? nullptr : &keys_.back();
        Container container{Kind::other};
        if (isArray) {
            if (key && *key == "callStacks") container.kind = Kind::stacks;
        } else if (parent && parent->kind == Kind::stacks) {
            current_ = RetainedCrashReport::StackThread{};
            container.kind = Kind::thread;
        } else if (current_) {
            current_->frames.emplace_back();
            container = {Kind::frame, current_->frames.size() - 1};
        }
        // The container is the value of the pending key, so the key is used up. This has to follow
        // the tests above, which read the key through a pointer into keys_.
        if (!keys_.empty()) keys_.back().reset();
        // Both stacks grow and shrink together, one key slot for each open container. In
        // well-formed text an array's slot stays empty, so the take functions ignore its bare
        // elements.
        open_.push_back(container);
        keys_.emplace_back();
    }

    void closeContainer() {
        const Container closed = open_.back();
        open_.pop_back();
        keys_.pop_back();
        if (closed.kind == Kind::thread && current_) {
            threads_.push_back(std::move(*current_));
            current_.reset();
        }
    }

    // The pending key of the innermost container, cleared; nullopt without one.
    std::optional<std::string> takeKey() {
        if (keys_.empty() || !keys_.back()) return std::nullopt;
        auto key = std::move(keys_.back());
        keys_.back().reset();
        return key;
    }

    // Gives a frame only when it is itself the innermost container. Once a "subFrames" array
    // closes, the outer frame is innermost again, so a "binaryUUID" written after it still reaches
    // the right frame.
    RetainedCrashReport::StackFrame* innermostFrame() {
        if (open_.empty() || open_.back().kind != Kind::frame || !current_) return nullptr;
        return &current_->frames[open_.back().frameIndex];
    }

    void takeString(std::string value) {
        const auto key = takeKey();
        if (!key) return;
        if (auto* frame = innermostFrame()) {
            if (*key == "binaryUUID") frame->binaryUUID = std::move(value);
            else if (*key == "binaryName") frame->binaryName = std::move(value);
        }
    }

    void takeNumber(std::uint64_t value) {
        // The key is consumed even when no field wants the value, so it never serves twice: in 1.5
        // the 1 takes the key and the 5 finds none.
        const auto key = takeKey();
        if (!key) return;
        if (auto* frame = innermostFrame()) {
            if (*key == "offsetIntoBinaryTextSegment") frame->offsetIntoBinaryTextSegment = value;
            else if (*key == "address") frame->address = value;
        }
    }

    void takeBool(bool value) {
        const auto key = takeKey();
        if (!key) return;
        if (!open_.empty() && open_.back().kind == Kind::thread && current_ && *key == "threadAttributed") {
            current_->isCrashed = value;
        }
    }

    std::string_view bytes_;
    std::size_t index_ = 0;
    std::vector<Container> open_;
    std::vector<std::optional<std::string>> keys_;
    std::vector<RetainedCrashReport::StackThread> threads_;
    std::optional<RetainedCrashReport::StackThread> current_;
};

std::string crashTextByteCut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return Text::repairedUtf8(text);
    // Index `limit` is in range because the text is longer. Continuation bytes are stepped back
    // over to a character's start: in 61 C3 A9 with limit 2, A9 is a continuation, so the cut
    // moves to 1 and keeps only 61.
    std::size_t position = limit;
    while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) --position;
    return Text::repairedUtf8(text.substr(0, position));
}

// A text as the platform's JSON encoder writes a lone string; throws for text it cannot write.
std::string compactStringLiteral(const std::string& text) {
    static const FoundationJSONWriter writer;
    return writer.write(nlohmann::json(text));
}

// Writes each frame as an object without its closing brace, so that the next frame can be nested
// in it. The map encodes each distinct name or UUID once per call, however many frames share it.
// An encoding error passes to the caller.
std::vector<std::string> compactFramePieces(const RetainedCrashReport::StackThread& thread) {
    std::map<std::string, std::string> literals;
    auto literal = [&literals](const std::string& text) -> const std::string& {
        auto found = literals.find(text);
        if (found == literals.end()) found = literals.emplace(text, compactStringLiteral(text)).first;
        return found->second;
    };
    std::vector<std::string> pieces;
    pieces.reserve(thread.frames.size());
    for (const auto& frame : thread.frames) {
        std::string piece(compactFrameHead);
        piece += std::to_string(frame.address);
        if (frame.binaryName) {
            piece += compactFrameName;
            piece += literal(*frame.binaryName);
        }
        piece += compactFrameUUID;
        piece += literal(frame.binaryUUID);
        piece += compactFrameOffset;
        piece += std::to_string(frame.offsetIntoBinaryTextSegment);
        piece += compactFrameSampleCount;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::size_t compactThreadSize(const std::vector<std::string>& pieces, std::size_t count, bool crashed) {
    std::size_t size = crashed ? compactThreadHead.size() + compactCrashedTail.size()
                               : compactThreadHead.size() + compactOtherTail.size();
    for (std::size_t i = 0; i < count; ++i) size += pieces[i].size();
    // Each of the count - 1 joints costs 14 bytes to open and 2 to close, and the innermost frame
    // adds one brace: 16 * (count - 1) + 1, or 33 for three frames. With no frames the unsigned
    // formula would wrap, hence the test.
    if (count > 0) size += 16 * count - 15;
    return size;
}

std::string compactThreadText(const std::vector<std::string>& pieces, std::size_t count, bool crashed) {
    std::string text(compactThreadHead);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += compactSubFrameOpener;
        text += pieces[i];
    }
    if (count > 0) {
        text += '}';
        for (std::size_t i = 1; i < count; ++i) text += "]}";
    }
    text += crashed ? compactCrashedTail : compactOtherTail;
    return text;
}

} // namespace

RetainedCrashReport RetainedCrashReport::fromDraft(Draft draft, Date receivedAt) {
    // The values are matched to members by position, so this order must follow the struct's. The
    // exception type and code are both optional integers, and swapping them would still compile.
    return RetainedCrashReport{receivedAt,           std::move(draft.applicationVersion), draft.exceptionType,
                               draft.exceptionCode,  draft.signal,                        std::move(draft.callStack),
                               draft.isCallStackTruncated};
}

std::optional<std::vector<RetainedCrashReport::StackThread>> RetainedCrashReport::threads(std::string_view callStack) {
    return CallStackScan(callStack).run();
}

RetainedCrashReport::Fitted RetainedCrashReport::fitted(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return {std::string(text), false};
    const auto scanned = threads(text);
    if (!scanned) return {crashTextByteCut(text, limit), true};

    // Points into `scanned`, which outlives it. Crashed threads go first because only the thread
    // at the front can be cut to its leading frames; later ones are kept whole or left out.
    std::vector<const StackThread*> ordered;
    for (const auto& thread : *scanned) {
        if (thread.isCrashed) ordered.push_back(&thread);
    }
    for (const auto& thread : *scanned) {
        if (!thread.isCrashed) ordered.push_back(&thread);
    }

    std::size_t used = compactDocumentOverhead;
    std::vector<std::string> taken;
    // Stays false when all the scanned threads fit in the compact form, although the text itself
    // was over the limit.
    bool truncated = false;
    for (std::size_t position = 0; position < ordered.size(); ++position) {
        const auto& thread = *ordered[position];
        std::vector<std::string> pieces;
        try {
            pieces = compactFramePieces(thread);
        } catch (const FoundationJSONWriter::EncodingError&) {
            return {crashTextByteCut(text, limit), true};
        }
        const auto size = compactThreadSize(pieces, pieces.size(), thread.isCrashed);
        // One byte for the comma before each thread but the first. An empty crashed thread and an
        // empty other one come to 43 + 50 + 1 + 51 = 145 bytes.
        const std::size_t separator = taken.empty() ? 0 : 1;
        if (used + separator + size <= limit) {
            taken.push_back(compactThreadText(pieces, pieces.size(), thread.isCrashed));
            used += separator + size;
            continue;
        }
        truncated = true;
        // A later thread that does not fit ends the document; smaller ones after it are not tried.
        if (position != 0) break;
        // The size grows with every frame taken, so the largest count that fits is found going up.
        std::size_t leading = 0;
        std::size_t running = compactThreadSize(pieces, 0, thread.isCrashed);
        for (std::size_t k = 1; k <= pieces.size(); ++k) {
            // Adds up to what compactThreadSize gives. With pieces of 100 bytes, a crashed thread
            // grows to 151, 267 and 383; with the document's 43 bytes, a limit of 400 keeps two
            // frames.
            running += pieces[k - 1].size() + (k == 1 ? 1 : 16);
            if (compactDocumentOverhead + running > limit) break;
            leading = k;
        }
        if (leading == 0) return {crashTextByteCut(text, limit), true};
        taken.push_back(compactThreadText(pieces, leading, thread.isCrashed));
        break;
    }

    std::string document(compactDocumentHead);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (i > 0) document += ',';
        document += taken[i];
    }
    document += compactDocumentTail;
    // Holds while the size arithmetic matches the text written; a mismatch would end in the byte
    // cut and not in an oversized document.
    if (document.size() <= limit) return {std::move(document), truncated};
    return {crashTextByteCut(text, limit), true};
}

std::vector<RetainedCrashReport> RetainedCrashReport::pruned(std::vector<RetainedCrashReport> reports,
                                                             std::size_t limit) {
    // Sorted oldest first, so the excess goes from the front: times 3, 1, 2 with limit 2 leave 2,
    // 3. Among equal times the later entries of the input survive, because the sort is stable.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const auto& a, const auto& b) { return a.receivedAt < b.receivedAt; });
    if (reports.size() > limit) reports.erase(reports.begin(), reports.end() - static_cast<std::ptrdiff_t>(limit));
    return reports;
}

namespace {

using CrashField = RetainedCrashReport::JSONFieldError;

std::string crashFieldDescription(const std::string& key, CrashField::Problem problem) {
    switch (problem) {
    case CrashField::Problem::missing: return "a crash report lacks \"" + key + "\"";
    case CrashField::Problem::wrongType: return "a crash report's \"" + key + "\" has the wrong type";
    case CrashField::Problem::notADate: return "a crash report's \"" + key + "\" is not a date";
    }
    return "a crash report's \"" + key + "\" cannot be read";
}

const nlohmann::json& crashMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) throw CrashField(key, CrashField::Problem::missing);
    const auto found = object.find(key);
    if (found == object.end()) throw CrashField(key, CrashField::Problem::missing);
    return *found;
}

std::string crashText(const nlohmann::json& object, const char* key) {
    const auto& value = crashMember(object, key);
    if (!value.is_string()) throw CrashField(key, CrashField::Problem::wrongType);
    return value.get<std::string>();
}

std::optional<std::int64_t> crashOptionalInteger(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) throw CrashField(key, CrashField::Problem::missing);
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    // Tested first, because is_number_integer is also true for unsigned values. One above
    // INT64_MAX, such as 9223372036854775808, has no signed counterpart and counts as the wrong
    // type.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) throw CrashField(key, CrashField::Problem::wrongType);
        return static_cast<std::int64_t>(value);
    }
    if (!found->is_number_integer()) throw CrashField(key, CrashField::Problem::wrongType);
    return found->get<std::int64_t>();
}

} // namespace

// The base class is initialised first, so the description reads the key before it is moved into
// the member.
RetainedCrashReport::JSONFieldError::JSONFieldError(std::string key, Problem problem)
    : std::invalid_argument(crashFieldDescription(key, problem)), key(std::move(key)), problem(problem) {}

// Optional fields without a value are left out, not written as null. Names and types must match
// what fromJSONObject reads.
nlohmann::json RetainedCrashReport::jsonObject() const {
    nlohmann::json object = nlohmann::json::object();
    object["applicationVersion"] = applicationVersion;
    object["callStack"] = callStack;
    if (exceptionCode) object["exceptionCode"] = *exceptionCode;
    if (exceptionType) object["exceptionType"] = *exceptionType;
    object["isCallStackTruncated"] = isCallStackTruncated;
    object["receivedAt"] = receivedAt.iso8601String();
    if (signal) object["signal"] = *signal;
    return object;
}

// Fields are checked in this order and the first bad one throws, so no half-read report is
// returned.
RetainedCrashReport RetainedCrashReport::fromJSONObject(const nlohmann::json& object) {
    RetainedCrashReport report;
    report.applicationVersion = crashText(object, "applicationVersion");
    report.callStack = crashText(object, "callStack");
    report.exceptionCode = crashOptionalInteger(object, "exceptionCode");
    report.exceptionType = crashOptionalInteger(object, "exceptionType");
    const auto& truncated = crashMember(object, "isCallStackTruncated");
    if (!truncated.is_boolean()) throw CrashField("isCallStackTruncated", CrashField::Problem::wrongType);
    report.isCallStackTruncated = truncated.get<bool>();
    const auto& receivedAt = crashMember(object, "receivedAt");
    // A value that is not a string is reported as notADate, just like text that does not parse; an
    // absent one has already been reported as missing.
    const auto date = receivedAt.is_string() ? Date::parseISO8601(receivedAt.get<std::string>()) : std::nullopt;
    if (!date) throw CrashField("receivedAt", CrashField::Problem::notADate);
    report.receivedAt = *date;
    report.signal = crashOptionalInteger(object, "signal");
    return report;
}

} // namespace velmora
