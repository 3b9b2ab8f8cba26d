/*
 * Checks which files the kit intake reads and how it answers for the others. A result has three
 * forms: the file's bytes unchanged, a refusal text, or neither when the file can't be opened. The
 * first test runs a table of cases, each with a function that creates its file just before the
 * read; the second covers a file without read permission.
 */
#include "KitFiles.hpp"

#include "app/account/EmergencyKitFileIntake.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace velmora {
namespace {

using Intake = EmergencyKitFileIntake;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the intake opens it.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(KitFileIntake, OnlyAKitSizedPDFOrTextFileIsRead) {
    testing::TemporaryFolder folder;
    const Bytes kitBytes = testing::kitPDF("dana@example.com", testing::fixedSecretKey("dana@example.com"), true);
    const std::string kit(kitBytes.begin(), kitBytes.end());
    const std::string textKit = EmergencyKitDocument::plainText(testing::kitRecoveryHex, "dana@example.com",
                                                                Date::fromTimeIntervalSince1970(1'772'712'000), false,
                                                                std::nullopt);
    // E9 is é in Latin 1, but in UTF-8 it would have to begin a longer sequence, so this text
    // isn't valid UTF-8. It must still be accepted and returned byte for byte.
    const std::string latin1Kit = "Recovery Key for Ren\xE9\n" + textKit;
    std::string junk;
    // 131 is odd, so the pattern passes through all 256 byte values before it repeats: 7, 138, 13
    // and so on. The junk therefore holds zeros and control bytes.
    for (int i = 0; i < 3000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) % 256));

    struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        Intake::Result expected;
    };
    // Returns a function that writes the file when it is called. Name and bytes are captured by
    // value, because the parameters are gone by then.
    const auto file = [&](const std::string& name, const std::string& bytes) {
        return [&folder, name, bytes] {
            writeFile(folder / name, bytes);
            return folder / name;
        };
    };
    const std::string notAKit = Intake::notAKitText;
    const std::string tooLarge = Intake::tooLargeText;
    // The two size cases sit on either side of the limit: "%PDF-" has 5 bytes, and 5 + maximumSize
    // - 4 is maximumSize + 1. An empty pair as the expected result means neither bytes nor a
    // refusal.
    const std::vector<Case> cases = {
        {"the kit PDF", file("kit.pdf", kit), {kit, std::nullopt}},
        {"a PDF after a few bytes of junk", file("late.pdf", "\r\n\r\n" + kit), {"\r\n\r\n" + kit, std::nullopt}},
        {"a plain-text kit", file("kit.txt", textKit), {textKit, std::nullopt}},
        {"a Latin 1 text kit", file("latin1.txt", latin1Kit), {latin1Kit, std::nullopt}},
        {"exactly the largest size", file("big.txt", std::string(Intake::maximumSize, 'a')),
         {std::string(Intake::maximumSize, 'a'), std::nullopt}},
        {"one byte too large", file("bigger.pdf", "%PDF-" + std::string(Intake::maximumSize - 4, 'a')),
         {std::nullopt, tooLarge}},
        {"binary junk", file("junk.pdf", junk), {std::nullopt, notAKit}},
        {"an empty file", file("empty.pdf", ""), {std::nullopt, notAKit}},
        {"a directory", [&] {
             // The name ends in .pdf, so the extension alone can't make something a kit.
             std::filesystem::create_directory(folder / "folder.pdf");
             return folder / "folder.pdf";
         },
         {std::nullopt, notAKit}},
        {"a symbolic link to a kit", [&] {
             writeFile(folder / "target.pdf", kit);
             // Links are followed when reading, and what they point to decides the result.
             std::filesystem::create_symlink(folder / "target.pdf", folder / "link.pdf");
             return folder / "link.pdf";
         },
         {kit, std::nullopt}},
        {"a symbolic link to a device", [&] {
             // /dev/zero has no end, so it has to be refused for what it is and not after reading
             // it to the end.
             std::filesystem::create_symlink("/dev/zero", folder / "zero.pdf");
             return folder / "zero.pdf";
         },
         {std::nullopt, notAKit}},
        // Opening a pipe for reading waits for a writer that never comes, unless the open does not block.
        {"a named pipe", [&] {
             ::mkfifo((folder / "pipe.pdf").c_str(), 0600);
             return folder / "pipe.pdf";
         },
         {std::nullopt, notAKit}},
        {"a missing file", [&] { return folder / "missing.pdf"; }, {}},
        {"a name too long to open", [&] { return folder / std::string(300, 'k'); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is created here, in its own turn. The cases share one folder, which works
        // because their file names differ. The name of 300 characters is over the usual limit of
        // 255, so that open fails like the one for the missing file.
        const Intake::Result result = Intake::read(c.make());
        EXPECT_EQ(result.bytes, c.expected.bytes);
        EXPECT_EQ(result.refusal, c.expected.refusal);
    }
}

TEST(KitFileIntake, AFileThatCannotBeOpenedIsUnreadable) {
    // Permission bits don't stop the superuser, so the open would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads a file whatever its permissions";
    testing::TemporaryFolder folder;
    writeFile(folder / "kit.txt", "Recovery Key");
    std::filesystem::permissions(folder / "kit.txt", std::filesystem::perms::none);
    const Intake::Result result = Intake::read(folder / "kit.txt");
    EXPECT_EQ(result.bytes, std::nullopt);
    // No refusal text either: a file that can't be opened is kept apart from one that was looked
    // at and isn't a kit.
    EXPECT_EQ(result.refusal, std::nullopt);
}

} // namespace
} // namespace velmora
