#include "app/automation/AgentAccessGuard.hpp"
#include "app/automation/VelmoraIntents.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"
#include "core/history/HistoryStoreOverview.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// A text clip as a copy makes it and the history holds it loaded.
VelmoraItem copiedText(const std::string& text) {
    ClipboardData data;
    data.text = text;
    data.contentTypes = {ClipboardContentType::text};
    VelmoraItem item;
    item.id = "clip";
    item.content = text;
    item.contentTypes = {ClipboardContentType::text};
    item.checksum = "checksum";
    item.preview = ClipPreviewMaker::makePreview(data, nullptr);
    return item;
}

// How the overview of a stored row says whether its preview was cut.
enum class Written {
    // Every row written now: it says so either way.
    now,
    // Rows written before: only a cut preview said so.
    onlyWhenCut,
};

// The same clip as the history's search finds it when it is stored and not loaded: made from
// its row and the overview written for it, as read back from the store.
VelmoraItem storedAndNotLoaded(const VelmoraItem& loaded, Written written) {
    HistoryStoreOverview overview = HistoryStoreRowWriter::makeHistoryStoreOverview(loaded, false);
    if (written == Written::onlyWhenCut && overview.isPreviewTruncated == false) overview.isPreviewTruncated.reset();
    const auto readBack = HistoryStoreOverview::fromJson(overview.toJson());
    return HistoryRowItems::item(ClipboardHistoryMetadata::fromItem(loaded), readBack, false);
}

// A clip is found by `velmora intent search` (through its matcher) by what its result would show,
// whether it is loaded or only stored; by a word it would not show, in neither case.
TEST(StoredClipSearchTest, AStoredClipIsFoundByWhatItsResultShowsAsALoadedOneIs) {
    const std::string longText = "alpha opens this note " + std::string(300, 'x') + " omega closes it";
    struct Case {
        const char* shape;
        std::string text;
        std::string query;
        bool found;
    };
    const std::vector<Case> cases = {
        {"a link alone, by a word of it", "https://example.com/guide", "example", true},
        {"a link alone, by the whole link", "https://example.com/guide", "https://example.com/guide", true},
        {"a link with a path and a query, by a word of it", "https://docs.example.org/install?lang=en", "install",
         true},
        {"a link and words after it, by a word of the link", "https://example.com/guide read this first", "guide",
         true},
        {"a link and words after it, by a word after the link", "https://example.com/guide read this first",
         "first", false},
        {"words and a link after them", "read https://example.com/guide", "example", true},
        {"a short text", "grocery list: milk and eggs", "milk", true},
        {"a long text, by a word near its start", longText, "alpha", true},
        {"a long text, by a word past its preview", longText, "omega", false},
        {"a word the clip does not hold", "https://example.com/guide", "banana", false},
    };
    for (const Case& c : cases) {
        const VelmoraItem loaded = copiedText(c.text);
        EXPECT_EQ(AgentAccessGuard::matches(loaded, c.query), c.found) << c.shape << " (loaded)";
        for (const Written written : {Written::now, Written::onlyWhenCut}) {
            const char* when = written == Written::now ? " (stored)" : " (stored by an earlier version)";
            const VelmoraItem stored = storedAndNotLoaded(loaded, written);
            EXPECT_EQ(AgentAccessGuard::redaction(stored).first, AgentAccessGuard::redaction(loaded).first)
                << c.shape << when << ": the same text is served";
            EXPECT_EQ(AgentAccessGuard::matches(stored, c.query), c.found) << c.shape << when;
        }
    }
}

TEST(StoredClipSearchTest, TheHelpSaysWhatTheSearchLooksThrough) {
    const std::string usage = VelmoraIntents::usage();
    EXPECT_NE(usage.find("search <query>"), std::string::npos);
    EXPECT_NE(usage.find("Words further into a clip are not searched."), std::string::npos) << usage;
}

} // namespace
} // namespace velmora::testing
