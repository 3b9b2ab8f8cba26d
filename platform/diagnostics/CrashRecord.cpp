/*
 * Turns a crash record into bytes and back, with the same field order on both sides: header,
 * version text, frames, then each object's head, build id and name. Decoding runs one bounded
 * reader over the input and checks each count or length against its cap before sizing a buffer by
 * it. Encoding cuts the variable parts to the same caps, so header and contents agree. A change to
 * the layout must be made in both functions and in the two fixed structs they copy whole.
 */
#include "platform/diagnostics/CrashRecord.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

// A cursor over bytes it does not own, so the input must outlive it. The offset moves only after a
// successful copy and so never passes the end.
class CrashRecordReader {
public:
    explicit CrashRecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The room left is found by subtraction, which cannot wrap because offset_ is at most the
    // size. With 10 bytes and offset_ at 8, a request for 4 fails (4 > 2) and leaves the offset at
    // 8.
    bool take(void* out, std::size_t count) {
        if (count > bytes_.size() - offset_) return false;
        // An empty field's buffer may be null, which memcpy must never be given.
        if (count == 0) return true;
        std::memcpy(out, bytes_.data() + offset_, count);
        offset_ += count;
        return true;
    }
    bool atEnd() const { return offset_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The early return matters for empty vectors, whose data() may be null.
void appendRecordBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t count) {
    if (count == 0) return;
    const auto at = out.size();
    out.resize(at + count);
    std::memcpy(out.data() + at, data, count);
}

} // namespace

// The range is half-open: 0x1000 to 0x2000 holds 0x1fff but not 0x2000. The first match wins, and
// the pointer refers into `objects`, so it lasts only while that vector is unchanged.
const CrashRecord::LoadedObject* CrashRecord::objectContaining(std::uint64_t address) const {
    for (const auto& object : objects) {
        if (address >= object.executableStart && address < object.executableEnd) return &object;
    }
    return nullptr;
}

CrashRecordDecoding decodeCrashRecord(std::span<const std::uint8_t> bytes) {
    CrashRecordDecoding result;
    // The record is assigned only at the very end, so a refusal carries a reason and no
    // half-filled record.
    auto refuse = [&result](const char* why) {
        result.refusal = why;
        return result;
    };
    if (bytes.size() > CrashRecord::maximumRecordBytes) return refuse("the record is larger than any crash record");
    CrashRecordReader reader(bytes);
    CrashRecordHeader header{};
    if (!reader.take(&header, sizeof header)) return refuse("the record ends inside its header");
    if (std::memcmp(header.magic, CrashRecord::magic, sizeof header.magic) != 0) {
        return refuse("the record does not start with the crash record mark");
    }
    if (header.layoutVersion != CrashRecord::layoutVersion) return refuse("the record has an unknown layout version");
    // These caps come before the resizes below, so a damaged count cannot ask for a huge
    // allocation: at most 128 frames, or 1024 bytes, are accepted.
    if (header.versionLength > CrashRecord::maximumVersionBytes) return refuse("the version text is too long");
    if (header.frameCount > CrashRecord::maximumFrames) return refuse("the record lists too many frames");
    if (header.objectCount > CrashRecord::maximumObjects) return refuse("the record lists too many loaded objects");

    CrashRecord record;
    record.signal = header.signal;
    record.signalCode = header.signalCode;
    record.threadId = header.threadId;
    record.faultAddress = header.faultAddress;
    record.crashedAtUnixSeconds = header.crashedAtUnixSeconds;
    record.applicationVersion.resize(header.versionLength);
    if (!reader.take(record.applicationVersion.data(), header.versionLength)) {
        return refuse("the record ends inside its version text");
    }
    // Copying bytewise also copes with alignment: after the 56-byte header and a 5-byte version,
    // the frames start at offset 61.
    record.frames.resize(header.frameCount);
    if (!reader.take(record.frames.data(), header.frameCount * sizeof(std::uint64_t))) {
        return refuse("the record ends inside its frames");
    }
    record.objects.reserve(header.objectCount);
    for (std::uint32_t i = 0; i < header.objectCount; ++i) {
        CrashRecordObjectHead head{};
        if (!reader.take(&head, sizeof head)) return refuse("the record ends inside a loaded object");
        if (head.buildIdLength > CrashRecord::maximumBuildIdBytes) return refuse("a build id is too long");
        if (head.nameLength > CrashRecord::maximumNameBytes) return refuse("an object name is too long");
        // Equal ends are accepted; such an empty range simply holds no address.
        if (head.executableStart > head.executableEnd) return refuse("an object's executable range is inverted");
        CrashRecord::LoadedObject object;
        object.loadAddress = head.loadAddress;
        object.executableStart = head.executableStart;
        object.executableEnd = head.executableEnd;
        object.buildId.resize(head.buildIdLength);
        object.name.resize(head.nameLength);
        if (!reader.take(object.buildId.data(), head.buildIdLength) ||
            !reader.take(object.name.data(), head.nameLength)) {
            return refuse("the record ends inside a loaded object");
        }
        // The intake opens this name as a C path, which would end at an embedded NUL and could
        // lead to a different file.
        if (object.name.find('\0') != std::string::npos) return refuse("an object name holds a NUL byte");
        record.objects.push_back(std::move(object));
    }
    // Sizes must match exactly. A 5-byte version, 2 frames and one object with a 20-byte build id
    // and 10-byte name need 56 + 5 + 16 + 32 + 20 + 10 = 139 bytes.
    if (!reader.atEnd()) return refuse("the record has bytes after its last object");
    result.record = std::move(record);
    return result;
}

std::vector<std::uint8_t> encodeCrashRecord(const CrashRecord& record) {
    CrashRecordHeader header{};
    std::memcpy(header.magic, CrashRecord::magic, sizeof header.magic);
    header.layoutVersion = CrashRecord::layoutVersion;
    header.signal = record.signal;
    header.signalCode = record.signalCode;
    header.threadId = record.threadId;
    header.faultAddress = record.faultAddress;
    header.crashedAtUnixSeconds = record.crashedAtUnixSeconds;
    // Lengths are taken after cutting, so the header describes what is really appended. With
    // everything at its cap the result is 164472 bytes, well below maximumRecordBytes.
    const auto version = record.applicationVersion.substr(0, CrashRecord::maximumVersionBytes);
    header.versionLength = static_cast<std::uint32_t>(version.size());
    const auto frameCount = std::min(record.frames.size(), CrashRecord::maximumFrames);
    header.frameCount = static_cast<std::uint32_t>(frameCount);
    const auto objectCount = std::min(record.objects.size(), CrashRecord::maximumObjects);
    header.objectCount = static_cast<std::uint32_t>(objectCount);

    std::vector<std::uint8_t> out;
    appendRecordBytes(out, &header, sizeof header);
    appendRecordBytes(out, version.data(), version.size());
    appendRecordBytes(out, record.frames.data(), frameCount * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < objectCount; ++i) {
        const auto& object = record.objects[i];
        const auto buildIdLength = std::min(object.buildId.size(), CrashRecord::maximumBuildIdBytes);
        const auto name = object.name.substr(0, CrashRecord::maximumNameBytes);
        CrashRecordObjectHead head{object.loadAddress, object.executableStart, object.executableEnd,
                                   static_cast<std::uint32_t>(buildIdLength),
                                   static_cast<std::uint32_t>(name.size())};
        appendRecordBytes(out, &head, sizeof head);
        appendRecordBytes(out, object.buildId.data(), buildIdLength);
        appendRecordBytes(out, name.data(), name.size());
    }
    return out;
}

} // namespace velmora
