/*
 * Searches the files under a set of roots for a marker text in three encodings and reports the
 * first hit. assertNothingReadableOnDisk() drives it: it flushes pending writes, candidates()
 * picks files by age and name, needles() turns the marker into byte patterns, and firstNeedleIn()
 * streams each file. The flush has to come before the listing, because what it writes decides
 * which files count as recent. Paths are compared in the one spelling that standardized() gives
 * them, and apart from the constant name set nothing is kept between calls.
 */
#include "app/selftest/SelfTestDiskScan.hpp"

#include "app/history/RecentlyDeletedFile.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "app/selftest/SelfTestReporter.hpp"
#include "platform/foundation/Text.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <map>

namespace fs = std::filesystem;

namespace velmora {

namespace {

// The path with "." and ".." resolved lexically and no trailing separator;
// links are not resolved, so a path names the entry where it was found.
std::string standardized(const fs::path& path) {
    // "/data/./logs/../x/" becomes "/data/x". The loop stops at one character so that the root "/"
    // is kept.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

Date modificationDate(const struct stat& info) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                           static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

// Writes each 16-bit unit as two bytes: "A" (0x0041) gives 41 00 in little-endian order and 00 41
// in big-endian. A character outside the basic plane is two units, each split in the same way.
Bytes utf16Bytes(const std::u16string& units, bool bigEndian) {
    Bytes bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        const auto high = static_cast<std::uint8_t>(unit >> 8);
        const auto low = static_cast<std::uint8_t>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}

// Owns one file descriptor and closes it on every way out of the scope. A negative value from a
// failed open may be held and is not closed. Copying is deleted because two owners would close the
// same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool contains(const std::vector<std::uint8_t>& haystack, const Bytes& needle) {
    // memmem reports an empty needle as found in whatever it is given, so without the first test
    // an empty pattern would match each file.
    return !needle.empty() && ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

} // namespace

const std::set<std::string>& SelfTestDiskScan::alwaysScannedNames() {
    static const std::set<std::string> names{"history.sqlite", "history.sqlite-wal", CategoryStore::fileName,
                                             RecentlyDeletedFile::fileName};
    return names;
}

std::vector<fs::path> SelfTestDiskScan::roots(const fs::path& dataFolder) { return {dataFolder}; }

std::vector<SelfTestDiskScan::Needle> SelfTestDiskScan::needles(const std::string& marker) {
    if (marker.empty() || !Text::isValidUtf8(marker)) return {};
    const std::u16string units = Text::toUtf16(marker);
    std::vector<Needle> list;
    // UTF-8 comes first on purpose for the search: firstNeedleIn() can stop early on index 0 and
    // on no other.
    list.push_back({"UTF-8", Bytes(marker.begin(), marker.end())});
    if (!units.empty()) {
        list.push_back({"UTF-16LE", utf16Bytes(units, false)});
        list.push_back({"UTF-16BE", utf16Bytes(units, true)});
    }
    return list;
}

std::vector<fs::path> SelfTestDiskScan::candidates(const std::vector<fs::path>& roots, Date since,
                                                   const std::set<std::string>& always,
                                                   const std::set<fs::path>& excluding) {
    // File times can be coarser than the clock. If a run starts at 10.4 and a file written at 10.7
    // is stamped 10.0, the cut-off of 9.4 still lets it in.
    const Date cutOff = since.addingTimeInterval(-1);
    std::set<std::string> excluded;
    for (const fs::path& path : excluding) excluded.insert(standardized(path));

    // Keyed by the standardized path, which gives both the single mention of each file and the
    // ascending order. Overlapping roots such as /data and /data/sub reach the same file twice,
    // and the second visit just overwrites the entry.
    std::map<std::string, fs::path> taken;
    std::set<std::string> scannedRoots;
    for (const fs::path& root : roots) {
        const std::string rootPath = standardized(root);
        if (!scannedRoots.insert(rootPath).second) continue;

        // Folders are walked one at a time so that an unreadable one costs only itself.
        std::vector<fs::path> folders{rootPath};
        while (!folders.empty()) {
            const fs::path folder = std::move(folders.back());
            folders.pop_back();
            std::error_code error;
            fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
            if (error) continue;
            for (; entries != fs::directory_iterator(); entries.increment(error)) {
                if (error) break;
                const fs::path path = entries->path();
                const std::string entryPath = standardized(path);
                // This comes before the entry's type is known, so excluding a folder leaves out
                // everything below it.
                if (excluded.contains(entryPath)) continue;
                struct stat info {};
                // lstat looks at the entry itself. A symbolic link is then neither a folder nor a
                // regular file and drops out below, which also keeps the walk from going round in
                // a loop of links.
                if (::lstat(path.c_str(), &info) != 0) continue;
                if (S_ISDIR(info.st_mode)) {
                    folders.push_back(path);
                    continue;
                }
                if (!S_ISREG(info.st_mode)) continue;
                const bool recent = modificationDate(info) >= cutOff;
                // The parent must be the root being walked: history.sqlite in /data counts
                // whatever its age, while /data/backup/history.sqlite has to be recent.
                const bool alwaysHere =
                    always.contains(path.filename().string()) && standardized(path.parent_path()) == rootPath;
                if (recent || alwaysHere) taken[entryPath] = fs::path(entryPath);
            }
        }
    }

    std::vector<fs::path> files;
    files.reserve(taken.size());
    for (auto& [text, path] : taken) files.push_back(std::move(path));
    return files;
}

// With root /data, the file /data/a/b/x.enc is described as "a/b (.enc)", and /data/x as ". (no
// extension)". The file's own name stays out of the result.
std::string SelfTestDiskScan::describe(const fs::path& file, const std::vector<fs::path>& roots) {
    const std::string folder = standardized(file.parent_path());
    std::optional<std::string> deepest;
    for (const fs::path& root : roots) {
        const std::string rootPath = standardized(root);
        // The closing slash keeps /data from claiming /data2. The root "/" already ends in one and
        // gets no second.
        const std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
        const bool holds = folder == rootPath || folder.starts_with(prefix);
        // The roots that hold the folder are all leading parts of the same path, so the longest
        // one is also the deepest.
        if (holds && (!deepest || rootPath.size() > deepest->size())) deepest = rootPath;
    }

    std::string location = folder;
    if (deepest) {
        location = folder.substr(deepest->size());
        const auto first = location.find_first_not_of('/');
        location = first == std::string::npos ? std::string() : location.substr(first);
        while (!location.empty() && location.back() == '/') location.pop_back();
        if (location.empty()) location = ".";
    }
    std::string extension = file.extension().string();
    // The dot is removed so that a name ending in a bare dot, whose extension is ".", also reads
    // as "no extension".
    if (!extension.empty()) extension.erase(0, 1);
    return location + " (" + (extension.empty() ? std::string("no extension") : "." + extension) + ")";
}

std::optional<std::size_t> SelfTestDiskScan::firstNeedleIn(const fs::path& file, const std::vector<Needle>& needles) {
    // O_NONBLOCK keeps a FIFO swapped in after the walk from stalling the open.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    // The check is made on the open descriptor, so it speaks of the very file that is read, even
    // if the path has changed since the walk.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    std::size_t longest = 0;
    for (const Needle& needle : needles) longest = std::max(longest, needle.bytes.size());
    // No needles, or just empty ones, ends the search here. The code below relies on it: longest -
    // 1 would wrap round at zero, and found[0] needs an element.
    if (longest == 0) return std::nullopt;

    // Each window keeps the last longest-1 bytes of the one before, so a match
    // across two reads is still seen.
    constexpr std::size_t chunk = 1 << 20;
    std::vector<bool> found(needles.size(), false);
    std::vector<std::uint8_t> window;
    window.reserve(chunk + longest);
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the end, or a read error: what was read still counts
        window.insert(window.end(), buffer.begin(), buffer.begin() + n);
        for (std::size_t i = 0; i < needles.size(); ++i) {
            if (!found[i] && contains(window, needles[i].bytes)) found[i] = true;
        }
        // No needle comes before index 0, so the answer is final. A hit on a later needle has to
        // wait for the end of the file, as an earlier one may still turn up.
        if (found[0]) return 0;
        // With a longest needle of 4, "abcd" split as "ab" and "cd" is found because up to 3 bytes
        // stay for the next round. The window thus holds at most one chunk plus longest - 1 bytes,
        // within what was reserved.
        const std::size_t keep = std::min(window.size(), longest - 1);
        window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(keep));
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]) return i;
    }
    return std::nullopt;
}

