#pragma once

#include "core/export/ExportArchive.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

class PasswordKDF;
class SymmetricKey;
struct ExportItem;

// Where the reader's bytes come from.
class ExportByteSource {
public:
    virtual ~ExportByteSource() = default;
    // At most `count` next bytes; empty at the end of the input. May throw.
    virtual Bytes read(std::size_t count) = 0;
};

// Bytes of a file, read as they are asked for; the file closes with the source.
class FileByteSource final : public ExportByteSource {
public:
    // std::system_error when the file cannot be opened.
    explicit FileByteSource(const std::filesystem::path& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    Bytes read(std::size_t count) override;

private:
    int fd_ = -1;
};

// Bytes in memory.
class DataByteSource final : public ExportByteSource {
public:
    explicit DataByteSource(Bytes data) : data_(std::move(data)) {}
    explicit DataByteSource(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    Bytes read(std::size_t count) override;

private:
    Bytes data_;
    std::size_t offset_ = 0;
};

// Buffering between a source and the reader: lines and exact-length reads,
// asking the source for at least 64 KiB at a time and never scanning a byte twice.
class BufferedInput {
public:
    static constexpr std::size_t readSize = 65536;
    // The most one request to the source asks for.
    static constexpr std::size_t largestRead = 1048576;
    // A line longer than this is given the room of its bound at once.
    static constexpr std::size_t largeLine = 4194304;

    explicit BufferedInput(std::unique_ptr<ExportByteSource> source) : source_(std::move(source)) {}

    // The next line without its line feed; nothing at the end of the input. A
    // final line without a line feed is returned as a line. recordTooLarge
    // for a line over `maximum` bytes; source errors propagate.
    std::optional<Bytes> line(std::size_t maximum);
    // As line(maximum), but a line of more than `hold` bytes is consumed
    // without being kept: what comes back is then its length alone. Never
    // holds more than `hold` bytes and one read of the line.
    struct HeldLine {
        Bytes bytes;
        // The length of a line that was passed over; none for a line in `bytes`.
        std::optional<std::size_t> passedOver;
    };
    std::optional<HeldLine> line(std::size_t maximum, std::size_t hold);
    // Exactly `count` next bytes, or nothing when the input ends first.
    std::optional<Bytes> bytes(std::size_t count);
    // Consumes exactly `count` next bytes, handing them to `piece` one read
    // at a time without holding them; false when the input ends first.
    bool passOver(std::size_t count, const std::function<void(std::span<const std::uint8_t>)>& piece);
    // What the buffer holds, consumed or not: the most memory it has taken.
    std::size_t heldCapacity() const { return buffer_.capacity(); }
    // Whether no byte at all is left.
    bool atEnd();

private:
    // `lineRoom`, when given, is the most a line being read may take.
    void fill(std::size_t atLeast, std::size_t lineRoom = 0);
    HeldLine passOverLine(std::size_t maximum);
    void dropAll();
    std::size_t available() const { return buffer_.size() - start_; }

    std::unique_ptr<ExportByteSource> source_;
    Bytes buffer_;
    std::size_t start_ = 0;
    // Bytes from start_ already searched for a line feed.
    std::size_t searched_ = 0;
    bool exhausted_ = false;
};

// Reads one archive as a stream: the header is checked when the reader is
// made; readItems hands the items to a callback one at a time and checks
// that the archive ends properly. At most one record is held in memory.
class ExportArchiveReader {
public:
    using ItemHandler = std::function<void(ExportItem&&)>;

    // A caller's own bound on the records it takes in whole. A record of more
    // than `maxBytes` (a plain line, or a sealed chunk's plaintext by the
    // length it declares) is neither held nor decoded: the reader streams past
    // it, still authenticating a sealed chunk, counts it as an item and tells
    // `passedOver` its size. The format's own bound still applies.
    struct RecordBound {
        std::size_t maxBytes = ExportArchive::maxRecordBytes;
        std::function<void(std::size_t bytes)> passedOver;
    };

    // The file's open error propagates unchanged; then as the source form.
    explicit ExportArchiveReader(const std::filesystem::path& path);
    // notAnExport, unsupportedVersion, damaged or unsupportedParameters for a
    // first line that is not an acceptable archive header.
    explicit ExportArchiveReader(std::unique_ptr<ExportByteSource> source);
    ~ExportArchiveReader();

    ExportArchiveReader(const ExportArchiveReader&) = delete;
    ExportArchiveReader& operator=(const ExportArchiveReader&) = delete;

    const ExportHeader& header() const { return header_; }

    // Returns the number of items. Before reading begins it may refuse with
    // notPasswordProtected, passwordRequired, emptyPassword or the password
    // function's error, and may then be called again; once reading began the
    // reader is spent and a second call aborts. Items delivered before a
    // failure stay delivered; the handler's own errors propagate unchanged.
    std::int64_t readItems(std::optional<std::string_view> password, const PasswordKDF& passwordKDF,
                           const ItemHandler& handler);
    // The same, with records over `bound` passed over.
    std::int64_t readItems(std::optional<std::string_view> password, const PasswordKDF& passwordKDF,
                           const ItemHandler& handler, const RecordBound& bound);

private:
    std::int64_t readPlain(const ItemHandler& handler, const RecordBound& bound);
    std::int64_t readSealed(const SymmetricKey& key, const ItemHandler& handler, const RecordBound& bound);
    // Streams past a chunk body of `length` bytes whose plaintext is over the
    // caller's bound; false when the input ends first. Throws as opening it would.
    bool passOverChunk(std::size_t length, std::uint64_t index, const SymmetricKey& key, bool& last);

    ExportHeader header_;
    Bytes headerLine_;
    BufferedInput input_;
    bool used_ = false;
};

} // namespace velmora
