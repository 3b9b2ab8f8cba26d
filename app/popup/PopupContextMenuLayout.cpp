/*
 * Sorts a clip's actions into the right-click menu and the palette from one table of places.
 * layoutPlace gives each kind a group and a rank; menu() uses them to build root rows and two
 * submenus, and sends what does not fit to leftToPalette, so an action is moved rather than lost.
 * paletteOrder sorts the flat list by the same places, and paletteSeparators marks where the group
 * changes in a list already in that order. Nothing is kept between calls, so changing a place
 * moves the action in both the menu and the palette.
 */
#include "app/popup/PopupContextMenuLayout.hpp"

#include "app/popup/PopupItemActionCatalogue.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

using LayoutKind = PopupItemAction::Kind;
using LayoutSubmenu = PopupContextMenuLayout::Submenu;

// Where one action goes: a root row, a row of a submenu, or the palette only;
// each at a (group, rank) place.
struct LayoutPlace {
    enum class Slot { root, submenu, paletteOnly };
    Slot slot = Slot::root;
    int group = 0;
    int rank = 0;
    // Read only when slot is submenu; the other slots carry moveTo as a filler.
    LayoutSubmenu submenu = LayoutSubmenu::moveTo;
};

LayoutPlace layoutRoot(int group, int rank) { return {LayoutPlace::Slot::root, group, rank, LayoutSubmenu::moveTo}; }

// Ranks order actions inside one group and need not be contiguous. Kinds that share a submenu must
// share one place too, because menu() positions the whole submenu by its first action.
LayoutPlace layoutPlace(const PopupItemAction& action) {
    using Slot = LayoutPlace::Slot;
    switch (action.kind) {
    case LayoutKind::toggleReveal:
        return layoutRoot(0, 0);
    case LayoutKind::pasteSelection:
        return layoutRoot(0, 1);
    case LayoutKind::mergeSelectionWithAI:
        return layoutRoot(0, 2);
    case LayoutKind::paste:
        return layoutRoot(0, 3);
    case LayoutKind::pasteAsPlainText:
        return layoutRoot(0, 4);
    case LayoutKind::openLink:
        return layoutRoot(0, 5);
    case LayoutKind::saveImage:
        return layoutRoot(0, 6);
    case LayoutKind::copySelection:
        return layoutRoot(0, 7);
    case LayoutKind::copy:
        return layoutRoot(0, 8);
    case LayoutKind::edit:
        return layoutRoot(0, 9);
    case LayoutKind::saveAsSnippet:
        // The rank still counts for a palette-only action: paletteOrder puts this one right after
        // edit, which has rank 9 in the same group.
        return {Slot::paletteOnly, 0, 10, LayoutSubmenu::moveTo};
    case LayoutKind::togglePin:
        return layoutRoot(1, 0);
    case LayoutKind::addToPasteStack:
        return {Slot::paletteOnly, 1, 1, LayoutSubmenu::moveTo};
    case LayoutKind::addSelectionToPasteStack:
        return layoutRoot(1, 2);
    case LayoutKind::assignCategory:
    case LayoutKind::removeCategory:
    case LayoutKind::renameCategory:
    case LayoutKind::deleteCategory:
    case LayoutKind::alwaysFileHere:
    case LayoutKind::newCategory:
        return {Slot::submenu, 1, 3, LayoutSubmenu::moveTo};
    case LayoutKind::rename:
        return layoutRoot(1, 4);
    case LayoutKind::addNote:
        return layoutRoot(1, 5);
    case LayoutKind::rewriteWithAI:
        return layoutRoot(2, 0);
    case LayoutKind::transform:
    case LayoutKind::cleanUpFormatting:
        return {Slot::submenu, 2, 1, LayoutSubmenu::transform};
    case LayoutKind::share:
        return layoutRoot(2, 2);
    case LayoutKind::showInfo:
        return layoutRoot(2, 3);
    case LayoutKind::deleteItem:
        return layoutRoot(2, 4);
    case LayoutKind::deleteSelection:
        return layoutRoot(2, 5);
    }
    // Reached only by a value outside the listed kinds, which then sorts with deleteSelection at
    // the very end.
    return layoutRoot(2, 5);
}

// Which selection actions (with a count of 2 or more) the list holds; the
// first one found fixes the count.
struct LayoutSelectionPresence {
    std::optional<int> count;
    bool pasteSelection = false;
    bool copySelection = false;
    bool addSelectionToPasteStack = false;
    bool deleteSelection = false;
};