void SelfTestDiskScan::assertNothingReadableOnDisk(SelfTestReporter& reporter, const std::optional<std::string>& marker,
                                                   Date startedAt, const std::vector<fs::path>& roots,
                                                   const std::vector<fs::path>& excluded,
                                                   const std::function<void()>& flushHistoryWrites) {
    if (!marker) {
        reporter.recordMarker("⏭️ SELFTEST: Skipped the disk scan (no captured item)");
        return;
    }
    reporter.recordMarker("🧪 SELFTEST: test clip marker " + *marker);

    if (!flushHistoryWrites) {
        reporter.assertThat(false, "Disk scan cannot drain the history writes first: no flush was given");
    } else {
        try {
            flushHistoryWrites();
        } catch (const std::exception& error) {
            // The failure is recorded and the scan goes on, so a copy that is already on disk is
            // still reported.
            reporter.assertThat(false,
                                std::string("Disk scan could not drain the history writes first: ") + error.what());
        }
    }
    if (roots.empty()) reporter.assertThat(false, "Disk scan has no data folder to read");

    const std::vector<fs::path> files =
        candidates(roots, startedAt, alwaysScannedNames(), {excluded.begin(), excluded.end()});
    const std::vector<Needle> patterns = needles(*marker);
    if (patterns.empty()) {
        reporter.assertThat(false, "Disk scan has no byte pattern to search for: the test clip marker is empty or "
                                   "not UTF-8");
        return;
    }

    for (const fs::path& file : files) {
        const auto hit = firstNeedleIn(file, patterns);
        if (!hit) continue;
        // The message gives the folder, the extension and the encoding through describe(), not the
        // file's name.
        reporter.assertThat(false, "A readable copy of the test clip is on disk: " + describe(file, roots) + " as " +
                                       patterns[*hit].encoding);
        return;
    }
    reporter.assertThat(true, "No readable copy of the test clip in " + std::to_string(files.size()) +
                                  " file(s) written since launch");
    // With nothing to read the assertion above holds trivially, so this line tells the reader how
    // little it rests on.
    if (files.empty()) {
        reporter.recordMarker("⚠️ SELFTEST: no file was written since launch, so the disk scan read nothing");
    }
}

} // namespace velmora
