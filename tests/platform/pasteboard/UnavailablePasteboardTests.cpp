#include "platform/pasteboard/UnavailablePasteboard.hpp"

#include "platform/pasteboard/PasteboardTypes.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

const Bytes someText{'h', 'i'};

// A capture polling it stays idle, and every write or clear is refused with the reason given.
TEST(UnavailablePasteboard, HoldsNothingNeverChangesAndRefusesWritesWithItsReason) {
    UnavailablePasteboard pasteboard("there is no display");
    const std::int64_t before = pasteboard.changeCount();
    const std::function<void()> refused[] = {
        [&] { pasteboard.write({{std::string(PasteboardTypes::plainTextUTF8), someText}}); },
        [&] { pasteboard.write({{std::string(PasteboardTypes::plainTextUTF8), someText}}, {.concealed = true}); },
        [&] { pasteboard.clearContents(); },
    };
    for (const auto& attempt : refused) {
        try {
            attempt();
            ADD_FAILURE() << "a write went through";
        } catch (const PasteboardUnavailableError& error) {
            EXPECT_STREQ(error.what(), "there is no display");
        }
    }
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.types().empty());
    EXPECT_EQ(pasteboard.data(PasteboardTypes::plainTextUTF8), std::nullopt);
    EXPECT_FALSE(pasteboard.contentIsFromThisProgram());
    // An empty type is the caller's mistake, reported as on every clipboard.
    EXPECT_THROW(pasteboard.write({{"", someText}}), std::invalid_argument);
}

} // namespace
} // namespace velmora
