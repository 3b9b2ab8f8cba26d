#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_multiclip/MultiClipFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::testing {
namespace {

using Texts = std::vector<std::string>;
using MergeFailure = PopupMultiClip::MergeFailure;
using StackFailure = PopupMultiClip::StackBatchFailure;

// Every kind of clip the resolution meets, loaded or as header rows only.
class ResolutionFixture : public MultiClipFixture {
protected:
    ResolutionFixture() {
        // Loaded clips with their text in memory, and a sealed payload that differs:
        // reading it would show.
        VelmoraItem memory = textClip("memory", 100, "in memory");
        seal("memory", textPayload("sealed"));
        VelmoraItem second = textClip("second", 99, "second\n");
        // Loaded clips whose content was not loaded.
        VelmoraItem urlOnly = textClip("urlOnly", 98, "");
        urlOnly.contentTypes = {ClipboardContentType::url};
        seal("urlOnly", textPayload(std::nullopt, "https://example.com/page"));
        VelmoraItem bare = textClip("bare", 97, "");
        seal("bare", textPayload(std::nullopt));
        VelmoraItem rich = textClip("rich", 96, "");
        rich.contentTypes = {ClipboardContentType::rtf};
        seal("rich", textPayload("rich text"));
        VelmoraItem sealedSecret = textClip("sealedSecret", 95, "");
        seal("sealedSecret", textPayload(multiClipSecretText, std::nullopt, false));
        VelmoraItem sealedFlag = textClip("sealedFlag", 94, "");
        seal("sealedFlag", textPayload("looks harmless", std::nullopt, true));
        VelmoraItem unreadable = textClip("unreadable", 93, "");
        VelmoraItem scanned = textClip("scanned", 92, multiClipSecretText);
        VelmoraItem flagged = flaggedClip("flagged", 91, "ordinary words");
        VelmoraItem image = imageClip("image", 90);
        VelmoraItem blank = textClip("blank", 89, " \n\t ");
        VelmoraItem unflagged = textClip("unflagged", 88, "");
        seal("unflagged", textPayload("plain", std::nullopt, std::nullopt));
        items = {memory,     second,  urlOnly, bare,  rich,  sealedSecret, sealedFlag,
                 unreadable, scanned, flagged, image, blank, unflagged};
        show(items);

        // Header rows only: a text clip, one with only a link, one with neither,
        // a flagged one, an image (no payload at all) and one whose payload is gone.
        VelmoraItem headerText = textClip("headerText", 50, "");
        seal("headerText", textPayload("from the store"));
        VelmoraItem headerURL = textClip("headerURL", 49, "");
        seal("headerURL", textPayload(std::nullopt, "https://example.com/h"));
        VelmoraItem headerBare = textClip("headerBare", 48, "");
        seal("headerBare", textPayload(std::nullopt));
        VelmoraItem headerFlag = textClip("headerFlag", 47, "");
        seal("headerFlag", textPayload("quiet", std::nullopt, true));
        VelmoraItem headerSecret = textClip("headerSecret", 46, "");
        seal("headerSecret", textPayload(multiClipSecretText));
        VelmoraItem headerImage = imageClip("headerImage", 45);
        VelmoraItem headerGone = textClip("headerGone", 44, "");
        for (const VelmoraItem& row :
             {headerText, headerURL, headerBare, headerFlag, headerSecret, headerImage, headerGone}) {
            addHeaderRow(row);
        }
    }

    const VelmoraItem& item(const std::string& id) const {
        for (const VelmoraItem& candidate : items) {
            if (candidate.id == id) return candidate;
        }
        throw std::runtime_error("no clip " + id);
    }

    std::vector<VelmoraItem> itemsOf(const std::vector<std::string>& ids) const {
        std::vector<VelmoraItem> found;
        for (const auto& id : ids) found.push_back(item(id));
        return found;
    }

