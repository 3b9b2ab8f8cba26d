/*
 * Checks the function that searches, filters and sorts pinboards for display, and the labels of
 * the picker options. Each table row describes its pinboards by their age in seconds before a
 * fixed moment; make turns them into real ones, one query runs over them and the resulting names
 * are compared. Equal sort keys must leave the incoming order alone, so the order of the boards
 * within a row is part of the test.
 */
#include "app/collaboration/PinboardListOrdering.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace pinboard_list_ordering_tests {

const Date now(800000000);
const Uuid me = Uuid::random();
const Uuid someoneElse = Uuid::random();

// The case table fills this by position, so a field inserted in the middle shifts the values of
// the rows that reach past it. Ages count backwards from now: the larger number is the older date.
struct Board {
    std::string name;
    std::optional<std::string> description{};
    double modifiedAgo = 0;
    double createdAgo = 0;
    // Becomes the statistics counter, while memberEntries sets the length of the member list.
    // Keeping the two apart lets a case show which one the sort reads.
    std::int64_t members = 0;
    std::int64_t items = 0;
    std::optional<double> activityAgo{};
    bool mine = true;
    std::size_t memberEntries = 0;
};

SharedPinboard make(const Board& board) {
    SharedPinboard pinboard;
    pinboard.id = Uuid::random();
    pinboard.name = board.name;
    pinboard.description = board.description;
    pinboard.modifiedAt = now.addingTimeInterval(-board.modifiedAgo);
    pinboard.createdAt = now.addingTimeInterval(-board.createdAgo);
    pinboard.statistics.totalMembers = board.members;
    pinboard.statistics.totalItems = board.items;
    // Without an age the activity stays unset, which the active filter leaves out; an age of 0
    // would mean activity right now.
    if (board.activityAgo) pinboard.statistics.lastActivity = now.addingTimeInterval(-*board.activityAgo);
    pinboard.createdBy.id = board.mine ? me : someoneElse;
    pinboard.members.resize(board.memberEntries);
    return pinboard;
}

std::vector<std::string> names(const std::vector<SharedPinboard>& pinboards) {
    std::vector<std::string> result;
    // The description tells apart pinboards of the same name.
    for (const auto& pinboard : pinboards) result.push_back(pinboard.name + (pinboard.description ? "/" + *pinboard.description : ""));
    return result;
}

struct Case {
    const char* title;
    std::vector<Board> boards;
    std::string search;
    PinboardFilter filter;
    PinboardSortOption sort;
    std::vector<std::string> expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the title of a case instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.title;
}

class PinboardListOrdering : public ::testing::TestWithParam<Case> {};

TEST_P(PinboardListOrdering, SearchesFiltersAndSortsStably) {
    const auto& c = GetParam();
    std::vector<SharedPinboard> pinboards;
    for (const auto& board : c.boards) pinboards.push_back(make(board));
    // The recent filter measures from now: 604800 seconds are exactly seven days and fall out,
    // 604799 stay in. The active filter asks only whether an activity exists, so one from 400 days
    // ago counts, while a board modified just now without any does not.
    PinboardListQuery query{c.search, c.filter, c.sort, me, now, "en_US"};
    EXPECT_EQ(names(filterAndSortPinboards(pinboards, query)), c.expected);
}

using F = PinboardFilter;
using S = PinboardSortOption;

