/*
 * Checks the text-line engine that is loaded at run time, once with a library that works and once
 * with ones that do not load. The first test sends junk bytes and then a real picture through one
 * engine. The second builds an engine for each load failure and expects its reads to report that
 * failure in the outcome.
 */
#include "platform/foundation/ProgramLibrary.hpp"
#include "platform/vision/LoadableTextLineEngine.hpp"

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora {
namespace {

// A file that cannot be opened gives empty bytes here, so a missing picture shows up as a failed
// read in the test.
Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const TextLineEngine::CancelCheck neverCancelled = [] { return false; };

// This program does not link the recognition library: the engine comes from
// the library beside it, loaded with the first image.
TEST(LoadableTextLineEngineTests, TheLibraryBesideTheProgramReadsThePicture) {
    const auto engine = LoadableTextLineEngine::tesseract();

    // This answer also shows that loading worked, since a failed load would give engineFailed
    // instead.
    const auto notAnImage =
        engine->recognizeLines(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, neverCancelled);
    ASSERT_EQ(notAnImage.failure, TextLineFailure::notAnImage) << notAnImage.message;

    const auto read = engine->recognizeLines(
        fileBytes(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/recognizable-text.png"), neverCancelled);
    ASSERT_FALSE(read.failure) << read.message;
    std::string text;
    for (const auto& line : read.lines) {
        if (line.topCandidate) text += line.topCandidate->string + "\n";
    }
    EXPECT_NE(lowercased(text).find("invoice"), std::string::npos) << text;
}

TEST(LoadableTextLineEngineTests, ALibraryThatCannotBeLoadedFailsEveryReadAndSaysWhich) {
    const auto cases = velmora::testing::libraryLoadFailures("libvelmora_tesseract.so", "libvelmora_no_such_engine.so",
                                                             "velmora_make_no_such_engine", "not available");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LoadableTextLineEngine engine(test.library, test.function);
        // The second attempt checks that the failure and its message are the same once loading has
        // already been tried.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto outcome = engine.recognizeLines(Bytes{1, 2, 3}, neverCancelled);
            EXPECT_EQ(outcome.failure, TextLineFailure::engineFailed);
            EXPECT_TRUE(outcome.lines.empty());
            EXPECT_NE(outcome.message.find(test.said), std::string::npos) << outcome.message;
        }
    }
}

} // namespace
} // namespace velmora
