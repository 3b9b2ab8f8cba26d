/*
 * Checks the two ways a build is identified: the build id the linker puts in the executable, and
 * the commit its sources were checked out at. The first tests parse handmade ELF notes, then
 * compare what the running program reports with its own file on disk. The later ones compare the
 * compiled-in revision with git, and run the CMake script on throwaway folders to see which
 * revision it writes. Those need git and cmake on the path.
 */
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/diagnostics/ElfSymbols.hpp"
#include "platform/foundation/Hex.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Only the address matters: it is a known point inside this executable's own code.
extern "C" __attribute__((noinline)) int velmoraBuildIdentityTestMarker() { return 7; }

namespace velmora {
namespace {

// One ELF note: header, name padded to 4 bytes, descriptor padded to 4 bytes.
std::vector<std::uint8_t> buildNote(std::uint32_t type, std::string_view name, std::vector<std::uint8_t> desc) {
    std::vector<std::uint8_t> bytes(12, 0);
    // The lengths are those before padding, so a 5-byte descriptor is recorded as 5 although it
    // takes up 8 bytes.
    const std::uint32_t header[3] = {static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(desc.size()),
                                     type};
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.insert(bytes.end(), name.begin(), name.end());
    // Rounds up to the next multiple of 4: 16 bytes stay 16, while 21 become 24.
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    bytes.insert(bytes.end(), desc.begin(), desc.end());
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    return bytes;
}

std::vector<std::uint8_t> joined(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(BuildIdentity, TheBuildIdIsFoundAmongOtherNotesAndDamagedNotesGiveNone) {
    constexpr std::uint32_t gnuBuildId = 3; // NT_GNU_BUILD_ID
    const std::vector<std::uint8_t> id{0xde, 0xad, 0xbe, 0xef, 0x01};
    // The explicit length 4 keeps the terminating NUL, which is part of the owner name; a plain
    // literal would stop after three characters.
    const auto abiTag = buildNote(1, std::string_view("GNU\0", 4), {0, 0, 0, 0, 3, 0, 0, 0});
    const auto good = buildNote(gnuBuildId, std::string_view("GNU\0", 4), id);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> notes;
        std::vector<std::uint8_t> expected;
    };
    // The good note is 24 bytes: 12 of header, 4 of name, 5 of id and 3 of padding. Cutting 4
    // therefore removes the padding and the last id byte, and a partial id must not be returned.
    const std::vector<Case> cases{
        {"alone", good, id},
        {"after another note", joined({abiTag, good}), id},
        {"another owner's note of that type", buildNote(gnuBuildId, std::string_view("GNX\0", 4), id), {}},
        {"cut inside the descriptor", {good.begin(), good.end() - 4}, {}},
        {"a descriptor length past the end",
         [&] {
             auto bytes = good;
             const std::uint32_t huge = 0xFFFFFFF0u;
             // Offset 4 holds the descriptor length. The descriptor starts at 16, and 16 +
             // 0xFFFFFFF0 wraps to 0 in 32 bits, so a bounds check on a 32-bit sum would let this
             // through.
             std::memcpy(bytes.data() + 4, &huge, sizeof huge);
             return bytes;
         }(),
         {}},
        {"half a header", {good.begin(), good.begin() + 6}, {}},
        {"no notes", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildIdentity::buildIdFromNotes(c.notes.data(), c.notes.size()), c.expected) << c.name;
    }
    // A null pointer gives no id even when the size claims 64 bytes.
    EXPECT_TRUE(BuildIdentity::buildIdFromNotes(nullptr, 64).empty());
}

TEST(BuildIdentity, TheRunningExecutableIsNamedByTheBuildIdOfItsFileAndComesFirst) {
    // A literal, so raising the version means changing this line too.
    EXPECT_EQ(BuildIdentity::version(), "0.1.0");

    // The id read from memory is the one the file on disk carries.
    const auto file = ElfSymbolFile::open("/proc/self/exe");
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->buildId().empty()) << "the test program is linked with a GNU build id";
    EXPECT_EQ(BuildIdentity::executableBuildIdHex(), lowerHex(file->buildId()));

