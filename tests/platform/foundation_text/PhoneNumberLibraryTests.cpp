/*
 * Checks telephone number search through a library loaded at run time: once with the shared object
 * from beside(), and once with objects whose library or function cannot be loaded.
 */
#include "platform/foundation/PhoneNumberLibrary.hpp"

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// This program does not link libphonenumber: the matcher comes from the library
// beside it, loaded with the first text searched.
TEST(PhoneNumberLibraryTest, TheLibraryBesideTheProgramFindsTheNumbersInTextOrder) {
    std::string failure;
    const auto found = PhoneNumberLibrary::beside().matches("call 555-123-4567 or +44 20 7946 0958", "US", failure);
    ASSERT_TRUE(found.has_value()) << failure;
    // Numbers come back exactly as written, spaces and hyphens included. The first has no country
    // code and is read with the region "US"; the second carries its own +44.
    EXPECT_EQ(*found, (std::vector<std::string>{"555-123-4567", "+44 20 7946 0958"}));
}

TEST(PhoneNumberLibraryTest, ALibraryThatCannotBeLoadedFailsEverySearchAndSaysWhich) {
    const auto cases = velmora::testing::libraryLoadFailures("libvelmora_phonenumber.so",
                                                             "libvelmora_no_such_matcher.so", "velmora_no_such_matcher",
                                                             "the telephone number library is not available");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PhoneNumberLibrary library(test.library, test.function);
        // The failure string is new in each round, so the second search must state the reason
        // again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string failure;
            EXPECT_FALSE(library.matches("call 555-123-4567", "US", failure).has_value());
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
        }
    }
}

} // namespace
} // namespace velmora::testing
