/*
 * Recovers clip rows from the raw bytes of a database file and its "-wal" log without opening them
 * through SQLite, sorts store failures by what they say about the file, and moves a database out
 * of the way. For the scan, both files are mapped and cut into pages of a trial size; leaf pages
 * are walked cell by cell, overflow chains are joined, and records shaped like a clip row go to
 * the caller's filter. The bytes may be damaged, so sizes and offsets are checked against the page
 * or record and a cell that does not fit is skipped alone. The mappings must outlive the page set,
 * which only points into them.
 */
#include "core/history/HistoryStoreSalvage.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A file mapped read-only for the scan; empty when it cannot be read.
class MappedFile {
public:
    // Reports nothing on failure: a missing, empty or non-regular file leaves size() at 0, which
    // the scan treats as having no pages. O_NOFOLLOW refuses a path whose last component is a
    // symbolic link. The mapping stays valid after the descriptor is closed.
    explicit MappedFile(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        struct stat st {};
        // mmap refuses a length of zero, so an empty file stops here.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(mapped);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// SQLite stores these numbers big-endian. Reading byte by byte works on any host and at any
// alignment, which cell contents need.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint16_t bigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// SQLite's variable-length integer; false when it runs past `end`.
bool readVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
    // Each of the first eight bytes gives seven bits, and its high bit says that another follows:
    // 0x81 0x00 reads as (1 << 7) | 0 = 128.
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) return false;
        const std::uint8_t byte = *p++;
        // The ninth byte has no continuation bit and gives all eight bits, which makes 8 × 7 + 8 =
        // 64.
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return true;
    }
    return true;
}

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
// 992.
bool validPageSize(std::uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

constexpr std::array<std::uint8_t, 16> databaseMagic = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                        'o', 'r', 'm', 'a', 't', ' ', '3', 0};
// The two values differ in the byte order used for the log's checksums. The header fields read
// here are big-endian under both.
constexpr std::uint32_t walMagicLittle = 0x377f0682;
constexpr std::uint32_t walMagicBig = 0x377f0683;
constexpr std::size_t walHeaderBytes = 32;
constexpr std::size_t walFrameHeaderBytes = 24;
// The type byte of a table b-tree leaf, the only kind of page that holds the rows of a rowid
// table.
constexpr std::uint8_t tableLeafPage = 0x0D;

// Every page the scan reads, and the newest copy of each page number for
// following overflow chains.
struct PageSet {
    std::uint32_t pageSize = 0;
    // The page size less the reserved bytes at the end of each page. SQLite's rules for cell and
    // overflow sizes count from this, not from pageSize.
    std::uint32_t usable = 0;
    // (page number, bytes, read from the log), in scan order.
    struct Page {
        std::uint32_t number;
        const std::uint8_t* bytes;
        bool fromLog;
    };
    // Holds every copy: a page found in the file and twice in the log is listed three times, so
    // the same row can be returned more than once.
    std::vector<Page> pages;
    // Page number - 1 → the newest bytes of that page.
    std::vector<const std::uint8_t*> newest;

    // Page numbers start at 1, and 0 ends an overflow chain. A number the table covers but no page
    // filled also gives nullptr.
    const std::uint8_t* page(std::uint32_t number) const {
        if (number == 0 || number > newest.size()) return nullptr;
        return newest[number - 1];
    }
};

