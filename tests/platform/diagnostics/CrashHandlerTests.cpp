#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/CrashRecord.hpp"
#include "platform/diagnostics/CrashRecordIntake.hpp"
#include "platform/diagnostics/ElfSymbols.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "support/LogCapture.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

// Crash sites with names the test looks for in the report; never inlined, so each has a frame.
extern "C" __attribute__((noinline)) void velmoraCrashTestWriteThroughNull(volatile int* target) {
    *target = 42;
    asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void velmoraCrashTestAbortHere() {
    std::abort();
    asm volatile("" ::: "memory");
}

namespace velmora {
namespace {

using testing::LogCapture;
using testing::TemporaryFolder;

// Runs `crash` in a child with the handler installed; returns the signal that ended it.
template <typename Crash>
int crashInChild(const std::filesystem::path& dataFolder, Crash crash) {
    const pid_t child = ::fork();
    if (child == 0) {
        CrashHandler::install(dataFolder);
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

nlohmann::json framesOf(const CrashDiagnostic& diagnostic) {
    std::vector<nlohmann::json> frames;
    auto tree = nlohmann::json::parse(diagnostic.callStackTreeJSON);
    const auto& thread = tree.at("callStacks").at(0);
    EXPECT_TRUE(thread.at("threadAttributed").get<bool>());
    nlohmann::json level = thread.at("callStackRootFrames");
    nlohmann::json flat = nlohmann::json::array();
    while (!level.empty()) {
        auto frame = level.at(0);
        level = frame.contains("subFrames") ? frame["subFrames"] : nlohmann::json::array();
        frame.erase("subFrames");
        flat.push_back(frame);
    }
    return flat;
}

bool someFrameNames(const nlohmann::json& frames, const std::string& function) {
    for (const auto& frame : frames) {
        if (frame.contains("symbol") && frame["symbol"].get<std::string>().find(function) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CrashHandler, ASegmentationFaultLeavesARecordThatNamesTheFaultingFunction) {
    TemporaryFolder folder;
    const int ended = crashInChild(folder.path(), [] { velmoraCrashTestWriteThroughNull(nullptr); });
    ASSERT_EQ(ended, SIGSEGV);
    ASSERT_TRUE(std::filesystem::exists(CrashHandler::recordPath(folder.path())));

    const auto crashes = CrashRecordIntake::takePendingCrashes(folder.path());
    ASSERT_EQ(crashes.size(), 1u);
    const auto* diagnostic = &crashes[0];
    EXPECT_EQ(diagnostic->signal, SIGSEGV);
    EXPECT_EQ(diagnostic->exceptionCode, SEGV_MAPERR);
    EXPECT_FALSE(diagnostic->exceptionType);
    EXPECT_EQ(diagnostic->applicationVersion, BuildIdentity::version());
    const auto frames = framesOf(*diagnostic);
    ASSERT_FALSE(frames.empty());
    // The top frame is the faulting instruction itself, in this test program, resolved by its symbol table.
    EXPECT_EQ(frames[0].value("symbol", ""), "velmoraCrashTestWriteThroughNull");
    EXPECT_EQ(frames[0].value("binaryName", ""), "velmora_tests_platform_diagnostics");
    // The same build id as About and the diagnostics name (a 20-byte GNU build id).
    EXPECT_EQ(frames[0].value("binaryUUID", ""), BuildIdentity::executableBuildIdHex());
    EXPECT_EQ(frames[0].value("binaryUUID", "").size(), 40u);
    // Its callers follow: the lambda and the test body.
    EXPECT_TRUE(someFrameNames(frames, "crashInChild"));
    // Taken once: the record is gone and the next launch finds nothing.
    EXPECT_FALSE(std::filesystem::exists(CrashHandler::recordPath(folder.path())));
    EXPECT_TRUE(CrashRecordIntake::takePendingCrashes(folder.path()).empty());
}

TEST(CrashHandler, AnAbortIsRecordedWithItsSignalAndItsCaller) {
    TemporaryFolder folder;
    const int ended = crashInChild(folder.path(), [] { velmoraCrashTestAbortHere(); });
    ASSERT_EQ(ended, SIGABRT);
    const auto crashes = CrashRecordIntake::takePendingCrashes(folder.path());
    ASSERT_EQ(crashes.size(), 1u);
    const auto* diagnostic = &crashes[0];
    EXPECT_EQ(diagnostic->signal, SIGABRT);
    const auto frames = framesOf(*diagnostic);
    ASSERT_FALSE(frames.empty());
    // abort() raises inside the C library; the frame that called it is ours and named.
    EXPECT_EQ(frames[0].value("binaryName", "").rfind("libc.so", 0), 0u) << frames[0].dump();
    EXPECT_TRUE(someFrameNames(frames, "velmoraCrashTestAbortHere")) << frames.dump();
    // No frame carries a folder: object names are file names only.
    for (const auto& frame : frames) EXPECT_EQ(frame.value("binaryName", "").find('/'), std::string::npos);
}

TEST(CrashHandler, AStackOverflowIsRecordedOnTheAlternateStack) {
    TemporaryFolder folder;
    const int ended = crashInChild(folder.path(), [] {
        // Unbounded recursion with a frame the optimiser cannot drop.
        struct Recurse {
            static __attribute__((noinline)) int deeper(int depth) {
                volatile char pad[512];
                pad[0] = static_cast<char>(depth);
                if (depth == -1) return pad[0];  // never: the stack ends first
                return deeper(depth + 1) + pad[0];
            }
        };
        (void)Recurse::deeper(0);
    });
    ASSERT_EQ(ended, SIGSEGV);
    const auto crashes = CrashRecordIntake::takePendingCrashes(folder.path());
    ASSERT_EQ(crashes.size(), 1u);
    const auto* diagnostic = &crashes[0];
    EXPECT_EQ(diagnostic->signal, SIGSEGV);
}

// A record built by hand, the shape the handler writes.
CrashRecord sampleRecord() {
    CrashRecord record;
    record.signal = SIGBUS;
    record.signalCode = 2;
    record.threadId = 4711;
    record.faultAddress = 0x1000;
    record.crashedAtUnixSeconds = 1'700'000'000;
    record.applicationVersion = "1.0";
    record.frames = {0x5000, 0x5010, 0x9000};
    record.objects = {{0x4000, 0x4800, 0x6000, {1, 2, 3, 4}, "/usr/lib/libsample.so"}};
    return record;
}

TEST(CrashRecord, EncodesAndDecodesToTheSameRecord) {
    const auto record = sampleRecord();
    const auto decoded = decodeCrashRecord(encodeCrashRecord(record));
    ASSERT_TRUE(decoded.record) << decoded.refusal;
    EXPECT_EQ(*decoded.record, record);

    const auto diagnostic = CrashRecordIntake::diagnostic(record);
    const auto frames = framesOf(diagnostic);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]["binaryName"], "libsample.so");
    EXPECT_EQ(frames[0]["binaryUUID"], "01020304");
    EXPECT_EQ(frames[0]["offsetIntoBinaryTextSegment"], 0x1000);
    // A frame outside every object keeps its address and names nothing.
    EXPECT_EQ(frames[2]["address"], 0x9000);
    EXPECT_FALSE(frames[2].contains("binaryUUID"));
    EXPECT_FALSE(frames[2].contains("symbol"));
    EXPECT_EQ(diagnostic.signal, SIGBUS);
}

// Empty fields are lawful: a run with no version text, a crash with no frame, an object without a
// build id or name. Their empty buffers are read without handing memcpy a null pointer (a
// sanitized build stops at the first one).
TEST(CrashRecord, RecordsWithEmptyFieldsDecodeToTheSameRecord) {
    struct Case {
        const char* name;
        std::function<void(CrashRecord&)> change;
    };
    const std::vector<Case> cases = {
        {"no version text", [](CrashRecord& r) { r.applicationVersion.clear(); }},
        {"no frames", [](CrashRecord& r) { r.frames.clear(); }},
        {"no objects", [](CrashRecord& r) { r.objects.clear(); }},
        {"an object without build id or name",
         [](CrashRecord& r) {
             r.objects[0].buildId.clear();
             r.objects[0].name.clear();
         }},
        {"nothing but the header",
         [](CrashRecord& r) {
             r.applicationVersion.clear();
             r.frames.clear();
             r.objects = {{0x4000, 0x4800, 0x6000, {}, ""}};
         }},
    };
    for (const auto& c : cases) {
        auto record = sampleRecord();
        c.change(record);
        const auto decoded = decodeCrashRecord(encodeCrashRecord(record));
        ASSERT_TRUE(decoded.record) << c.name << ": " << decoded.refusal;
        EXPECT_EQ(*decoded.record, record) << c.name;
        // The launch still makes a diagnostic of it.
        const auto diagnostic = CrashRecordIntake::diagnostic(*decoded.record);
        EXPECT_EQ(diagnostic.signal, SIGBUS) << c.name;
        EXPECT_EQ(diagnostic.applicationVersion, record.applicationVersion) << c.name;
        EXPECT_EQ(framesOf(diagnostic).size(), record.frames.size()) << c.name;
    }
}

TEST(CrashRecord, TruncatedOrHostileRecordsAreRefused) {
    const auto good = encodeCrashRecord(sampleRecord());
    auto withHeader = [&good](auto change) {
        auto bytes = good;
        CrashRecordHeader header;
        std::memcpy(&header, bytes.data(), sizeof header);
        change(header);
        std::memcpy(bytes.data(), &header, sizeof header);
        return bytes;
    };
    auto objectHeadAt = sizeof(CrashRecordHeader) + 3 + 3 * sizeof(std::uint64_t);
    auto withObjectHead = [&](auto change) {
        auto bytes = good;
        CrashRecordObjectHead head;
        std::memcpy(&head, bytes.data() + objectHeadAt, sizeof head);
        change(head);
        std::memcpy(bytes.data() + objectHeadAt, &head, sizeof head);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"half a header", {good.begin(), good.begin() + sizeof(CrashRecordHeader) / 2}},
        {"cut inside the frames", {good.begin(), good.begin() + sizeof(CrashRecordHeader) + 3 + 12}},
        {"cut inside the object", {good.begin(), good.end() - 3}},
        {"trailing bytes", [&] { auto b = good; b.push_back(0); return b; }()},
        {"wrong mark", withHeader([](CrashRecordHeader& h) { h.magic[0] = 'X'; })},
        {"unknown layout", withHeader([](CrashRecordHeader& h) { h.layoutVersion = 2; })},
        {"frame count beyond the cap", withHeader([](CrashRecordHeader& h) { h.frameCount = 0xFFFFFFFF; })},
        {"object count beyond the cap", withHeader([](CrashRecordHeader& h) { h.objectCount = 100000; })},
        {"version beyond the cap", withHeader([](CrashRecordHeader& h) { h.versionLength = 0x7FFFFFFF; })},
        {"more frames than bytes", withHeader([](CrashRecordHeader& h) { h.frameCount = 100; })},
        {"build id beyond the cap", withObjectHead([](CrashRecordObjectHead& h) { h.buildIdLength = 33; })},
        {"name beyond the cap", withObjectHead([](CrashRecordObjectHead& h) { h.nameLength = 4096; })},
        {"inverted range", withObjectHead([](CrashRecordObjectHead& h) { h.executableEnd = 0; })},
        {"larger than any record", std::vector<std::uint8_t>(CrashRecord::maximumRecordBytes + 1, 0)},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeCrashRecord(c.bytes);
        EXPECT_FALSE(decoded.record) << c.name;
        EXPECT_FALSE(decoded.refusal.empty()) << c.name;
    }
}

TEST(CrashRecordIntake, ABadRecordIsLoggedRemovedAndNeverReported) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"cut short",
         [](const std::filesystem::path& path) {
             auto bytes = encodeCrashRecord(sampleRecord());
             bytes.resize(bytes.size() / 2);
             std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
         },
         "the record ends inside"},
        {"too large",
         [](const std::filesystem::path& path) {
             std::ofstream out(path, std::ios::binary);
             const std::string block(64 * 1024, 'A');
             for (std::size_t i = 0; i <= CrashRecord::maximumRecordBytes / block.size(); ++i) out << block;
         },
         "too large"},
        {"a link",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/etc/passwd", path); },
         "unreadable"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto path = CrashHandler::recordPath(folder.path());
        c.plant(path);
        std::ofstream(CrashHandler::partialRecordPath(folder.path())) << "half";
        LogCapture log("CrashRecordIntake");
        EXPECT_TRUE(CrashRecordIntake::takePendingCrashes(folder.path()).empty()) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << c.name << ": " << log.lines()[0];
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(CrashHandler::partialRecordPath(folder.path()))) << c.name;
    }
}

// A run that crashed before taking in the record of the run before it must not write over
// that record: each launch sets the waiting record aside before its own handler is armed,
// and the intake takes every record, oldest first, at most three.
TEST(CrashRecordIntake, RecordsLeftByRunsThatCrashedBeforeTakingThemInAreAllTaken) {
    TemporaryFolder folder;
    const auto plantRecord = [&](std::int32_t signal) {
        auto record = sampleRecord();
        record.signal = signal;
        const auto bytes = encodeCrashRecord(record);
        std::ofstream(CrashHandler::recordPath(folder.path()), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto pendingFiles = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            count += entry.path().filename().string().rfind("PendingCrash", 0) == 0;
        }
        return count;
    };

    // No record: nothing is set aside.
    CrashHandler::setAsideEarlierRecord(folder.path());
    EXPECT_EQ(pendingFiles(), 0u);

    // Two runs crash at launch, then a third crashes after its own launch set those aside.
    plantRecord(SIGBUS);
    CrashHandler::setAsideEarlierRecord(folder.path());
    EXPECT_FALSE(std::filesystem::exists(CrashHandler::recordPath(folder.path())));
    plantRecord(SIGILL);
    CrashHandler::setAsideEarlierRecord(folder.path());
    plantRecord(SIGSEGV);
    EXPECT_EQ(pendingFiles(), 3u);

    const auto crashes = CrashRecordIntake::takePendingCrashes(folder.path());
    ASSERT_EQ(crashes.size(), 3u);
    EXPECT_EQ(crashes[0].signal, SIGBUS);
    EXPECT_EQ(crashes[1].signal, SIGILL);
    EXPECT_EQ(crashes[2].signal, SIGSEGV);
    EXPECT_EQ(pendingFiles(), 0u);

    // A crash loop leaves more than are kept: the newest three are taken, the rest removed unread.
    for (const std::int32_t signal : {SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        plantRecord(signal);
        CrashHandler::setAsideEarlierRecord(folder.path());
    }
    plantRecord(SIGSEGV);
    LogCapture log("CrashRecordIntake");
    const auto newest = CrashRecordIntake::takePendingCrashes(folder.path());
    ASSERT_EQ(newest.size(), CrashRecordIntake::maximumPendingRecords);
    EXPECT_EQ(newest[0].signal, SIGFPE);
    EXPECT_EQ(newest[1].signal, SIGABRT);
    EXPECT_EQ(newest[2].signal, SIGSEGV);
    EXPECT_EQ(pendingFiles(), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Removed 2 older crash record(s) unread."), std::string::npos) << log.lines()[0];
}

TEST(ElfSymbolFile, ForeignOrDamagedFilesGiveNoAnswer) {
    TemporaryFolder folder;
    std::ofstream(folder / "text") << "not an ELF file at all, but long enough to have a header's worth of bytes";
    EXPECT_EQ(ElfSymbolFile::open(folder / "text"), nullptr);
    // An ELF header whose section table lies past the end of the file.
    std::string header(64, '\0');
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = 2;                                    // 64-bit
    header[0x28] = '\x7f';                            // e_shoff far away
    header[0x3a] = 64;                                // e_shentsize
    header[0x3c] = 10;                                // e_shnum
    std::ofstream(folder / "elf", std::ios::binary) << header;
    EXPECT_EQ(ElfSymbolFile::open(folder / "elf"), nullptr);
    EXPECT_EQ(ElfSymbolFile::open(folder / "missing"), nullptr);
    // A record may name any file: a pipe is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(ElfSymbolFile::open(folder / "pipe"), nullptr);
    auto record = sampleRecord();
    record.objects[0].name = (folder / "pipe").string();
    EXPECT_EQ(framesOf(CrashRecordIntake::diagnostic(record)).at(0).value("binaryName", ""), "pipe");
    // This program's own file reads, with the build id the loader sees.
    auto self = ElfSymbolFile::open("/proc/self/exe");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->buildId().size(), 20u);
}

} // namespace
} // namespace velmora
