#include "app/account/QRCodeLibrary.hpp"

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

namespace velmora::qr_code_library_tests {

// This program does not link libqrencode: the encoder comes from the library
// beside it, loaded with the first code drawn.
TEST(QRCodeLibraryTest, TheLibraryBesideTheProgramEncodesAtEachLevel) {
    const std::string text = "velmora://add-account?email=dana%40example.com&key=V1-AAAAAA";
    int previousWidth = 0;
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        std::string failure;
        const auto symbol = QRCodeLibrary::beside().encode(text, level, failure);
        ASSERT_TRUE(symbol.has_value()) << failure;
        // Versions are 21 + 4k modules a side; more correction needs at least as large a one.
        EXPECT_EQ((symbol->width - 21) % 4, 0) << symbol->width;
        EXPECT_GE(symbol->width, previousWidth);
        ASSERT_EQ(symbol->modules.size(), static_cast<std::size_t>(symbol->width * symbol->width));
        // The finder pattern's corner module is dark in every code.
        EXPECT_EQ(symbol->modules.front() & 1U, 1U);
        previousWidth = symbol->width;
    }
    EXPECT_GT(previousWidth, 21);

    const struct {
        const char* name;
        std::string text;
        int level;
    } refused[] = {
        {"level below L", text, -1},
        {"level above H", text, 4},
        {"more than a code holds at H", std::string(4000, 'x'), 3},
    };
    for (const auto& test : refused) {
        SCOPED_TRACE(test.name);
        std::string failure;
        const auto symbol = QRCodeLibrary::beside().encode(test.text, test.level, failure);
        ASSERT_TRUE(symbol.has_value()) << failure;
        EXPECT_EQ(symbol->width, 0);
        EXPECT_TRUE(symbol->modules.empty());
    }
}

TEST(QRCodeLibraryTest, ALibraryThatCannotBeLoadedEncodesNothingAndSaysWhich) {
    const auto cases =
        velmora::testing::libraryLoadFailures("libvelmora_qrencode.so", "libvelmora_no_such_encoder.so",
                                              "velmora_no_such_encoder", "the QR code library is not available");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QRCodeLibrary library(test.library, test.function);
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string failure;
            EXPECT_FALSE(library.encode("text", 1, failure).has_value());
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
        }
    }
}

} // namespace velmora::qr_code_library_tests
