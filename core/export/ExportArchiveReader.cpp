/*
 * Reads an archive front to back: a byte source feeds BufferedInput, which cuts the stream into
 * lines or exact lengths, and the reader turns those into items for a callback. The constructor
 * takes the header line; readItems then follows either the plain path, one JSON line per record,
 * or the sealed path, length-prefixed AES-GCM chunks. Both paths end only at an end record whose
 * count matches and after which no byte follows. The buffer's start and search positions are
 * shared by all its methods, so whichever consumes bytes must keep the two in step.
 */
#include "core/export/ExportArchiveReader.hpp"

#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportItem.hpp"
#include "core/export/ExportKeySchedule.hpp"
#include "core/export/ExportRecordDecoder.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

// For errors in the calling code, not in the archive: it ends the process instead of throwing.
[[noreturn]] void readerMisuse(const char* what) {
    std::fprintf(stderr, "ExportArchiveReader: %s\n", what);
    std::abort();
}

[[noreturn]] void archiveFault(ExportArchiveError::Code code) { throw ExportArchiveError(code); }

using BodyRecord = ExportRecordDecoder::BodyRecord;

// A body record is either an item or, for the end record, the item count it states. Coding errors
// become damaged here, so callers of the reader see one error type for malformed records.
BodyRecord decodeBodyRecord(std::span<const std::uint8_t> json) {
    try {
        return ExportRecordDecoder::decodeBodyRecord(json);
    } catch (const ExportCodingError&) {
    }
    archiveFault(ExportArchiveError::Code::damaged);
}

} // namespace

FileByteSource::FileByteSource(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "export archive open");
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

// May return fewer bytes than asked for; an empty result means the end of the file. A read
// interrupted by a signal is repeated, since passing it on would look like a failure.
Bytes FileByteSource::read(std::size_t count) {
    Bytes bytes(count);
    for (;;) {
        const ssize_t got = ::read(fd_, bytes.data(), count);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "export archive read");
        }
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }
}

Bytes DataByteSource::read(std::size_t count) {
    // offset_ never passes the size, so the subtraction cannot wrap, and at the end it gives 0 and
    // thus the empty answer that marks the end.
    const std::size_t taken = std::min(count, data_.size() - offset_);
    Bytes bytes(data_.begin() + static_cast<std::ptrdiff_t>(offset_),
                data_.begin() + static_cast<std::ptrdiff_t>(offset_ + taken));
    offset_ += taken;
    return bytes;
}

// Reads until atLeast unconsumed bytes are held or the source ends, so callers must check
// available() afterwards. For 3,000,000 bytes into an empty buffer, room for all of them is
// reserved once, and the source is asked for 1,048,576, again 1,048,576 and then 902,848.
void BufferedInput::fill(std::size_t atLeast, std::size_t lineRoom) {
    while (available() < atLeast && !exhausted_) {
        if (start_ > 0) {
            // Consumed bytes go first, so the buffer does not grow with the length of the archive.
            // searched_ counts from start_ and therefore stays valid after the shift.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        // Room for the whole record is set aside once, and the source asked for a bounded part at
        // a time, so a long record is held once, not once in the source's answer and again here,
        // and a length that the input does not hold takes no memory it does not fill.
        const std::size_t wanted = std::max(atLeast - available(), readSize);
        const std::size_t needed = buffer_.size() + wanted;
        if (buffer_.capacity() < needed) {
            std::size_t room = std::max(needed, buffer_.capacity() * 2);
            // A long line gets all the room it may take at once: its pages are only touched as it
            // is read, and growing it never copies a nearly whole record.
            if (lineRoom > 0 && room > largeLine) room = std::max(needed, lineRoom);
            buffer_.reserve(room);
        }
        const Bytes more = source_->read(std::min(wanted, largestRead));
        if (more.empty()) {
            // An empty answer is final: the source is not asked again after it.
            exhausted_ = true;
        } else {
            buffer_.insert(buffer_.end(), more.begin(), more.end());
        }
    }
}

std::optional<Bytes> BufferedInput::line(std::size_t maximum) {
    auto held = line(maximum, maximum);
    if (!held) return std::nullopt;
    return std::move(held->bytes);
}

// Looks for the line feed in what is held and reads more only when there is none. With hold 100
// and maximum 1000, a line of 80 bytes comes back in bytes, one of 500 only as passedOver = 500,
// and one of 1001 throws recordTooLarge. An empty line gives empty bytes, which differs from
// nothing at the end of the input.
std::optional<BufferedInput::HeldLine> BufferedInput::line(std::size_t maximum, std::size_t hold) {
    hold = std::min(hold, maximum);
    const std::size_t lineRoom = hold + readSize + 1;
    for (;;) {
        // Resumes behind the bytes already searched; otherwise a long line would be scanned again
        // from its start after every read.
        const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + searched_);
        const auto feed = std::find(from, buffer_.end(), std::uint8_t{'\n'});
        if (feed != buffer_.end()) {
            const auto length = static_cast<std::size_t>(feed - buffer_.begin()) - start_;
            if (length > maximum) archiveFault(ExportArchiveError::Code::recordTooLarge);
            HeldLine held;
            if (length > hold) {
                held.passedOver = length;
            } else {
                held.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), feed);
            }
            // Steps over the line feed too, and the search starts afresh because searched_ is
            // relative to start_.
            start_ += length + 1;
            searched_ = 0;
            return held;
        }
        searched_ = available();
        // Without a line feed so far the line is at least this long, so it can be refused before
        // its end is seen. A line of exactly maximum bytes passes, as its line feed may come next.
        if (available() > maximum) archiveFault(ExportArchiveError::Code::recordTooLarge);
        if (available() > hold) return passOverLine(maximum);
        if (exhausted_) {
            if (available() == 0) return std::nullopt;
            HeldLine held;
            held.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), buffer_.end());
            start_ = buffer_.size();
            searched_ = 0;
            return held;
        }
        // One byte more than is held is enough to make fill go to the source.
        fill(available() + 1, lineRoom);
    }
}

