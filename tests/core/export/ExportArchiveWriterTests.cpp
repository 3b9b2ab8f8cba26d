/*
 * Exercises ExportArchiveWriter on real folders, checking what lies on disk after each step.
 * Construction writes the header line to a locked file in the staging folder, append adds records
 * there, and finish puts the result at the destination, while cancel or destruction drops it.
 * Until finish, the destination has to stay as it was. The flock on the staging file tells a sweep
 * whether its writer is still alive, so some tests probe, hold or release such a lock themselves.
 */
#include "ExportTestSupport.hpp"

#include "core/export/ExportArchiveError.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using exporttest::ArchiveFolders;
using exporttest::FastPasswordKDF;

// In UTC this is 2023-11-14T22:13:20.000Z, the text spelled out in the expected header and item
// lines, so the two must change together.
const Date writtenAt = Date::fromTimeIntervalSince1970(1700000000.0);

// Runs the body and hands back the code of the ExportArchiveError it throws; other exception types
// pass through to the test. When nothing is thrown, the failure recorded here is what counts, and
// the returned code is only a value to return, so even a test expecting damaged would fail.
ExportArchiveError::Code archiveErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ExportArchiveError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no ExportArchiveError";
    return ExportArchiveError::Code::damaged;
}

// Whether another open of the file can take its lock right now.
bool lockIsFree(const std::filesystem::path& path) {
    // flock belongs to the open file description, not the process, so this fresh open competes
    // with a writer's lock even inside the same process. LOCK_NB reports a held lock at once
    // instead of waiting for it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(ExportArchiveWriter, RefusalsAtConstructionLeaveNoFile) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    // This folder doesn't exist and is checked again at the end, which shows that these refusals
    // come before the staging folder is created.
    const auto missingStaging = folders.root / "never-made";
    EXPECT_EQ(archiveErrorOf([&] {
                  ExportArchiveWriter(folders.destination, "", "g", writtenAt, kdf, missingStaging);
              }),
              ExportArchiveError::Code::emptyPassword);
    EXPECT_EQ(kdf.calls, 0);
    // Each cost differs from 65536, 3, 4 in a single value, so a refusal can only be due to that
    // one: 1048577 and 1024 in the first, 11 in the second, 17 in the third.
    for (const ExportKDFCost cost : {ExportKDFCost{1048577, 3, 4}, ExportKDFCost{65536, 11, 4},
                                     ExportKDFCost{65536, 3, 17}, ExportKDFCost{1024, 3, 4}}) {
        EXPECT_EQ(archiveErrorOf([&] {
                      ExportArchiveWriter(folders.destination, "pw", "g", writtenAt, cost, kdf, missingStaging);
                  }),
                  ExportArchiveError::Code::unsupportedParameters);
    }
    EXPECT_EQ(kdf.calls, 0);
    // Here the password and cost are acceptable and the staging folder is the usual one, so the
    // failure comes from the derivation itself. The error must reach the caller unchanged, with no
    // staging file left behind.
    EXPECT_THROW(ExportArchiveWriter(folders.destination, "pw", "g", writtenAt, exporttest::FailingPasswordKDF(),
                                     folders.staging),
                 AccountCryptoError);
    EXPECT_FALSE(std::filesystem::exists(missingStaging));
    EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty());
    EXPECT_FALSE(std::filesystem::exists(folders.destination));
}

TEST(ExportArchiveWriter, APlainArchiveIgnoresAChosenCost) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    // Without a password no key is derived, so values like 99 that would be refused for an
    // encrypted archive must neither throw nor appear in the header.
    ExportArchiveWriter writer(folders.destination, std::nullopt, "g", writtenAt, ExportKDFCost{1, 99, 99}, kdf,
                               folders.staging);
    EXPECT_FALSE(writer.isEncrypted());
    EXPECT_EQ(writer.headerLine(),
              "{\"encryption\":\"none\",\"exportedAt\":\"2023-11-14T22:13:20.000Z\",\"format\":\"velmora-export\","
              "\"generator\":\"g\",\"version\":1}");
    EXPECT_EQ(kdf.calls, 0);
}

