// The list host: when the list is built again, and how hover reports reach
// the popup root.

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/list/ClipboardItemsListHost.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

int hostModelToken = 0;
int hostOtherModelToken = 0;
int hostManagerToken = 0;
int hostOtherManagerToken = 0;

ClipboardItemsListHost::Inputs baseHostInputs() {
    ClipboardItemsListHost::Inputs inputs;
    inputs.viewModelID = &hostModelToken;
    inputs.managerID = &hostManagerToken;
    inputs.pasteStackOrdinals.ordinalByItemID = {{"a", 1}};
    inputs.now = Date(1000);
    inputs.colorScheme = ColorScheme::light;
    inputs.reduceMotion = false;
    return inputs;
}

TEST(ListHostTest, TheListIsBuiltAgainOnlyWhenOneOfItsInputsChanges) {
    struct Case {
        const char* change;
        std::function<void(ClipboardItemsListHost::Inputs&)> apply;
        bool rebuilds;
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, false},
        {"another view model", [](auto& in) { in.viewModelID = &hostOtherModelToken; }, true},
        {"another manager", [](auto& in) { in.managerID = &hostOtherManagerToken; }, true},
        {"a clip added to the paste stack", [](auto& in) { in.pasteStackOrdinals.ordinalByItemID["b"] = 2; }, true},
        {"the same ordinals rebuilt", [](auto& in) { in.pasteStackOrdinals = PasteStackOrdinals{{{"a", 1}}}; }, false},
        {"a new reference time", [](auto& in) { in.now = Date(1000 + 86400); }, true},
        {"dark appearance", [](auto& in) { in.colorScheme = ColorScheme::dark; }, true},
        {"reduce motion", [](auto& in) { in.reduceMotion = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ClipboardItemsListHost host;
        EXPECT_TRUE(host.update(baseHostInputs(), nullptr)) << "the first update builds the list";
        auto next = baseHostInputs();
        c.apply(next);
        EXPECT_EQ(host.update(next, nullptr), c.rebuilds);
        EXPECT_FALSE(host.update(next, nullptr)) << "the same inputs again build nothing";
    }
}

TEST(ListHostTest, TheForwarderAlwaysCallsTheNewestCallbackAndNothingOnceTheHostIsGone) {
    std::vector<std::string> heard;
    auto host = std::make_unique<ClipboardItemsListHost>();
    host->update(baseHostInputs(), [&](const std::optional<PopupHoverPreviewPayload>& p) {
        heard.push_back("first " + (p ? p->itemID : std::string("none")));
    });
    const auto forward = host->hoverForwarder();

    PopupHoverPreviewPayload payload;
    payload.itemID = "clip-1";
    forward(payload);
    // A new callback alone does not rebuild the list, yet it is the one called.
    EXPECT_FALSE(host->update(baseHostInputs(), [&](const std::optional<PopupHoverPreviewPayload>& p) {
        heard.push_back("second " + (p ? p->itemID : std::string("none")));
    }));
    forward(std::nullopt);
    host->update(baseHostInputs(), nullptr);
    forward(payload);
    host.reset();
    forward(payload);

    EXPECT_EQ(heard, (std::vector<std::string>{"first clip-1", "second none"}));
}

} // namespace
} // namespace velmora::testing