PageSet collectPages(const MappedFile& file, const MappedFile& log, std::uint32_t pageSize, std::uint32_t reserved) {
    PageSet set;
    set.pageSize = pageSize;
    // At least half of the page stays usable, 256 bytes for a 512-byte page, which keeps the
    // unsigned subtractions in scanLeafPage from going below zero.
    set.usable = pageSize - std::min(reserved, pageSize / 2);
    // A partial page at the end is left out: 10000 bytes at 4096 give 2 pages.
    const std::size_t filePages = file.size() / pageSize;
    set.newest.assign(filePages, nullptr);
    for (std::size_t i = 0; i < filePages; ++i) {
        const std::uint8_t* bytes = file.data() + i * pageSize;
        set.pages.push_back({static_cast<std::uint32_t>(i + 1), bytes, false});
        set.newest[i] = bytes;
    }
    if (log.size() >= walHeaderBytes) {
        const std::uint32_t magic = bigEndian32(log.data());
        // The frame stride depends on the page size, so the log is read only when its header names
        // the size being tried.
        if ((magic == walMagicLittle || magic == walMagicBig) && bigEndian32(log.data() + 8) == pageSize) {
            const std::uint32_t salt1 = bigEndian32(log.data() + 16);
            const std::uint32_t salt2 = bigEndian32(log.data() + 20);
            // No page of the database can lie beyond the pages the file and the log hold
            // between them; a larger number is a damaged frame, not a reason to size the
            // table for a billion pages.
            const std::size_t frames = (log.size() - walHeaderBytes) / (walFrameHeaderBytes + pageSize);
            // With 10 pages in the file and 3 frames in the log, a frame that claims page 14 is
            // skipped.
            const std::size_t highestPage = filePages + frames;
            // Frames are visited in log order, so a later copy of a page replaces an earlier one
            // in `newest`. A frame cut off by the end of the log is not read.
            for (std::size_t at = walHeaderBytes; at + walFrameHeaderBytes + pageSize <= log.size();
                 at += walFrameHeaderBytes + pageSize) {
                const std::uint8_t* frame = log.data() + at;
                // Frames of an earlier round of the log carry other salts.
                if (bigEndian32(frame + 8) != salt1 || bigEndian32(frame + 12) != salt2) continue;
                const std::uint32_t number = bigEndian32(frame);
                if (number == 0 || number > highestPage) continue;
                const std::uint8_t* bytes = frame + walFrameHeaderBytes;
                set.pages.push_back({number, bytes, true});
                if (number > set.newest.size()) set.newest.resize(number, nullptr);
                set.newest[number - 1] = bytes;
            }
        }
    }
    return set;
}

// The record of a cell: its local bytes, then its overflow chain.
bool assemblePayload(const PageSet& pages, const std::uint8_t* local, std::size_t localSize, std::uint64_t total,
                     std::uint32_t firstOverflow, Bytes& payload) {
    // The caller reuses one buffer for all cells of a page; assign drops what the previous cell
    // left in it.
    payload.assign(local, local + localSize);
    std::uint32_t next = firstOverflow;
    std::unordered_set<std::uint32_t> visited;
    // An overflow page starts with the four-byte number of the next page, and its share of the
    // record follows.
    const std::size_t perPage = pages.usable - 4;
    while (payload.size() < total) {
        // Fails when the chain ends too early or comes back to a page it has used. As each page is
        // used once, a garbage `total` cannot keep the loop running.
        if (next == 0 || !visited.insert(next).second) return false;
        const std::uint8_t* page = pages.page(next);
        if (page == nullptr) return false;
        const std::size_t take = std::min<std::uint64_t>(perPage, total - payload.size());
        payload.insert(payload.end(), page + 4, page + 4 + take);
        next = bigEndian32(page);
    }
    return true;
}

// A record shaped like a row of `clips`: [NULL (the row id), text, blob, blob or NULL].
std::optional<HistoryStoreSalvage::ClipRow> clipRowOf(const Bytes& record, std::int64_t rowID) {
    const std::uint8_t* p = record.data();
    const std::uint8_t* end = p + record.size();
    std::uint64_t headerSize = 0;
    // The header size counts its own bytes too, so the header ends at that distance from the start
    // of the record.
    if (!readVarint(p, end, headerSize) || headerSize > record.size()) return std::nullopt;
    const std::uint8_t* headerEnd = record.data() + headerSize;
    std::vector<std::uint64_t> types;
    while (p < headerEnd) {
        std::uint64_t type = 0;
        if (!readVarint(p, headerEnd, type)) return std::nullopt;
        types.push_back(type);
        // A fifth column already rules the record out, so a long garbage header is not read to its
        // end.
        if (types.size() > 4) return std::nullopt;
    }
    // Type 0 is NULL. SQLite stores an INTEGER PRIMARY KEY column that way because its value is
    // the cell's own row id, passed in as `rowID`.
    if (types.size() != 4 || types[0] != 0) return std::nullopt;
    // The serial type holds both kind and length: text of n bytes is 13 + 2n, a blob 12 + 2n. Type
    // 85 is a text of (85 - 13) / 2 = 36 bytes.
    const auto isText = [](std::uint64_t type) { return type >= 13 && type % 2 == 1; };
    const auto isBlob = [](std::uint64_t type) { return type >= 12 && type % 2 == 0; };
    if (!isText(types[1]) || !isBlob(types[2]) || !(types[3] == 0 || isBlob(types[3]))) return std::nullopt;
    const std::uint64_t idSize = (types[1] - 13) / 2;
    const std::uint64_t metaSize = (types[2] - 12) / 2;
    const std::uint64_t overviewSize = types[3] == 0 ? 0 : (types[3] - 12) / 2;
    const std::uint8_t* body = headerEnd;
    // Each size on its own first: three sizes read from garbage could wrap their sum.
    const auto room = static_cast<std::uint64_t>(end - body);
    if (idSize > room || metaSize > room || overviewSize > room || idSize + metaSize + overviewSize > room) {
        return std::nullopt;
    }
    HistoryStoreSalvage::ClipRow row;
    row.rid = rowID;
    row.id.assign(reinterpret_cast<const char*>(body), idSize);
    body += idSize;
    row.meta.assign(body, body + metaSize);
    body += metaSize;
    // An empty blob, type 12, becomes an empty overview; only NULL leaves it none.
    if (types[3] != 0) row.overview = Bytes(body, body + overviewSize);
    if (row.id.empty() || row.meta.empty()) return std::nullopt;
    return row;
}