TEST(ExportArchiveWriter, StagingFileIsPrivateLockedAndTheOnlyPlaceWritten) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    ExportArchiveWriter writer(folders.destination, "pw", "g", writtenAt, kdf, folders.staging);
    const auto staging = writer.staging();
    EXPECT_EQ(staging.parent_path(), folders.staging);
    const std::string name = staging.filename();
    // The prefix has 15 characters, a UUID in text form 36 and the suffix 8, so the whole name has
    // 59. The sweep test builds its file names to the same pattern.
    EXPECT_TRUE(name.starts_with("velmora-export-") && name.ends_with(".partial") && name.size() == 15 + 36 + 8) << name;
    struct stat info {};
    // lstat doesn't follow links, so the regular-file check below would fail if the staging path
    // were a symbolic link.
    ASSERT_EQ(::lstat(staging.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(lockIsFree(staging));
    // The header is on disk as soon as the constructor returns, as readable text with its newline,
    // even for an archive with a password.
    EXPECT_EQ(exporttest::readAll(staging), exporttest::bytesOf(writer.headerLine() + "\n"));
    EXPECT_FALSE(std::filesystem::exists(folders.destination));
    writer.append(ExportItem("a", "captured", writtenAt, false));
    EXPECT_FALSE(std::filesystem::exists(folders.destination));
}

TEST(ExportArchiveWriter, AStagingFolderThatIsALinkOrOpenToOthersIsRefused) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    const auto elsewhere = folders.root / "elsewhere";
    // The link's target is itself private, so the refusal below can only come from the path being
    // a link.
    Files::ensurePrivateDirectory(elsewhere);
    const auto link = folders.root / "linked-staging";
    std::filesystem::create_directory_symlink(elsewhere, link);
    EXPECT_THROW(ExportArchiveWriter(folders.destination, std::nullopt, "g", writtenAt, kdf, link), std::system_error);

    // The mode is set with chmod after creation because the umask would otherwise decide which
    // bits the new directory gets. 0755 lets group and others read and enter it.
    const auto open = folders.root / "open-staging";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    EXPECT_THROW(ExportArchiveWriter(folders.destination, std::nullopt, "g", writtenAt, kdf, open), std::system_error);
    // The refusal has to come before any file is made, including one created through the link in
    // its target.
    EXPECT_TRUE(exporttest::stagingNames(elsewhere).empty());
    EXPECT_TRUE(exporttest::stagingNames(open).empty());
}

TEST(ExportArchiveWriter, FinishPlacesTheArchiveAndLeavesNoStagingFile) {
    struct Case {
        const char* name;
        bool destinationExists;
        bool byCopy;
    };
    // Covers both ways of placing the archive, each with and without a file already at the
    // destination. All four must end with the same bytes and the same folder contents.
    const Case cases[] = {
        {"new file, rename", false, false},
        {"replace, rename", true, false},
        {"new file, copy", false, true},
        {"replace, copy", true, true},
    };
    for (const auto& c : cases) {
        ArchiveFolders folders;
        FastPasswordKDF kdf;
        if (c.destinationExists) exporttest::writeAll(folders.destination, exporttest::bytesOf("old contents"));
        ExportArchiveWriter writer(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
        writer.setPlacesByCopy(c.byCopy);
        writer.append(ExportItem("a", "captured", writtenAt, false));
        // The old file's text is 12 bytes long. Seeing 12, or 0 where there was no file, shows
        // that append has not reached the destination.
        EXPECT_EQ(exporttest::readAll(folders.destination).size(), c.destinationExists ? 12u : 0u) << c.name;
        writer.finish();
        // Keys are sorted within each line. The closing line counts the items, one here, and like
        // the others it ends with a newline.
        const Bytes expected = exporttest::bytesOf(
            writer.headerLine() +
            "\n{\"createdAt\":\"2023-11-14T22:13:20.000Z\",\"id\":\"a\",\"kind\":\"captured\",\"pinned\":false,"
            "\"type\":\"item\"}\n{\"items\":1,\"type\":\"end\"}\n");
        EXPECT_EQ(exporttest::readAll(folders.destination), expected) << c.name;
        EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty()) << c.name;
        std::vector<std::string> besides;
        for (const auto& entry : std::filesystem::directory_iterator(folders.root.path())) besides.push_back(entry.path().filename());
        EXPECT_EQ(besides.size(), 2u) << c.name;  // the staging folder and the archive, no copy left over
        writer.cancel();  // after finish: nothing
        EXPECT_EQ(exporttest::readAll(folders.destination), expected) << c.name;
    }
}

