/*
 * Tests the self-test step that searches the data folder for a readable copy of a test clip. A
 * scan turns the marker into byte patterns, drains queued history writes, picks candidate files by
 * age or name, and reports the outcome as text lines that these tests compare exactly. The fixture
 * writes real files into temporary folders and sets their modification times relative to
 * `startedAt`, since that decides which files are read. Pattern building, file choice and the
 * wording of a location are also tested by themselves.
 */
#include "app/selftest/SelfTestDiskScan.hpp"
#include "tests/app/selftest_checks/RecordingReporter.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const std::string marker = "SELFTEST-0F8C2E44-5B1A-4D7E-9A63-2C7B1E0D9F35";

// Works for ASCII only: each character becomes one unit whose high byte is zero. `A` gives 00 41
// in big endian and 41 00 in little endian.
Bytes utf16(const std::string& ascii, bool bigEndian) {
    Bytes bytes;
    for (char c : ascii) {
        const auto unit = static_cast<std::uint8_t>(c);
        bytes.push_back(bigEndian ? 0 : unit);
        bytes.push_back(bigEndian ? unit : 0);
    }
    return bytes;
}

Bytes utf8(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Truncates an existing file, so a test can reuse one path for several contents. The modification
// time is then the present one; `file()` sets another afterwards, which has to wait until the
// stream here has closed.
void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets access and modification time alike, and on a link would change the link itself. A failed
// assertion leaves only this function, while the calling test goes on.
void setModified(const fs::path& path, Date when) {
    const double unix = when.timeIntervalSince1970();
    timespec times[2];
    // Rounding down rather than towards zero keeps the nanoseconds from going negative: -0.25
    // becomes -1 s plus 750000000 ns.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(unix));
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((unix - std::floor(unix)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class DiskScanTest : public ::testing::Test {
protected:
    // Writes a file under the root modified `age` seconds before the start.
    fs::path file(const std::string& relative, const Bytes& bytes, double age = -5) {
        const fs::path path = root.path() / relative;
        write(path, bytes);
        // The age counts backwards from the start, so a negative age lies after it. The default of
        // -5 gives a file written five seconds after launch, which counts as recent.
        setModified(path, startedAt.addingTimeInterval(-age));
        return path;
    }

    std::vector<std::string> scan(
        const std::vector<fs::path>& roots, const std::function<void()>& flush = [] {}) {
        RecordingReporter reporter;
        // The log is handed over as a file to leave out, because the scan itself prints the marker
        // and the log would otherwise hold a readable copy.
        SelfTestDiskScan::assertNothingReadableOnDisk(reporter, marker, startedAt, roots, {logFile}, flush);
        return reporter.lines;
    }
    std::vector<std::string> scan() { return scan({root.path()}); }

    TemporaryFolder root;
    TemporaryFolder home;
    // Lies in a folder of its own, outside the scanned root. `home` must be declared before it, as
    // its path is used here.
    fs::path logFile = home.path() / "Velmora_selftest.log";
    Date startedAt = Date::now();
};

TEST(DiskScanNeedles, EncodeTheMarkerInTheFixedOrderWithoutByteOrderMark) {
    // "é" is two bytes in UTF-8 and one unit in UTF-16; "😀" is a surrogate pair.
    const auto needles = SelfTestDiskScan::needles("A\u00e9\U0001F600");
    // The emoji shows the unit order: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
    // give D83D and whose lower ten bits 0x200 give DE00. Little endian swaps the bytes inside
    // each unit, not the two units.
    const std::vector<SelfTestDiskScan::Needle> expected{
        {"UTF-8", {0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}},
        {"UTF-16LE", {0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        {"UTF-16BE", {0x00, 0x41, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}},
    };
    EXPECT_EQ(needles, expected);
    // Text with no faithful encoding gives nothing to search for.
    EXPECT_TRUE(SelfTestDiskScan::needles("").empty());
    // The byte FF never occurs in valid UTF-8, so this text cannot be converted and yields no
    // pattern, not even the raw bytes.
    EXPECT_TRUE(SelfTestDiskScan::needles("SELFTEST-\xff").empty());
}

TEST_F(DiskScanTest, ReportsTheFileAndTheFirstEncodingInNeedleOrder) {
    // The split case is built around this length. The marker has 45 characters, so its UTF-16 copy
    // takes 90 bytes; the filler ends at 1048566, ten bytes before 1 MiB. The UTF-8 copy then has
    // 10 bytes before the boundary and 35 after it.
    constexpr std::size_t chunk = 1 << 20;
    const Bytes filler(100, 'x');
    struct Case {
        const char* name;
        Bytes contents;
        const char* encoding;
    };
    // When a file holds several copies, the encoding named is the first in pattern order, not the
    // first by position: the third row starts with UTF-16 and is still reported as UTF-8. Stopping
    // at the first hit would therefore give the wrong name.
    const std::vector<Case> cases{
        {"big endian only", filler + utf16(marker, true) + filler, "UTF-16BE"},
        {"little endian only", filler + utf16(marker, false), "UTF-16LE"},
        {"UTF-16 first, UTF-8 later", utf16(marker, false) + filler + utf8(marker), "UTF-8"},
        // A copy split across two reads, after a UTF-16 copy in the first.
        {"across a read", utf16(marker, true) + Bytes(chunk - 2 * marker.size() - 10, 'x') + utf8(marker), "UTF-8"},
        {"UTF-8 after the first read", utf16(marker, false) + Bytes(chunk, 'x') + utf8(marker), "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case, so a scan sees only the current contents.
        file("EncryptedData/clip.enc", c.contents);
        EXPECT_EQ(scan(), (std::vector<std::string>{
                              "🧪 SELFTEST: test clip marker " + marker,
                              "❌ SELFTEST: A readable copy of the test clip is on disk: EncryptedData (.enc) as " +
                                  std::string(c.encoding),
                          }));
    }
}

TEST_F(DiskScanTest, TakesRecentFilesAndTheStoreFilesDirectlyInTheRoot) {
    const double day = 86400;
    struct Case {
        std::string path;
        double age;
        bool taken;
    };
    // Store files count at a day old, but only directly in the root: the same name under `Archive`
    // is skipped unless recent. There is some slack before the start, as half a second older is
    // taken and one and a half is not. The `-shm` file has no such exception, and hidden folders
    // are searched too.
    const std::vector<Case> cases{
        {"history.sqlite", day, true},          {"history.sqlite-wal", day, true},
        {"category-store.json", day, true},     {"recently-deleted.json", day, true},
        {"history.sqlite-shm", day, false},     {"notes.txt", day, false},
        {"Archive/history.sqlite", day, false}, {"Archive/category-store.json", 0.5, true},
        {"EncryptedData/a.enc", 0.5, true},     {"EncryptedData/b.enc", 1.5, false},
        {"EncryptedData/c.enc", -30, true},     {".hidden/d", 0, true},
    };
    std::vector<fs::path> expected;
    for (const Case& c : cases) {
        const fs::path path = file(c.path, utf8("sealed"), c.age);
        if (c.taken) expected.push_back(path);
    }
    // Candidates come back ordered by their path text. The expected list is sorted the same way,
    // because the comparison includes the order.
    std::sort(expected.begin(), expected.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    EXPECT_EQ(SelfTestDiskScan::candidates({root.path()}, startedAt, SelfTestDiskScan::alwaysScannedNames(), {}),
              expected);
}

TEST_F(DiskScanTest, NeverReadsTheLogAndCountsTheFilesItRead) {
    write(logFile, utf8("🧪 SELFTEST: test clip marker " + marker + "\n"));
    file("EncryptedData/clip.enc", utf8("sealed bytes"));
    // A day old, yet still one of the two files counted, because its name is on the list that is
    // read at every age.
    file("history.sqlite", utf8("sealed rows"), 86400);
    EXPECT_EQ(scan().back(), "✅ SELFTEST: No readable copy of the test clip in 2 file(s) written since launch");

    // The log inside the data folder is left out as well.
    const fs::path inside = root.path() / "Velmora_selftest.log";
    // Written just now and holding the marker, so it would be both picked and reported if it were
    // not left out by path. The count stays at two.
    write(inside, utf8(marker));
    RecordingReporter reporter;
    SelfTestDiskScan::assertNothingReadableOnDisk(reporter, marker, startedAt, {root.path()}, {inside}, [] {});
    EXPECT_EQ(reporter.failures, 0);
    EXPECT_EQ(reporter.lines.back(), "✅ SELFTEST: No readable copy of the test clip in 2 file(s) written since launch");
}

TEST_F(DiskScanTest, ReadsEachFileOnceWhenRootsCoincideOrNest) {
    file("history.sqlite", utf8("rows"));
    file("EncryptedData/a.enc", utf8("sealed"));
    // The same folder spelled differently. Comparing the paths as plain text would take it for a
    // second root and count its files twice.
    const fs::path same = root.path() / "EncryptedData" / "..";
    for (const auto& roots : std::vector<std::vector<fs::path>>{
             {root.path(), root.path()}, {root.path(), same}, {root.path(), root.path() / "EncryptedData"}}) {
        SCOPED_TRACE(roots.back().string());
        EXPECT_EQ(SelfTestDiskScan::candidates(roots, startedAt, SelfTestDiskScan::alwaysScannedNames(), {}).size(),
                  2u);
        EXPECT_EQ(scan(roots).back(),
                  "✅ SELFTEST: No readable copy of the test clip in 2 file(s) written since launch");
    }
}

TEST_F(DiskScanTest, DoesNotFollowSymbolicLinks) {
    TemporaryFolder outside;
    // The marker lies only behind the links, so following either the file link or the folder link
    // would turn the result into a failure.
    write(outside.path() / "plain.txt", utf8(marker));
    fs::create_symlink(outside.path() / "plain.txt", root.path() / "link.enc");
    fs::create_directory_symlink(outside.path(), root.path() / "EncryptedData");
    // Having read no file is a pass with a warning: the count of zero would otherwise look like a
    // real result.
    EXPECT_EQ(scan(), (std::vector<std::string>{
                          "🧪 SELFTEST: test clip marker " + marker,
                          "✅ SELFTEST: No readable copy of the test clip in 0 file(s) written since launch",
                          "⚠️ SELFTEST: no file was written since launch, so the disk scan read nothing",
                      }));
}

TEST_F(DiskScanTest, DrainsTheHistoryWritesBeforeLooking) {
    // A write still queued at the start of the scan lands during the flush.
    bool flushed = false;
    const auto lines = scan({root.path()}, [&] {
        flushed = true;
        // The file does not exist until the flush runs, so it is found only if the candidates are
        // gathered afterwards. The dot in the expected line stands for the root itself.
        write(root.path() / "history.sqlite-wal", utf8("page ") + utf8(marker));
    });
    EXPECT_TRUE(flushed);
    EXPECT_EQ(lines.back(), "❌ SELFTEST: A readable copy of the test clip is on disk: . (.sqlite-wal) as UTF-8");
}

TEST_F(DiskScanTest, MissingPiecesAreReportedNotSkipped) {
    file("EncryptedData/a.enc", utf8("sealed"));
    {
        RecordingReporter reporter;
        // Without a marker there is nothing to look for, so the step ends with one line before the
        // flush or any file is touched.
        SelfTestDiskScan::assertNothingReadableOnDisk(reporter, std::nullopt, startedAt, {root.path()}, {logFile},
                                                      [] { FAIL() << "no flush without a marker"; });
        EXPECT_EQ(reporter.lines,
                  std::vector<std::string>{"⏭️ SELFTEST: Skipped the disk scan (no captured item)"});
    }
    {
        RecordingReporter reporter;
        // An empty function is reported as a failure but does not end the scan: the one recent
        // file is still read and counted.
        SelfTestDiskScan::assertNothingReadableOnDisk(reporter, marker, startedAt, {root.path()}, {logFile}, {});
        EXPECT_EQ(reporter.lines, (std::vector<std::string>{
                                      "🧪 SELFTEST: test clip marker " + marker,
                                      "❌ SELFTEST: Disk scan cannot drain the history writes first: no flush was given",
                                      "✅ SELFTEST: No readable copy of the test clip in 1 file(s) written since launch",
                                  }));
    }
    {
        // A flush that throws is caught and its message reported, and the missing folder gets a
        // line of its own. The scan still runs to its closing lines instead of ending at the first
        // failure.
        RecordingReporter reporter;
        SelfTestDiskScan::assertNothingReadableOnDisk(reporter, marker, startedAt, {}, {logFile},
                                                      [] { throw std::runtime_error("the write queue is gone"); });
        EXPECT_EQ(reporter.lines,
                  (std::vector<std::string>{
                      "🧪 SELFTEST: test clip marker " + marker,
                      "❌ SELFTEST: Disk scan could not drain the history writes first: the write "
                      "queue is gone",
                      "❌ SELFTEST: Disk scan has no data folder to read",
                      "✅ SELFTEST: No readable copy of the test clip in 0 file(s) written since launch",
                      "⚠️ SELFTEST: no file was written since launch, so the disk scan read nothing",
                  }));
    }
}

TEST(DiskScanDescribe, NamesTheFolderAndExtensionNeverTheFile) {
    const fs::path data = "/home/u/.local/share/Velmora";
    struct Case {
        fs::path file;
        std::vector<fs::path> roots;
        std::string expected;
    };
    // Only the last extension counts, and a leading dot starts a name, not an extension. With
    // nested roots the deepest one is the base, so `a/b/c.json` gives `b`. The last row shares the
    // root's text but is a different folder, so its full path is shown.
    const std::vector<Case> cases{
        {data / "history.sqlite", {data}, ". (.sqlite)"},
        {data / "EncryptedData" / "1F2E.enc", {data}, "EncryptedData (.enc)"},
        {data / "a" / "b" / "payload", {data}, "a/b (no extension)"},
        {data / ".hidden", {data}, ". (no extension)"},
        {data / "x.tar.gz", {"/home/u/.local/share/Velmora/"}, ". (.gz)"},
        {data / "a" / "b" / "c.json", {data, data / "a"}, "b (.json)"},
        {data / "a" / "c.json", {data / "a", data / "a" / ".." / "a"}, ". (.json)"},
        {"/home/u/.local/share/VelmoraOld/c.json", {data}, "/home/u/.local/share/VelmoraOld (.json)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelfTestDiskScan::describe(c.file, c.roots), c.expected) << c.file;
    }
}

} // namespace
} // namespace velmora::testing
