/*
 * Runs ClipEditability::isEditable over a table of content type sets, each paired with the answer
 * expected for it.
 */
#include "app/history/ClipEditability.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ClipEditabilityTest, OnlyTextOfSomeKindWithoutPicturesOrFilesIsEditable) {
    using T = ClipboardContentType;
    struct Case {
        const char* name;
        ClipboardContentTypeSet types;
        bool editable;
    };
    // A colour neither grants nor blocks editing: beside text the answer is true, alone it is
    // false. The empty set must give false too, so a text kind has to be present.
    const Case cases[] = {
        {"plain text", {T::text}, true},
        {"code", {T::code}, true},
        {"a link", {T::url}, true},
        {"a web link", {T::webLink}, true},
        {"rich text", {T::rtf, T::richText}, true},
        {"HTML", {T::html}, true},
        {"text beside a colour", {T::text, T::color}, true},
        {"a picture", {T::image}, false},
        {"files", {T::file}, false},
        // A picture or files held with their text are not edited as text.
        {"text with a picture", {T::text, T::image}, false},
        {"a link to files", {T::url, T::file}, false},
        {"a colour alone", {T::color}, false},
        {"custom data", {T::custom, T::unknown}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so only this name tells which row failed.
        SCOPED_TRACE(c.name);
        // A mismatch does not stop the loop, so later rows are still checked.
        EXPECT_EQ(ClipEditability::isEditable(c.types), c.editable);
    }
}

} // namespace
} // namespace velmora