// The clip rows of one table leaf page.
void scanLeafPage(const PageSet& pages, const PageSet::Page& page,
                  const std::function<bool(const HistoryStoreSalvage::ClipRow&)>& accept,
                  std::vector<HistoryStoreSalvage::ClipRow>& rows) {
    // Page 1 begins with the 100-byte database header. Cell offsets still count from the start of
    // the page, so only the page header moves.
    const std::size_t headerAt = page.number == 1 ? 100 : 0;
    const std::uint8_t* bytes = page.bytes;
    const std::uint32_t usable = pages.usable;
    if (bytes[headerAt] != tableLeafPage) return;
    const std::size_t cells = bigEndian16(bytes + headerAt + 3);
    const std::size_t pointers = headerAt + 8;
    // The cell count comes from the page and may be garbage; the pointer array, two bytes per cell
    // after the 8-byte leaf header, has to fit before it is read.
    if (pointers + 2 * cells > usable) return;
    // SQLite's limits for the part of a table leaf's record kept on the page. With 4096 usable
    // bytes maxLocal is 4061 and minLocal is 489.
    const std::uint64_t maxLocal = usable - 35;
    const std::uint64_t minLocal = ((usable - 12) * 32 / 255) - 23;
    Bytes payload;
    for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t offset = bigEndian16(bytes + pointers + 2 * i);
        // An offset inside the page header or the pointer array cannot be a cell.
        if (offset < pointers + 2 * cells || offset >= usable) continue;
        const std::uint8_t* p = bytes + offset;
        const std::uint8_t* end = bytes + usable;
        std::uint64_t total = 0;
        std::uint64_t rowID = 0;
        if (!readVarint(p, end, total) || !readVarint(p, end, rowID)) continue;
        std::uint64_t local = total;
        // With 4096 usable bytes, a record of 5000 keeps 489 + 4511 % 4092 = 908 bytes here and
        // fills one overflow page with the other 4092. For 4500 the sum is 4500, above 4061, so
        // only 489 stay here.
        if (total > maxLocal) {
            const std::uint64_t spill = minLocal + ((total - minLocal) % (usable - 4));
            local = spill <= maxLocal ? spill : minLocal;
        }
        const bool overflows = local < total;
        // When the record overflows, the four-byte number of its first overflow page follows the
        // local bytes and must fit as well.
        if (static_cast<std::uint64_t>(end - p) < local + (overflows ? 4 : 0)) continue;
        const std::uint32_t firstOverflow = overflows ? bigEndian32(p + local) : 0;
        if (!assemblePayload(pages, p, static_cast<std::size_t>(local), total, firstOverflow, payload)) continue;
        auto row = clipRowOf(payload, static_cast<std::int64_t>(rowID));
        if (!row) continue;
        // Set before the filter runs, so `accept` can see where the row came from.
        row->fromLog = page.fromLog;
        if (accept(*row)) rows.push_back(std::move(*row));
    }
}

} // namespace