// Names compare by letter before case, so alpha precedes Beta although B has the smaller character
// code, and digit by digit, so Board 10 precedes Board 9 because 1 sorts before 9. In the member
// case Five has counter 5 with 2 list entries and Three has counter 3 with 9, so sorting by list
// length would reverse them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinboardListOrdering,
    ::testing::Values(
        Case{"empty list", {}, "", F::all, S::name, {}},
        Case{"one pinboard", {{"Solo"}}, "", F::all, S::lastModified, {"Solo"}},
        Case{"newest modified first", {{"Old", {}, 300}, {"New", {}, 10}, {"Mid", {}, 100}}, "", F::all,
             S::lastModified, {"New", "Mid", "Old"}},
        Case{"same modification keeps the manager's order", {{"B", {}, 5}, {"A", {}, 5}}, "", F::all, S::lastModified,
             {"B", "A"}},
        Case{"same modification, swapped", {{"A", {}, 5}, {"B", {}, 5}}, "", F::all, S::lastModified, {"A", "B"}},
        Case{"newest created first", {{"Early", {}, 0, 900}, {"Late", {}, 0, 1}}, "", F::all, S::created,
             {"Late", "Early"}},
        Case{"letter before case", {{"Beta"}, {"alpha"}}, "", F::all, S::name, {"alpha", "Beta"}},
        Case{"digits are not numbers", {{"Board 9"}, {"Board 10"}}, "", F::all, S::name, {"Board 10", "Board 9"}},
        Case{"same names keep their order", {{"Same", {"first"}}, {"Other"}, {"Same", {"second"}}}, "", F::all,
             S::name, {"Other", "Same/first", "Same/second"}},
        Case{"members by the counter, not the list",
             {{"Five", {}, 0, 0, 5, 0, {}, true, 2}, {"Three", {}, 0, 0, 3, 0, {}, true, 9}}, "", F::all,
             S::memberCount, {"Five", "Three"}},
        Case{"equal member counters keep their order", {{"First", {}, 0, 0, 2}, {"Second", {}, 0, 0, 2}}, "", F::all,
             S::memberCount, {"First", "Second"}},
        Case{"items by the counter", {{"Few", {}, 0, 0, 0, 1}, {"Many", {}, 0, 0, 0, 40}}, "", F::all, S::itemCount,
             {"Many", "Few"}},
        Case{"search ignores case", {{"recipes"}, {"Travel"}}, "RECI", F::all, S::name, {"recipes"}},
        Case{"search reaches the description", {{"Work", {"Team snippets"}}, {"Home"}}, "snippet", F::all, S::name,
             {"Work/Team snippets"}},
        Case{"search without a match", {{"Work"}, {"Home"}}, "zzz", F::all, S::name, {}},
        Case{"active needs a last activity", {{"Quiet", {}, 0}, {"Busy", {}, 9999, 0, 0, 0, 86400.0 * 400}}, "",
             F::active, S::name, {"Busy"}},
        Case{"recent ends seven days back, exclusive",
             {{"Edge", {}, 604800}, {"Inside", {}, 604799}, {"Old", {}, 900000}}, "", F::recent, S::name, {"Inside"}},
        Case{"my pinboards are the user's own", {{"Mine"}, {"Theirs", {}, 0, 0, 0, 0, {}, false}}, "", F::myPinboards,
             S::name, {"Mine"}},
        Case{"shared with me are the others'", {{"Mine"}, {"Theirs", {}, 0, 0, 0, 0, {}, false}}, "", F::sharedWithMe,
             S::name, {"Theirs"}},
        Case{"sorting applies to what the search left", {{"Note C", {}, 30}, {"Other", {}, 1}, {"Note A", {}, 2}},
             "note", F::all, S::lastModified, {"Note A", "Note C"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
        // two titles must still differ once their other characters have become underscores. The
        // cast is needed because isalnum is undefined for negative char values.
        for (const char* p = info.param.title; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(PinboardListOrderingUser, WithoutASignedInUserNothingIsTheUsers) {
    const std::vector<SharedPinboard> pinboards{make({"Mine"}), make({"Theirs", {}, 0, 0, 0, 0, {}, false})};
    // With no user id even the pinboard created by me counts as someone else's: myPinboards yields
    // nothing and sharedWithMe yields both.
    PinboardListQuery query{"", F::myPinboards, S::name, std::nullopt, now, "en_US"};
    EXPECT_TRUE(filterAndSortPinboards(pinboards, query).empty());
    query.filter = F::sharedWithMe;
    EXPECT_EQ(names(filterAndSortPinboards(pinboards, query)), (std::vector<std::string>{"Mine", "Theirs"}));
}

TEST(PinboardOptions, ListTheirCasesInPickerOrderWithTheirLabels) {
    std::vector<std::string> filters;
    // Walks the array the way a picker would, so a changed order fails here even if each label is
    // right.
    for (auto filter : allPinboardFilters) filters.emplace_back(label(filter));
    EXPECT_EQ(filters, (std::vector<std::string>{"All", "Active", "Recent", "My Pinboards", "Shared with Me"}));
    std::vector<std::string> sorts;
    for (auto sort : allPinboardSortOptions) sorts.emplace_back(label(sort));
    EXPECT_EQ(sorts, (std::vector<std::string>{"Name", "Last Modified", "Created", "Members", "Items"}));
}

} // namespace pinboard_list_ordering_tests
} // namespace velmora