    const auto objects = BuildIdentity::loadedObjects();
    ASSERT_GE(objects.size(), 2u);
    const auto& executable = objects.front();
    EXPECT_EQ(executable.buildId, file->buildId());
    const auto marker = reinterpret_cast<std::uint64_t>(&velmoraBuildIdentityTestMarker);
    // The range is half-open: the start belongs to the object, the end does not.
    EXPECT_LE(executable.executableStart, marker);
    EXPECT_LT(marker, executable.executableEnd);
    // The argument caps how many objects are listed, and a cap of zero lists none.
    EXPECT_EQ(BuildIdentity::loadedObjects(1).size(), 1u);
    EXPECT_TRUE(BuildIdentity::loadedObjects(0).empty());
}

// The source tree this test was compiled from.
std::filesystem::path sourceTree() { return std::filesystem::path(VELMORA_SOURCE_DIR); }

// Returns what the command printed, without trailing line ends. The exit status is not looked at,
// so a command that fails silently, or a pipe that cannot be opened, gives an empty string.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(BuildIdentity, TheBuildIsNamedByTheCommitItsSourcesWereCheckedOutAt) {
    const auto tree = sourceTree();
    ASSERT_TRUE(std::filesystem::exists(tree / "cmake" / "SourceRevision.cmake")) << tree;
    // Without a checkout (or without git to read it) the build could name no commit.
    const auto head = std::filesystem::exists(tree / ".git")
                          ? commandOutput("git -C " + quoted(tree) + " rev-parse HEAD 2>/dev/null")
                          : std::string();
    // An empty or too short answer from git counts as no commit. The revision was fixed at build
    // time while HEAD is read now, so committing without rebuilding makes the comparison fail.
    if (head.size() >= BuildIdentity::buildTextDigits) {
        EXPECT_EQ(BuildIdentity::sourceRevision(), head.substr(0, BuildIdentity::buildTextDigits))
            << "built from an older commit? rebuild first";
    } else {
        EXPECT_EQ(BuildIdentity::sourceRevision(), "unknown");
    }
    EXPECT_EQ(BuildIdentity::buildText(), BuildIdentity::sourceRevision());
    EXPECT_NE(BuildIdentity::buildText(),
              BuildIdentity::executableBuildIdHex().substr(0, BuildIdentity::buildTextDigits))
        << "the linker's build id is no commit";
}

TEST(BuildIdentity, SourcesOutsideTheirOwnCheckoutAreNamedUnknown) {
    const auto script = sourceTree() / "cmake" / "SourceRevision.cmake";
    testing::TemporaryFolder folder;
    const auto revisionOf = [&](const std::filesystem::path& sources) {
        const auto header = folder.path() / "revision.hpp";
        // Removed first, so that a run which writes nothing cannot pass with the header of the run
        // before.
        std::filesystem::remove(header);
        // The definitions must stand before -P, or the script would not see them.
        const int status = std::system(("cmake -DSOURCE_DIR=" + quoted(sources) + " -DOUTPUT=" + quoted(header) +
                                        " -P " + quoted(script) + " >/dev/null 2>&1")
                                           .c_str());
        std::ostringstream text;
        text << std::ifstream(header).rdbuf();
        // The failure text cannot end in a #define line, so the expectations below fail and print
        // it.
        return status == 0 ? text.str() : "the script failed";
    };
    // Compared with ends_with, so the script may write other lines ahead of this one.
    const auto defined = [](const std::string& revision) {
        return "#define VELMORA_SOURCE_REVISION \"" + revision + "\"\n";
    };

    const auto tarball = folder.path() / "velmora-0.1.0";
    std::filesystem::create_directories(tarball);
    EXPECT_TRUE(revisionOf(tarball).ends_with(defined("unknown"))) << revisionOf(tarball);

    // A checkout with one commit, and a tarball unpacked somewhere inside it.
    const auto checkout = folder.path() / "checkout";
    std::filesystem::create_directories(checkout / "unpacked");
    const auto git = "git -C " + quoted(checkout) + " ";
    // The identity is passed for this one command, so the commit works on a machine with no git
    // user configured; --allow-empty spares adding a file.
    ASSERT_EQ(std::system((git + "init -q && " + git +
                           "-c user.name=t -c user.email=t@example.com commit -q "
                           "--allow-empty -m one")
                              .c_str()),
              0);
    const auto head = commandOutput(git + "rev-parse HEAD");
    ASSERT_EQ(head.size(), 40u);
    EXPECT_TRUE(revisionOf(checkout).ends_with(defined(head.substr(0, 12)))) << revisionOf(checkout);
    // Git started in this folder would search upwards and find the enclosing checkout's HEAD. That
    // commit does not describe the unpacked sources, so the answer must be "unknown".
    EXPECT_TRUE(revisionOf(checkout / "unpacked").ends_with(defined("unknown"))) << revisionOf(checkout / "unpacked");
}

} // namespace
} // namespace velmora