// Rows come in page order, the file's before the log's, with repeats left in. When nothing can be
// read or accepted the result is empty and no error is raised.
std::vector<HistoryStoreSalvage::ClipRow>
HistoryStoreSalvage::scanClipRows(const fs::path& database, const std::function<bool(const ClipRow&)>& accept) {
    const MappedFile file(database);
    fs::path logPath = database;
    logPath += "-wal";
    const MappedFile log(logPath);
    // The sizes to try: the header's when it still reads, the log's, then every other.
    std::vector<std::uint32_t> sizes;
    std::uint32_t reserved = 0;
    if (file.size() >= 100 && std::memcmp(file.data(), databaseMagic.data(), databaseMagic.size()) == 0) {
        const std::uint32_t raw = bigEndian16(file.data() + 16);
        // 65536 does not fit in the two-byte field, so SQLite writes 1 for it.
        const std::uint32_t size = raw == 1 ? 65536 : raw;
        if (validPageSize(size)) sizes.push_back(size);
        // Byte 20 of the header is the number of reserved bytes at the end of each page.
        reserved = file.data()[20];
    }
    if (log.size() >= walHeaderBytes) {
        const std::uint32_t magic = bigEndian32(log.data());
        const std::uint32_t size = bigEndian32(log.data() + 8);
        if ((magic == walMagicLittle || magic == walMagicBig) && validPageSize(size)) sizes.push_back(size);
    }
    // Adds all the valid sizes, so a file whose header is lost can still be read; those already in
    // the list are skipped below.
    for (std::uint32_t size : {4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u, 512u}) sizes.push_back(size);
    std::vector<std::uint32_t> tried;
    std::vector<ClipRow> best;
    for (const std::uint32_t size : sizes) {
        if (std::find(tried.begin(), tried.end(), size) != tried.end()) continue;
        tried.push_back(size);
        // The reserved count was read along with the header's page size, so it is applied only to
        // the first size in the list.
        const PageSet pages = collectPages(file, log, size, sizes.front() == size ? reserved : 0);
        std::vector<ClipRow> rows;
        for (const auto& page : pages.pages) scanLeafPage(pages, page, accept, rows);
        // Only accepted rows count, so the filter also helps to settle the page size: a size whose
        // rows are all refused is passed over for the next.
        if (rows.size() > best.size()) best = std::move(rows);
        // The size that reads the file's own rows is the file's page size.
        if (!best.empty()) break;
    }
    return best;
}

// Only these two codes carry a SQLite result that can speak of the file's content; for example, a
// diskFull failure also has a result code but is no sign of damage.
bool HistoryStoreSalvage::showsDamage(const HistoryStoreFailure& failure) {
    using Code = HistoryStoreFailure::Code;
    if (failure.code() != Code::sqliteError && failure.code() != Code::openFailed) return false;
    // Extended result codes keep the primary code in the low byte: 267 & 0xFF is 11, which is
    // SQLITE_CORRUPT.
    const int primary = failure.resultCode() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool HistoryStoreSalvage::showsDamage(const std::exception_ptr& failure) {
    return inspectStoredException<HistoryStoreFailure>(
        failure, false, [](const HistoryStoreFailure& storeFailure) { return showsDamage(storeFailure); });
}

// Tells failures caused by conditions that can change, such as a full disk or a lock, from lasting
// ones. No failure satisfies both this and showsDamage, because the SQLite results they accept do
// not overlap.
bool HistoryStoreSalvage::mayPass(const std::exception_ptr& failure) {
    return inspectStoredException<HistoryStoreFailure>(failure, false, [](const HistoryStoreFailure& storeFailure) {
        using Code = HistoryStoreFailure::Code;
        switch (storeFailure.code()) {
        case Code::diskFull:
        case Code::fullfsyncFailed:
        case Code::checkpointIncomplete: return true;
        case Code::openFailed:
        case Code::sqliteError: {
            const int primary = storeFailure.resultCode() & 0xFF;
            return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN ||
                   primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        }
        // The remaining codes, such as storeClosed or duplicateClipID, count as lasting, and so
        // will a new code until it gets a case above.
        default: return false;
        }
    });
}

// Renames only, so `destination` has to be on the same file system, and files already there under
// these names are replaced. Each suffix is added to the whole path, as SQLite names its side
// files.
void HistoryStoreSalvage::moveAside(const fs::path& database, const fs::path& destination) {
    auto with = [](const fs::path& path, const char* suffix) {
        fs::path suffixed = path;
        suffixed += suffix;
        return suffixed;
    };
    // The log goes first: a log left beside a new database would be read into it.
    std::vector<const char*> moved;
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const fs::path from = with(database, suffix);
        struct stat st {};
        // A side file that does not exist is simply skipped. lstat looks at a link itself, which
        // is also what rename moves.
        if (::lstat(from.c_str(), &st) != 0) continue;
        const fs::path to = with(destination, suffix);
        if (::rename(from.c_str(), to.c_str()) != 0) {
            // Saved first, because the renames that undo the move can overwrite errno.
            const int error = errno;
            // The database stays where it was, with its side files.
            for (const char* back : moved) (void)::rename(with(destination, back).c_str(), with(database, back).c_str());
            throw FileError(FileError::Reason::io, "rename", from, error);
        }
        // Recorded only after the rename succeeded, so an undo touches just the files that really
        // moved.
        moved.push_back(suffix);
    }
}

} // namespace velmora