LayoutSelectionPresence layoutSelectionPresence(const std::vector<PopupItemAction>& actions) {
    LayoutSelectionPresence presence;
    for (const PopupItemAction& action : actions) {
        bool* flag = nullptr;
        switch (action.kind) {
        case LayoutKind::pasteSelection:
            flag = &presence.pasteSelection;
            break;
        case LayoutKind::copySelection:
            flag = &presence.copySelection;
            break;
        case LayoutKind::addSelectionToPasteStack:
            flag = &presence.addSelectionToPasteStack;
            break;
        case LayoutKind::deleteSelection:
            flag = &presence.deleteSelection;
            break;
        default:
            break;
        }
        // A selection action with a count of 0 or 1 sets no flag, so it demotes no single-clip
        // action, though menu() still gives it a row. With counts 3 and then 4, the count kept is
        // 3.
        if (flag == nullptr || action.count < 2) continue;
        *flag = true;
        if (!presence.count) presence.count = action.count;
    }
    return presence;
}

struct LayoutCandidate {
    int group = 0;
    int rank = 0;
    std::size_t order = 0;
    PopupContextMenuLayout::Row row;
};

// Counted in root rows over all groups; a submenu is one row however many items it holds.
constexpr std::size_t layoutRowLimit = 12;

} // namespace

const char* PopupContextMenuLayout::rawValue(Submenu submenu) {
    return submenu == Submenu::moveTo ? "moveTo" : "transform";
}

std::string PopupContextMenuLayout::Item::id() const { return PopupItemActionCatalogue::id(action); }

std::string PopupContextMenuLayout::Row::id() const {
    if (item) return item->id();
    return std::string("submenu.") + rawValue(submenu);
}

std::vector<PopupContextMenuLayout::Row> PopupContextMenuLayout::Menu::rows() const {
    std::vector<Row> all;
    for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
    return all;
}

