#pragma once

// What the roads of two instances do with each other's clips, checked where a person sees them.
// Google Test comes before the X11 headers, whose macros it would trip over.

#include <gtest/gtest.h>

#include "tests/app/shell_peer_process/PeerInstance.hpp"

namespace velmora::testing {

// A copy on `from` reaches `to`; an edit of it on `to` reaches `from`; deleting it on
// `from` removes it from `to`. Both start with empty histories.
inline void copyEditDelete(PeerInstance& from, PeerInstance& to, const std::string& text, const std::string& addition,
                           std::chrono::milliseconds syncHopLimit) {
    ASSERT_TRUE(from.copyCaptured(text)) << from.output();

    ASSERT_TRUE(popupEventuallyShows(to, "Popup list shows 1 of 1 clips", syncHopLimit))
        << "the copy did not reach " << to.displayName() << "\n"
        << to.output() << "\n"
        << from.output();
    // The one clip is chosen: Ctrl+E opens it in the detail pane's editor, Ctrl+S saves the
    // edit (without pasting it, which would make a new copy), Esc leaves the editor.
    const std::string inEditor = "Popup keyboard holder: the pane's editor";
    const auto editors = to.count(inEditor);
    const auto edits = to.count("Edited item ");
    pressKeys(to.display(), {XK_Control_L, XK_e});
    ASSERT_TRUE(to.waitForLine(inEditor, 10s, editors + 1)) << to.output();
    pressKeys(to.display(), {XK_Control_L, XK_End});
    typeKeys(to.display(), " " + addition);
    pressKeys(to.display(), {XK_Control_L, XK_s});
    ASSERT_TRUE(to.waitForLine("Edited item ", 10s, edits + 1)) << "the edit was not saved\n" << to.output();
    closePopup(to);
    closePopup(to);
    ASSERT_TRUE(popupEventuallyShows(to, "Popup list shows 1 of 1 clips", 10s, addition))
        << "the edit was not kept on " << to.displayName() << "\n"
        << to.output();
    closePopup(to);

    ASSERT_TRUE(popupEventuallyShows(from, "Popup list shows 1 of 1 clips", syncHopLimit, addition))
        << "the edit did not reach " << from.displayName() << "\n"
        << from.output() << "\n"
        << to.output();
    closePopup(from);

    // Ctrl+Delete deletes the chosen clip.
    ASSERT_TRUE(popupEventuallyShows(from, "Popup list shows 1 of 1 clips", 10s)) << from.output();
    ASSERT_TRUE(deleteChosenClip(from)) << from.output();
    closePopup(from);

    ASSERT_TRUE(popupEventuallyShows(to, "Popup list shows 0 of 0 clips", syncHopLimit))
        << "the delete did not reach " << to.displayName() << "\n"
        << to.output() << "\n"
        << from.output();
    closePopup(to);
}


} // namespace velmora::testing