    std::vector<VelmoraItem> items;
};

TEST_F(ResolutionFixture, AClipsTextComesFromMemoryWhenThereIsSomeAndFromItsPayloadOtherwise) {
    struct Case {
        std::string name;
        VelmoraItem item;
        std::optional<std::string> text;
        bool marked = false;
    };
    VelmoraItem headerWithContent = textClip("headerText", 50, "stale row text");
    VelmoraItem unknown = textClip("unknown", 1, "only in the given clip");
    const std::vector<Case> cases = {
        {"loaded with content: no read", item("memory"), "in memory"},
        {"loaded, empty content, link only", item("urlOnly"), "https://example.com/page"},
        {"loaded, empty content, payload without text or link", item("bare"), ""},
        {"loaded, flagged payload", item("sealedFlag"), "looks harmless", true},
        {"loaded, flag absent", item("unflagged"), "plain", false},
        {"header row only: read even with content", headerWithContent, "from the store"},
        {"found nowhere: its content", unknown, "only in the given clip"},
        {"unreadable payload throws", item("unreadable"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = spawn(main, model->multiClip().resolveTextPayload(c.item));
        runAll();
        if (!c.text) {
            EXPECT_ANY_THROW(handle.result());
            continue;
        }
        const auto resolved = handle.result();
        EXPECT_EQ(resolved.text, *c.text);
        EXPECT_EQ(resolved.isMarkedSensitive, c.marked);
    }
}

TEST_F(ResolutionFixture, TheSelectionResolvesInOrderOrFailsAtTheFirstUnusableClip) {
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        std::variant<Texts, MergeFailure> expected;
    };
    const std::vector<Case> cases = {
        {"texts untrimmed, in the given order", {"second", "memory"}, Texts{"second\n", "in memory"}},
        {"link-only and rich text clips", {"urlOnly", "rich"}, Texts{"https://example.com/page", "rich text"}},
        {"empty payload gives the empty content", {"bare", "memory"}, Texts{"", "in memory"}},
        {"blank text still counts as text", {"blank", "memory"}, Texts{" \n\t ", "in memory"}},
        {"an empty list", {}, Texts{}},
        {"an image", {"memory", "image"}, MergeFailure::nonText},
        {"a secret before an image wins", {"scanned", "image"}, MergeFailure::secret},
        {"flagged in its metadata", {"memory", "flagged"}, MergeFailure::secret},
        {"flagged in its payload", {"memory", "sealedFlag"}, MergeFailure::secret},
        {"a secret only in its payload's text", {"memory", "sealedSecret"}, MergeFailure::secret},
        {"a payload that cannot be read", {"memory", "unreadable"}, MergeFailure::unreadable},
        {"an image before an unreadable clip", {"image", "unreadable"}, MergeFailure::nonText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = spawn(main, model->multiClip().resolveMultiSelectionTexts(itemsOf(c.ids)));
        runAll();
        EXPECT_EQ(handle.result(), c.expected);
    }
}

TEST_F(ResolutionFixture, AnUnreadableSelectedClipIsLoggedAsAnErrorWithItsIDKeptPrivate) {
    std::vector<std::string> logged;
    Logger::setMinimumLevel(LogLevel::debug);
    const auto previous = Logger::setSink(
        [&logged](LogLevel level, const std::string&, const std::string& category, const std::string& message) {
            if (level == LogLevel::error && category == "PopupMultiClip") logged.push_back(message);
        });
    auto handle = spawn(main, model->multiClip().resolveMultiSelectionTexts(itemsOf({"memory", "unreadable"})));
    runAll();
    Logger::setSink(previous);
    Logger::setMinimumLevel(LogLevel::fault);
    EXPECT_EQ(handle.result(), (std::variant<Texts, MergeFailure>(MergeFailure::unreadable)));
    EXPECT_EQ(logged, (std::vector<std::string>{"Multi-clip resolve failed for <private>: <private>"}));
}

TEST_F(ResolutionFixture, TheStacksEntriesResolveFromLoadedClipsAndHeaderRows) {
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        std::variant<std::pair<Texts, std::vector<std::string>>, StackFailure> expected;
    };
    using Found = std::pair<Texts, std::vector<std::string>>;
    const std::vector<Case> cases = {
        {"loaded clips count as items",
         {"memory", "urlOnly"},
         Found{{"in memory", "https://example.com/page"}, {"memory", "urlOnly"}}},
        {"header rows add texts but no items",
         {"headerText", "memory", "headerURL"},
         Found{{"from the store", "in memory", "https://example.com/h"}, {"memory"}}},
        {"an empty stack", {}, Found{{}, {}}},
        {"a deleted clip", {"memory", "deleted"}, StackFailure::missing},
        {"a deleted clip before a secret", {"deleted", "scanned"}, StackFailure::missing},
        {"a loaded secret", {"scanned"}, StackFailure::secret},
        {"a loaded flagged clip", {"flagged"}, StackFailure::secret},
        {"a loaded secret only in its payload", {"sealedSecret"}, StackFailure::secret},
        {"a loaded image", {"memory", "image"}, StackFailure::nonText},
        {"a loaded unreadable payload", {"unreadable"}, StackFailure::unreadable},
        {"a header row of an image is refused unread", {"headerImage"}, StackFailure::nonText},
        {"a header row without text or link", {"headerBare"}, StackFailure::nonText},
        {"a header row whose payload is flagged", {"headerFlag"}, StackFailure::secret},
        {"a header row whose text is a secret", {"headerSecret"}, StackFailure::secret},
        {"a header row whose payload is gone", {"headerGone"}, StackFailure::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PasteStackManager::Entry> entries;
        for (const auto& id : c.ids) entries.push_back({id, "preview of " + id});
        auto handle = spawn(main, model->multiClip().resolveStackBatchTexts(entries));
        runAll();
        const auto result = handle.result();
        if (const auto* failure = std::get_if<StackFailure>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<StackFailure>(result));
            EXPECT_EQ(std::get<StackFailure>(result), *failure);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PopupMultiClip::StackBatchTexts>(result));
        const auto& batch = std::get<PopupMultiClip::StackBatchTexts>(result);
        const auto& expected = std::get<Found>(c.expected);
        EXPECT_EQ(batch.texts, expected.first);
        EXPECT_EQ(idsOf(batch.loadedItems), expected.second);
    }
}

TEST_F(ResolutionFixture, TheSelectionIsTakenInListOrderAndWithoutHiddenClips) {
    select({"blank", "memory", "second", "not-shown"});
    EXPECT_EQ(idsOf(model->selection().selectedItemsInDisplayOrder()),
              (std::vector<std::string>{"memory", "second", "blank"}));
}

TEST_F(ResolutionFixture, WhatASelectionMayDoFollowsItsWeakestClip) {
    using Capabilities = PopupItemActionCatalogue::MultiSelectionCapabilities;
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        Capabilities expected;
    };
    const std::vector<Case> cases = {
        {"texts", {"memory", "second"}, {true, true, true}},
        {"a text and an image", {"memory", "image"}, {false, true, false}},
        {"a detected secret", {"memory", "scanned"}, {false, false, false}},
        {"a clip flagged in its metadata", {"memory", "flagged"}, {false, false, false}},
        {"a secret and an image", {"image", "scanned"}, {false, false, false}},
        {"blank text", {"memory", "blank"}, {true, true, false}},
        {"text not loaded yet", {"memory", "urlOnly"}, {true, true, false}},
        {"nothing selected", {}, {false, false, false}},
        {"selected but not shown", {"not-shown", "also-not-shown"}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.ids);
        EXPECT_EQ(model->listPane().multiSelectionCapabilities(), c.expected);
    }
}

TEST_F(ResolutionFixture, ThePanelOffersTheSelectionsActionsByItsCapabilities) {
    using Kind = PopupItemAction::Kind;
    const auto offers = [this](const std::vector<std::string>& ids) {
        select(ids);
        std::set<Kind> kinds;
        for (const auto& action : model->actionsPane().actions(item(ids.front()), false, static_cast<int>(ids.size()))) {
            kinds.insert(action.kind);
        }
        return std::vector<bool>{kinds.contains(Kind::pasteSelection), kinds.contains(Kind::copySelection),
                                 kinds.contains(Kind::addSelectionToPasteStack)};
    };
    EXPECT_EQ(offers({"memory", "second"}), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(offers({"memory", "image"}), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(offers({"memory", "flagged"}), (std::vector<bool>{false, false, false}))
        << "a clip flagged in its metadata is a secret to the panel too";
}

} // namespace
} // namespace velmora::testing