// Counts the rest of a line that is over the hold limit, dropping each read once it is measured.
// On entry the held length is at most maximum, as the caller has checked.
BufferedInput::HeldLine BufferedInput::passOverLine(std::size_t maximum) {
    // Everything available belongs to the line: it was searched and holds no line feed.
    std::size_t length = available();
    dropAll();
    for (;;) {
        if (exhausted_) return HeldLine{{}, length};
        fill(1);
        // The buffer is empty here when the source has just ended; the next turn then returns the
        // length counted so far.
        const void* feed = buffer_.empty() ? nullptr : std::memchr(buffer_.data(), '\n', buffer_.size());
        const std::size_t part =
            feed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - buffer_.data()) : buffer_.size();
        // Compared by subtraction, which cannot wrap because length stays at or below maximum.
        if (part > maximum - length) archiveFault(ExportArchiveError::Code::recordTooLarge);
        length += part;
        if (feed) {
            // The buffer was emptied before this read, so part is also the line feed's position,
            // and the next record begins one byte later.
            start_ = part + 1;
            searched_ = 0;
            return HeldLine{{}, length};
        }
        dropAll();
    }
}

void BufferedInput::dropAll() {
    buffer_.clear();
    start_ = 0;
    searched_ = 0;
}

std::optional<Bytes> BufferedInput::bytes(std::size_t count) {
    fill(count);
    // Nothing is consumed when the input is too short; the bytes that did arrive stay in the
    // buffer.
    if (available() < count) return std::nullopt;
    Bytes taken(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + count));
    start_ += count;
    searched_ = 0;
    return taken;
}

bool BufferedInput::passOver(std::size_t count, const std::function<void(std::span<const std::uint8_t>)>& piece) {
    searched_ = 0;
    while (count > 0) {
        if (available() == 0) {
            // Asks for one read, not for the whole count: nothing beyond it is held.
            fill(1);
            if (available() == 0) return false;
        }
        const std::size_t taken = std::min(count, available());
        // The span points into the buffer and is valid only during the call, because the next fill
        // may move or overwrite those bytes.
        piece(std::span<const std::uint8_t>(buffer_).subspan(start_, taken));
        start_ += taken;
        count -= taken;
    }
    return true;
}

// May have to read ahead to find out, but consumes nothing: the bytes read stay for the next call.
bool BufferedInput::atEnd() {
    fill(1);
    return available() == 0;
}

// The source is opened before the other constructor runs, so an open error is not turned into
// notAnExport there.
ExportArchiveReader::ExportArchiveReader(const std::filesystem::path& path)
    : ExportArchiveReader(std::make_unique<FileByteSource>(path)) {}