TEST(ExportArchiveWriter, ALinkPlantedAtTheDestinationIsReplacedNotFollowed) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    const auto victim = folders.root / "victim";
    exporttest::writeAll(victim, exporttest::bytesOf("keep me"));
    // The link points to an existing file, so a writer that opened the destination for writing
    // would overwrite the victim through it.
    std::filesystem::create_symlink(victim, folders.destination);
    for (const bool byCopy : {false, true}) {
        ExportArchiveWriter writer(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
        writer.setPlacesByCopy(byCopy);
        writer.finish();
        EXPECT_FALSE(std::filesystem::is_symlink(folders.destination));
        EXPECT_EQ(exporttest::readAll(victim), exporttest::bytesOf("keep me"));
        // Puts the link back, since the first pass has replaced it with an archive and the copying
        // pass needs the same start.
        std::filesystem::remove(folders.destination);
        std::filesystem::create_symlink(victim, folders.destination);
    }
}

TEST(ExportArchiveWriter, AFailedFinishRemovesTheStagingFileAndTouchesNothingElse) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    // The parent folder is missing, yet construction succeeds because only finish needs the
    // destination. The failure must not create that folder either.
    const auto unreachable = folders.root / "no-such-folder" / "out.jsonl";
    ExportArchiveWriter writer(unreachable, std::nullopt, "g", writtenAt, kdf, folders.staging);
    EXPECT_THROW(writer.finish(), std::system_error);
    EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty());
    EXPECT_FALSE(std::filesystem::exists(unreachable.parent_path()));
}

TEST(ExportArchiveWriter, CancelAndReleaseRemoveTheStagingFileAndKeepTheDestination) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    exporttest::writeAll(folders.destination, exporttest::bytesOf("previous export"));
    {
        ExportArchiveWriter writer(folders.destination, "pw", "g", writtenAt, kdf, folders.staging);
        writer.append(ExportItem("a", "captured", writtenAt, false));
        writer.cancel();
        EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty());
        // A second cancel must do nothing, as the staging file is already gone.
        writer.cancel();
    }
    {
        // Neither finished nor cancelled: leaving the scope has to remove the staging file through
        // the destructor.
        ExportArchiveWriter released(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
        released.append(ExportItem("b", "captured", writtenAt, false));
    }
    EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty());
    EXPECT_EQ(exporttest::readAll(folders.destination), exporttest::bytesOf("previous export"));
}

TEST(ExportArchiveWriter, SweepsRemoveOnlyStagingFilesWhoseWriterIsGone) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    // Of the files set up here, only this one may go in the first sweep: it fits the name pattern,
    // is a regular file and nobody holds its lock. Each of the other staging entries lacks one of
    // these: held is locked, other has a different name, and linked is a symbolic link.
    const auto abandoned = folders.staging / "velmora-export-00000000-0000-0000-0000-000000000000.partial";
    const auto held = folders.staging / "velmora-export-11111111-1111-1111-1111-111111111111.partial";
    const auto other = folders.staging / "notes.partial";
    const auto victim = folders.root / "victim";
    const auto linked = folders.staging / "velmora-export-22222222-2222-2222-2222-222222222222.partial";
    for (const auto& path : {abandoned, held, other, victim}) exporttest::writeAll(path, exporttest::bytesOf("x"));
    std::filesystem::create_symlink(victim, linked);
    // Stands in for a live writer. A read-only descriptor is enough for flock, and the lock lasts
    // until this descriptor is closed.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    ExportArchiveWriter first(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
    // Constructing a writer sweeps the folder too, as the test with a second process shows, so the
    // first writer's file has to survive this line as well as the explicit sweep.
    ExportArchiveWriter second(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
    ExportArchiveWriter::removeAbandonedStagingFiles(folders.staging);
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(exporttest::readAll(victim), exporttest::bytesOf("x"));
    EXPECT_TRUE(std::filesystem::exists(first.staging()));
    EXPECT_TRUE(std::filesystem::exists(second.staging()));
    ::close(holder);
    // Closing the holder released its lock, so the same file that was spared before is now
    // removed, while the open writers keep theirs.
    ExportArchiveWriter::removeAbandonedStagingFiles(folders.staging);
    EXPECT_FALSE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(first.staging()));
    ExportArchiveWriter::removeAbandonedStagingFiles(folders.root / "missing");  // quietly nothing
}