PopupContextMenuLayout::Menu PopupContextMenuLayout::menu(const std::vector<PopupItemAction>& actions) {
    const LayoutSelectionPresence presence = layoutSelectionPresence(actions);
    Menu result;
    std::vector<LayoutCandidate> candidates;
    // Indexed by the Submenu value, so another submenu needs a larger array here and an entry in
    // the loop that empties the buckets.
    std::array<std::vector<Item>, 2> buckets;

    for (std::size_t order = 0; order < actions.size(); ++order) {
        const PopupItemAction& action = actions[order];
        // While a selection action is offered, its single-clip counterpart leaves the menu. With
        // pasteSelection for 3 clips, paste and pasteAsPlainText both go to the palette; addNote
        // gives way to addSelectionToPasteStack in the same way.
        const bool demoted = ((action.kind == LayoutKind::paste || action.kind == LayoutKind::pasteAsPlainText) &&
                              presence.pasteSelection) ||
                             (action.kind == LayoutKind::copy && presence.copySelection) ||
                             (action.kind == LayoutKind::addNote && presence.addSelectionToPasteStack) ||
                             (action.kind == LayoutKind::deleteItem && presence.deleteSelection);
        if (demoted) {
            result.leftToPalette.push_back(action);
            continue;
        }
        const LayoutPlace place = layoutPlace(action);
        switch (place.slot) {
        case LayoutPlace::Slot::root:
            candidates.push_back(
                {place.group, place.rank, order, Row::itemRow({action, PopupItemActionCatalogue::title(action)})});
            break;
        case LayoutPlace::Slot::submenu:
            buckets[static_cast<std::size_t>(place.submenu)].push_back(
                {action, PopupItemActionCatalogue::title(action)});
            break;
        case LayoutPlace::Slot::paletteOnly:
            result.leftToPalette.push_back(action);
            break;
        }
    }

    for (Submenu submenu : {Submenu::moveTo, Submenu::transform}) {
        std::vector<Item>& bucket = buckets[static_cast<std::size_t>(submenu)];
        if (bucket.empty()) continue;
        const LayoutPlace place = layoutPlace(bucket.front().action);
        // A submenu of one would cost an extra step, so its only item becomes a root row at the
        // submenu's place and keeps its full catalogue title.
        if (bucket.size() == 1) {
            candidates.push_back({place.group, place.rank, 0, Row::itemRow(std::move(bucket.front()))});
            continue;
        }
        for (Item& item : bucket) {
            if (submenu == Submenu::moveTo && item.action.kind == LayoutKind::assignCategory) {
                // Inside the submenu the category's name is enough. This runs only for two or more
                // items, so a lone assignCategory row is not reduced to a bare name.
                item.title = item.action.category();
            }
        }
        // The order of 0 never decides a tie, since no root action has the place (1, 3) or (2, 1).
        candidates.push_back({place.group, place.rank, 0, Row::submenuRow(submenu, std::move(bucket))});
    }

    const bool hasAI = std::any_of(actions.begin(), actions.end(), [](const PopupItemAction& action) {
        return action.kind == LayoutKind::rewriteWithAI || action.kind == LayoutKind::mergeSelectionWithAI;
    });
    // Only a menu with an AI action is shortened; without one it may exceed the limit. Rows go one
    // at a time until 12 remain: 14 rows with a selection lose edit and showInfo but keep rename,
    // while without a selection showInfo and rename go. An id with no row is skipped, so the menu
    // can still end up longer than 12.
    if (hasAI && candidates.size() > layoutRowLimit) {
        const std::array<const char*, 3> trimOrder = presence.count
                                                         ? std::array<const char*, 3>{"edit", "showInfo", "rename"}
                                                         : std::array<const char*, 3>{"showInfo", "rename", "edit"};
        for (const char* id : trimOrder) {
            if (candidates.size() <= layoutRowLimit) break;
            const auto found = std::find_if(candidates.begin(), candidates.end(), [id](const LayoutCandidate& c) {
                return c.row.item && c.row.item->id() == id;
            });
            if (found == candidates.end()) continue;
            // The action is copied out before the erase, which invalidates the iterator.
            result.leftToPalette.push_back(found->row.item->action);
            candidates.erase(found);
        }
    }

    // layoutPlace hands out groups 0 to 2 only; a candidate in a further group would be dropped
    // here. Empty groups are left out, so an index into result.groups is not always the group
    // number.
    for (int group = 0; group < 3; ++group) {
        std::vector<LayoutCandidate> members;
        for (const LayoutCandidate& candidate : candidates) {
            if (candidate.group == group) members.push_back(candidate);
        }
        if (members.empty()) continue;
        std::stable_sort(members.begin(), members.end(), [](const LayoutCandidate& a, const LayoutCandidate& b) {
            // Equal ranks fall back to the position in the input list.
            return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
        });
        std::vector<Row> rows;
        for (LayoutCandidate& member : members) rows.push_back(std::move(member.row));
        result.groups.push_back(std::move(rows));
    }

    if (presence.count) result.scopeTitle = "This Clip (" + std::to_string(*presence.count) + " Selected)";
    return result;
}

std::vector<PopupItemAction> PopupContextMenuLayout::paletteOrder(const std::vector<PopupItemAction>& actions) {
    std::vector<std::size_t> indexes(actions.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
    // Ties keep their input order, so several transforms, all at (2, 1), stay as they were given.
    // For example, deleteItem (2, 4), transform (2, 1), copy (0, 8) comes out as copy, transform,
    // deleteItem.
    std::stable_sort(indexes.begin(), indexes.end(), [&actions](std::size_t a, std::size_t b) {
        const LayoutPlace pa = layoutPlace(actions[a]);
        const LayoutPlace pb = layoutPlace(actions[b]);
        if (pa.group != pb.group) return pa.group < pb.group;
        return pa.rank < pb.rank;
    });
    std::vector<PopupItemAction> ordered;
    ordered.reserve(actions.size());
    for (std::size_t index : indexes) ordered.push_back(actions[index]);
    return ordered;
}

// Each index returned is a row that starts a new group, so the separator belongs before it. Copy,
// transform, deleteItem have groups 0, 2, 2 and give {1}. The first row never gets one, and an
// unsorted list would get a separator at each jump between groups.
std::set<int> PopupContextMenuLayout::paletteSeparators(const std::vector<PopupItemAction>& actions) {
    std::set<int> separators;
    for (std::size_t i = 1; i < actions.size(); ++i) {
        if (layoutPlace(actions[i]).group != layoutPlace(actions[i - 1]).group) separators.insert(static_cast<int>(i));
    }
    return separators;
}

} // namespace velmora