ExportArchiveReader::ExportArchiveReader(std::unique_ptr<ExportByteSource> source) : input_(std::move(source)) {
    std::optional<Bytes> line;
    try {
        line = input_.line(ExportArchive::maxHeaderBytes);
    } catch (const std::exception&) {
        // Covers an overlong first line and read errors alike: without a first line there is
        // nothing to show that this is an archive.
        archiveFault(ExportArchiveError::Code::notAnExport);
    }
    if (!line) archiveFault(ExportArchiveError::Code::notAnExport);
    ExportHeaderPrefix prefix;
    try {
        // Format and version are decoded on their own first, so an archive of another version is
        // reported as such even if the rest of its header has a different shape.
        prefix = ExportArchive::decodeHeaderPrefix(*line);
    } catch (const ExportCodingError&) {
        archiveFault(ExportArchiveError::Code::notAnExport);
    }
    if (prefix.format != ExportArchive::formatName) archiveFault(ExportArchiveError::Code::notAnExport);
    if (prefix.version != ExportArchive::version) throw ExportArchiveError::unsupportedVersion(prefix.version);
    try {
        header_ = ExportArchive::decodeHeader(*line);
    } catch (const ExportCodingError&) {
        // From here on the line has named itself an archive of this version, so a header that does
        // not decode counts as damage.
        archiveFault(ExportArchiveError::Code::damaged);
    }
    header_.check();
    // The exact bytes are kept, without the line feed, because every sealed chunk is authenticated
    // against them; a newly encoded header might differ in a byte.
    headerLine_ = std::move(*line);
}

ExportArchiveReader::~ExportArchiveReader() = default;

std::int64_t ExportArchiveReader::readItems(std::optional<std::string_view> password, const PasswordKDF& passwordKDF,
                                            const ItemHandler& handler) {
    return readItems(password, passwordKDF, handler, RecordBound());
}

std::int64_t ExportArchiveReader::readItems(std::optional<std::string_view> password, const PasswordKDF& passwordKDF,
                                            const ItemHandler& handler, const RecordBound& bound) {
    if (used_) readerMisuse("readItems called again after reading began");
    // The key derivation below needs both optional values, so they are tested along with the
    // encryption word.
    const bool sealed = header_.encryption == ExportArchive::encryptionPassword && header_.kdf && header_.fileSalt;
    if (!sealed) {
        if (password) archiveFault(ExportArchiveError::Code::notPasswordProtected);
        used_ = true;
        return readPlain(handler, bound);
    }
    if (!password) archiveFault(ExportArchiveError::Code::passwordRequired);
    if (password->empty()) archiveFault(ExportArchiveError::Code::emptyPassword);
    const SymmetricKey key = ExportArchive::deriveFileKey(*password, *header_.kdf, *header_.fileSalt, passwordKDF);
    // Set only once the key exists, so a missing password or a failed derivation leaves the reader
    // usable for another try.
    used_ = true;
    return readSealed(key, handler, bound);
}

// Plain archives carry no authentication; what shows a complete one is the end record, its count
// and the end of the input right after it.
std::int64_t ExportArchiveReader::readPlain(const ItemHandler& handler, const RecordBound& bound) {
    std::int64_t count = 0;
    for (;;) {
        auto line = input_.line(ExportArchive::maxRecordBytes, bound.maxBytes);
        // The input ended before an end record, even if every line so far was whole.
        if (!line) archiveFault(ExportArchiveError::Code::cutShort);
        if (line->passedOver) {
            if (bound.passedOver) bound.passedOver(*line->passedOver);
            // The line was not decoded, so it is taken for an item; the end record's count must
            // include it.
            ++count;
            continue;
        }
        Bytes& text = line->bytes;
        // Tolerates lines that end in a carriage return and a line feed.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        BodyRecord record = decodeBodyRecord(text);
        // Frees the raw line before the handler runs, so the text and the decoded item are not
        // both held during that call.
        line.reset();
        if (auto* item = std::get_if<ExportItem>(&record)) {
            handler(std::move(*item));
            ++count;
            continue;
        }
        // After two items the end record must say 2; a lost or repeated line shows up here.
        if (std::get<std::int64_t>(record) != count) archiveFault(ExportArchiveError::Code::countMismatch);
        if (!input_.atEnd()) archiveFault(ExportArchiveError::Code::damaged);
        return count;
    }
}

