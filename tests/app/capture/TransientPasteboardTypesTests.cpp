/*
 * Fixes which type names count as transient, by the sizes of the three sets and a table of single
 * names, and holds PasteboardExtractor::isTransientType to the same answers.
 */
#include "app/capture/PasteboardExtractor.hpp"
#include "app/capture/TransientPasteboardTypes.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(TransientPasteboardTypesTest, SetsHoldTheirNamesExactly) {
    // Adding or removing a name changes a size, so these numbers have to be changed together with
    // the sets.
    EXPECT_EQ(TransientPasteboardTypes::exact().size(), 8u);
    EXPECT_EQ(TransientPasteboardTypes::legacyStandardAliases().size(), 9u);
    EXPECT_EQ(TransientPasteboardTypes::legacyImageAliases().size(), 5u);

    struct Case {
        std::string type;
        bool transient;
    };
    // Letter case and a trailing space both make a name different. Sharing a beginning is not
    // enough either: application/x-copyq-owner is transient and application/x-copyqs is not.
    // Unlisted names such as application/x-custom-app-data are not transient, so a program's own
    // format can still be stored.
    const std::vector<Case> cases{
        {"NSStringPboardType", true},
        {"nsstringpboardtype", false}, // case-sensitive
        {"NSStringPboardType ", false},
        {"org.chromium.web-custom-data", true},
        {"com.apple.pasteboard.promised-suggested-file-name", true},
        {"CorePasteboardFlavorType 0x75726C20", true},
        {"Apple PNG pasteboard type", true},
        {"chromium/x-web-custom-data", true},
        {"org.nspasteboard.ConcealedType", true},
        {"TARGETS", true},
        {"x-kde-passwordManagerHint", true},
        {"application/x-kde-cutselection", true},
        {"org.w3.web-custom-format.map", true},
        {"application/x-copyq-owner", true},
        {"application/x-copyq-owner-window-title", true},
        {"application/x-copyqs", false},
        {std::string(PasteboardTypes::plainText), false},
        {std::string(PasteboardTypes::plainTextUTF8), false},
        {std::string(PasteboardTypes::png), false},
        {"public.utf8-plain-text", false},
        {"application/x-custom-app-data", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransientPasteboardTypes::contains(c.type), c.transient) << c.type;
        // The capture's custom-data step asks the same question.
        EXPECT_EQ(PasteboardExtractor::isTransientType(c.type), c.transient) << c.type;
    }
}

} // namespace
} // namespace velmora