TEST(ExportArchiveWriter, AWriterInAnotherProcessKeepsItsFileUntilThatProcessDies) {
    ArchiveFolders folders;
    // The pipe lets the parent wait until the child's writer exists. Without it the sweep could
    // run before there is a staging file to spare.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        FastPasswordKDF kdf;
        ExportArchiveWriter writer(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
        const char ready = 'r';
        if (::write(pipeEnds[1], &ready, 1) != 1) ::_exit(1);
        // The child must neither return into the test framework nor run the writer's destructor,
        // so it waits here, lock held, until it is killed.
        for (;;) ::pause();
    }
    ::close(pipeEnds[1]);
    char ready = 0;
    // With the parent's write end closed, a child that dies early makes this read return 0 and the
    // assertion fail, rather than leaving the parent blocked.
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);
    ::close(pipeEnds[0]);
    ExportArchiveWriter::removeAbandonedStagingFiles(folders.staging);
    EXPECT_EQ(exporttest::stagingNames(folders.staging).size(), 1u);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // SIGKILL runs no destructors, so the child's file is still there, but its lock went with the
    // process. waitpid makes sure of that before the next constructor sweeps, after which only the
    // new writer's file may remain.
    FastPasswordKDF kdf;
    ExportArchiveWriter next(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
    EXPECT_EQ(exporttest::stagingNames(folders.staging), std::vector<std::string>{next.staging().filename()});
}

TEST(ExportArchiveWriter, ARecordThatCannotBeWrittenLeavesTheFileAndTheWriterAsTheyWere) {
    // The bound is lowered for the test: the comparison is the same at 256 MiB.
    constexpr std::size_t bound = 4096;
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    ExportArchiveWriter writer(folders.destination, std::nullopt, "g", writtenAt, kdf, folders.staging);
    writer.setMaxRecordBytes(bound);
    ExportItem item("a", "captured", writtenAt, false);
    // Size of the record with an empty text, 106 bytes for this item. The text is set to empty
    // rather than left unset because an unset field is omitted, and its key and quotes would then
    // be missing from the count.
    const std::size_t overhead = ExportArchive::encodeItemRecord(
                                     [&] {
                                         ExportItem empty = item;
                                         empty.text = "";
                                         return empty;
                                     }())
                                     .size();
    // Each z takes one byte in JSON, so 4097 - 106 = 3991 of them give a record of 4097 bytes, one
    // over the bound.
    item.text = std::string(bound + 1 - overhead, 'z');
    const auto before = exporttest::readAll(writer.staging());
    EXPECT_EQ(archiveErrorOf([&] { writer.append(item); }), ExportArchiveError::Code::recordTooLarge);
    {
        // A record of exactly the bound is written.
        ExportArchiveWriter atBound(folders.root / "bound.jsonl", std::nullopt, "g", writtenAt, kdf, folders.staging);
        atBound.setMaxRecordBytes(bound);
        item.text->pop_back();
        atBound.append(item);
        // The bound covers the record without its newline: 4096 bytes, plus the header line and
        // one newline after each.
        EXPECT_EQ(std::filesystem::file_size(atBound.staging()), atBound.headerLine().size() + 1 + bound + 1);
        atBound.cancel();
    }
    // The bytes FF and FE never occur in valid UTF-8, so this record fails while being encoded,
    // with a different error type.
    item.text = "\xff\xfe not UTF-8";
    EXPECT_THROW(writer.append(item), ExportCodingError);
    item.text.reset();
    EXPECT_EQ(exporttest::readAll(writer.staging()), before);
    writer.append(ExportItem("b", "captured", writtenAt, false));
    writer.finish();
    ExportArchiveReader reader(folders.destination);
    // The count is 1, so neither refused append was counted in the end record or left part of a
    // line behind.
    EXPECT_EQ(reader.readItems(std::nullopt, kdf, [](ExportItem&&) {}), 1);
}

} // namespace
} // namespace velmora