// Authenticates a chunk without keeping or decrypting it. The length includes the tag and must be
// no smaller than it.
bool ExportArchiveReader::passOverChunk(std::size_t length, std::uint64_t index, const SymmetricKey& key, bool& last) {
    // Whether the chunk is the last is known only once it has been read, and its nonce depends on
    // that: both are checked as the bytes go by.
    AesGcm::PieceVerifier asInner(key, ExportArchive::nonce(index, false), headerLine_);
    AesGcm::PieceVerifier asLast(key, ExportArchive::nonce(index, true), headerLine_);
    const bool whole = input_.passOver(length - AesGcm::tagSize, [&](std::span<const std::uint8_t> piece) {
        asInner.update(piece);
        asLast.update(piece);
    });
    if (!whole) return false;
    const auto tag = input_.bytes(AesGcm::tagSize);
    if (!tag) return false;
    // Known only now that the tag has been consumed; it selects which of the two running checks
    // has to match.
    last = input_.atEnd();
    try {
        (last ? asLast : asInner).finish(*tag);
    } catch (const std::exception&) {
        // On the first chunk a wrong password and damaged data look the same. Once a chunk has
        // been authenticated the key is right, so later failures mean damage.
        archiveFault(index == 0 ? ExportArchiveError::Code::wrongPasswordOrDamaged : ExportArchiveError::Code::damaged);
    }
    return true;
}

// The chunk number doubles as the item count, because each chunk before the end record holds one
// item. With two items, chunks 0 and 1 carry them and chunk 2 is the end record, which must state
// 2.
std::int64_t ExportArchiveReader::readSealed(const SymmetricKey& key, const ItemHandler& handler,
                                             const RecordBound& bound) {
    constexpr std::size_t maxChunkBytes = ExportArchive::maxRecordBytes + AesGcm::tagSize;
    std::uint64_t index = 0;
    for (;;) {
        const auto lengthBytes = input_.bytes(4);
        if (!lengthBytes) archiveFault(ExportArchiveError::Code::cutShort);
        std::uint32_t length = 0;
        // Big-endian: the bytes 00 00 01 3C give 316.
        for (const std::uint8_t byte : *lengthBytes) length = (length << 8) | byte;
        // Must precede the subtractions below, which would wrap for a length shorter than the tag.
        if (length < AesGcm::tagSize) archiveFault(ExportArchiveError::Code::damaged);
        if (length > maxChunkBytes) archiveFault(ExportArchiveError::Code::recordTooLarge);
        if (length - AesGcm::tagSize > bound.maxBytes) {
            bool last = false;
            if (!passOverChunk(length, index, key, last)) archiveFault(ExportArchiveError::Code::cutShort);
            // Only an item may stand before the end; the end record is the last chunk.
            if (last) archiveFault(ExportArchiveError::Code::damaged);
            if (bound.passedOver) bound.passedOver(length - AesGcm::tagSize);
            ++index;
            continue;
        }
        auto chunk = input_.bytes(length);
        if (!chunk) archiveFault(ExportArchiveError::Code::cutShort);
        // The position enters the nonce, so a cut at a chunk boundary is noticed: if the end chunk
        // is gone, the chunk before it is opened as the last one, though it was sealed as an inner
        // one, and fails.
        const bool last = input_.atEnd();

        Bytes plaintext;
        try {
            const std::span<const std::uint8_t> whole(*chunk);
            plaintext = AesGcm::openDetached(whole.first(length - AesGcm::tagSize), whole.last(AesGcm::tagSize),
                                             ExportArchive::nonce(index, last), key, headerLine_);
        } catch (const std::exception&) {
            archiveFault(index == 0 ? ExportArchiveError::Code::wrongPasswordOrDamaged : ExportArchiveError::Code::damaged);
        }
        // Releases the sealed bytes before the record is decoded.
        chunk.reset();
        BodyRecord record = decodeBodyRecord(plaintext);
        plaintext.clear();
        if (auto* item = std::get_if<ExportItem>(&record)) {
            if (last) archiveFault(ExportArchiveError::Code::damaged);
            handler(std::move(*item));
            ++index;
            continue;
        }
        // An authentic end record with more data behind it is refused too.
        if (!last) archiveFault(ExportArchiveError::Code::damaged);
        if (std::get<std::int64_t>(record) != static_cast<std::int64_t>(index)) {
            archiveFault(ExportArchiveError::Code::countMismatch);
        }
        return static_cast<std::int64_t>(index);
    }
}

} // namespace velmora
