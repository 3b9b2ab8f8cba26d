#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupContextMenuState.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

// The actions of a filed text clip with categories, transforms and the
// writing assistant: about as many as the menu ever holds.
std::vector<PopupItemAction> pointerMenuBenchActions() {
    using Kind = PopupItemAction::Kind;
    std::vector<PopupItemAction> actions = {PopupItemAction::plain(Kind::paste),
                                            PopupItemAction::plain(Kind::pasteAsPlainText),
                                            PopupItemAction::openLink("https://example.com/a"),
                                            PopupItemAction::plain(Kind::copy),
                                            PopupItemAction::togglePin(false),
                                            PopupItemAction::plain(Kind::addToPasteStack),
                                            PopupItemAction::removeCategory("Work"),
                                            PopupItemAction::plain(Kind::newCategory),
                                            PopupItemAction::renameCategory("Work"),
                                            PopupItemAction::deleteCategory("Work"),
                                            PopupItemAction::alwaysFileHere("Mail", "Work"),
                                            PopupItemAction::plain(Kind::rewriteWithAI),
                                            PopupItemAction::plain(Kind::cleanUpFormatting),
                                            PopupItemAction::plain(Kind::edit),
                                            PopupItemAction::plain(Kind::saveAsSnippet),
                                            PopupItemAction::plain(Kind::rename),
                                            PopupItemAction::addNote(false),
                                            PopupItemAction::plain(Kind::showInfo),
                                            PopupItemAction::plain(Kind::deleteItem)};
    for (const char* label : {"Home", "Travel", "Receipts", "Ideas", "Code"}) {
        actions.push_back(PopupItemAction::assignCategory(label));
    }
    for (QuickAction::TextTransform transform : allTextTransforms)
        actions.push_back(PopupItemAction::transform(transform));
    return actions;
}

// One pointer report as the view model handles it: a copy of the panel's
// menu, the drag step on the copy, and the comparison that decides whether
// anything is published.
void BM_PointerMenuDragReport(benchmark::State& state) {
    PopupActionPanelState panel;
    panel.allActions = pointerMenuBenchActions();
    panel.pointerMenu = PopupContextMenuState(panel.allActions, {90, 90});
    PopupContextMenuState::HitGeometry geometry;
    geometry.containerSize = {1200, 900};
    geometry.width = 244;
    geometry.rowHeight = 22;
    geometry.placedRootBoxInContent = PopupRect{{100, 100}, {244, 420}};
    panel.pointerMenu->hitGeometry = geometry;
    double y = 100;
    for (auto _ : state) {
        PopupContextMenuState copy = *panel.pointerMenu;
        copy.dragSpring({180, y});
        const bool changed = !(copy == *panel.pointerMenu);
        if (changed) panel.pointerMenu = std::move(copy);
        benchmark::DoNotOptimize(changed);
        y = y >= 500 ? 100 : y + 1;
    }
}
BENCHMARK(BM_PointerMenuDragReport);

// The action panel's filtered list for a typed filter, worked out on every read.
void BM_ActionPanelFilteredActions(benchmark::State& state) {
    PopupActionPanelState panel;
    panel.allActions = pointerMenuBenchActions();
    panel.filter = "re";
    for (auto _ : state) benchmark::DoNotOptimize(panel.actions());
}
BENCHMARK(BM_ActionPanelFilteredActions);

} // namespace
} // namespace velmora
