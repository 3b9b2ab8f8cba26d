#include "core/history/ChunkedRecordList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

struct ListedRecord {
    int key = 0;
    friend bool operator==(const ListedRecord&, const ListedRecord&) = default;
};

using List = ChunkedRecordList<ListedRecord>;
using Pointer = List::Pointer;

// The list read every way it can be read, against a plain vector of the same pointers.
void expectSameAs(const List& list, const std::vector<Pointer>& model, const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(list.size(), model.size());
    ASSERT_EQ(list.empty(), model.empty());
    std::size_t i = 0;
    for (auto it = list.begin(); it != list.end(); ++it, ++i) {
        ASSERT_EQ(it.shared(), model[i]) << "position " << i << " walking forward";
        ASSERT_EQ(&list[i], model[i].get()) << "position " << i << " by index";
        ASSERT_EQ(list.shared(i), model[i]);
        ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(i));
        ASSERT_EQ(list.begin() + static_cast<std::ptrdiff_t>(i), it);
    }
    i = model.size();
    for (auto it = list.end(); it != list.begin();) {
        --it;
        --i;
        ASSERT_EQ(it.shared(), model[i]) << "position " << i << " walking back";
    }
    ASSERT_EQ(list.pointerVector(), model);
    if (!model.empty()) {
        ASSERT_EQ(&list.front(), model.front().get());
        ASSERT_EQ(&list.back(), model.back().get());
    }
}

// Inserts, erasures and replacements at the front, in the middle and at the end, in a
// long series that splits chunks, empties them and joins small ones, and bulk changes
// between: after every step the list reads as a plain vector changed the same way does,
// and every copy taken before a step still reads as the vector did when it was taken.
TEST(ChunkedRecordListTests, AgreesWithAVectorAndItsCopiesNeverChange) {
    struct Case {
        const char* what;
        int initial;
        int steps;
        // Out of 100: inserts, erasures; the rest replace.
        int inserts;
        int erasures;
    };
    const std::vector<Case> cases = {
        {"growing from empty, mostly at the front", 0, 3000, 80, 10},
        {"a large list shrinking to nothing", 5000, 7000, 10, 85},
        {"a large list in balance", 3000, 3000, 45, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::vector<Pointer> model;
        for (int i = 0; i < c.initial; ++i) model.push_back(Pointer::make(ListedRecord{i}));
        List list(model);
        expectSameAs(list, model, "made");
        struct Copy {
            List list;
            std::vector<Pointer> model;
        };
        std::vector<Copy> copies;
        int next = c.initial;
        for (int step = 0; step < c.steps; ++step) {
            if (step % 97 == 0) copies.push_back({list, model});
            const int roll = static_cast<int>(random() % 100);
            const std::size_t size = model.size();
            // A third of the changes at the front, where new clips go.
            const std::size_t at = random() % 3 == 0 || size == 0 ? 0 : random() % (size + 1);
            if (roll < c.inserts || size == 0) {
                auto record = Pointer::make(ListedRecord{next++});
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), record);
                const auto placed = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), record);
                ASSERT_EQ(placed.shared(), record);
            } else {
                const std::size_t held = std::min(at, size - 1);
                if (roll < c.inserts + c.erasures) {
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(held));
                    const auto after = list.erase(list.begin() + static_cast<std::ptrdiff_t>(held));
                    ASSERT_EQ(after - list.begin(), static_cast<std::ptrdiff_t>(held));
                } else {
                    auto record = Pointer::make(ListedRecord{next++});
                    model[held] = record;
                    list.replace(held, record);
                }
            }
            if (step % 211 == 0) {
                auto record = Pointer::make(ListedRecord{next++});
                model.push_back(record);
                list.push_back(record);
            }
            if (step % 500 == 499) {
                const int third = static_cast<int>(random() % 3);
                const auto drop = [third](const ListedRecord& record) { return record.key % 3 == third; };
                std::erase_if(model, [&drop](const Pointer& p) { return drop(*p); });
                list.eraseIf(drop);
            }
            expectSameAs(list, model, "step " + std::to_string(step));
        }
        for (std::size_t k = 0; k < copies.size(); ++k) expectSameAs(copies[k].list, copies[k].model, "copy");
        // No chunk is left so small that finding a position's chunk walks far.
        EXPECT_LE(list.chunkCount(), list.size() / 32 + 2);
    }
}

// A copy of a large list shares its chunks: one change copies the chunk it changes, and
// every other chunk stays the one both lists hold.
TEST(ChunkedRecordListTests, AChangeAfterACopyCopiesOnlyTheChunkItChanges) {
    std::vector<Pointer> model;
    for (int i = 0; i < 100000; ++i) model.push_back(Pointer::make(ListedRecord{i}));
    List list(model);
    const List snapshot = list;
    list.insert(list.begin() + 3, Pointer::make(ListedRecord{-1}));
    EXPECT_EQ(list.chunkCount(), snapshot.chunkCount());
    EXPECT_EQ(list.sharedChunkCount(snapshot), list.chunkCount() - 1);
    // Only the first chunk's records gained a holder.
    std::size_t extraHolders = 0;
    for (const auto& record : model) extraHolders += static_cast<std::size_t>(record.use_count() > 2);
    EXPECT_GT(extraHolders, 0U);
    EXPECT_LE(extraHolders, List::maxChunkSize);
    expectSameAs(snapshot, model, "the copy");
    model.insert(model.begin() + 3, list.shared(3));
    expectSameAs(list, model, "the changed list");
}

// A list made by appending, as searches gather their hits, reads as the vector of the same
// records, across chunks filled to the brim, and changes as any other list afterwards.
TEST(ChunkedRecordListTests, AppendedListsReadAsTheirVector) {
    std::vector<Pointer> model;
    List list;
    for (int i = 0; i < 3 * static_cast<int>(List::maxChunkSize) + 7; ++i) {
        model.push_back(Pointer::make(ListedRecord{i}));
        list.push_back(model.back());
    }
    expectSameAs(list, model, "appended");
    const List copy = list;
    list.push_back(Pointer::make(ListedRecord{-1}));
    model.push_back(list.shared(list.size() - 1));
    expectSameAs(list, model, "one more after a copy");
    model.pop_back();
    expectSameAs(copy, model, "the copy");
    list.insert(list.begin() + 700, Pointer::make(ListedRecord{-2}));
    list.erase(list.begin() + 5);
    model.push_back(list.shared(list.size() - 1));
    model.insert(model.begin() + 700, list.shared(699));
    model.erase(model.begin() + 5);
    expectSameAs(list, model, "changed after appending");
}

// Standard algorithms over the list's iterators answer as over a vector: a sorted list
// is searched as the header table searches its order.
TEST(ChunkedRecordListTests, SortedListsAreSearchedByPosition) {
    std::vector<Pointer> model;
    for (int i = 0; i < 5000; ++i) model.push_back(Pointer::make(ListedRecord{(i * 7919) % 5000}));
    List list(model);
    list.sort([](const ListedRecord& a, const ListedRecord& b) { return a.key < b.key; });
    std::sort(model.begin(), model.end(), [](const Pointer& a, const Pointer& b) { return a->key < b->key; });
    expectSameAs(list, model, "sorted");
    for (const int wanted : {0, 1, 2499, 4998, 4999, 5000}) {
        const auto found = std::lower_bound(list.begin(), list.end(), ListedRecord{wanted},
                                            [](const ListedRecord& a, const ListedRecord& b) { return a.key < b.key; });
        EXPECT_EQ(found - list.begin(), std::min(wanted, 5000));
    }
}

// eraseIf asks once for each record, in order, so that a predicate may go by
// the position it counts (as the load window's partition does).
TEST(ChunkedRecordListTests, EraseIfAsksOnceForEachRecordInOrder) {
    std::vector<Pointer> model;
    for (int i = 0; i < 2000; ++i) model.push_back(Pointer::make(ListedRecord{i}));
    List list(model);
    const List snapshot = list;
    std::vector<int> asked;
    const auto erased = list.eraseIf([&asked](const ListedRecord& record) {
        asked.push_back(record.key);
        // The first 300 and every 500th.
        return asked.size() <= 300 || record.key % 500 == 499;
    });
    std::vector<int> expectedAsked(2000);
    for (int i = 0; i < 2000; ++i) expectedAsked[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(asked, expectedAsked);
    EXPECT_EQ(erased, 300U + 4U);
    std::erase_if(model, [](const Pointer& p) { return p->key < 300 || p->key % 500 == 499; });
    expectSameAs(list, model, "after the erase");
    EXPECT_EQ(snapshot.size(), 2000U);
}

} // namespace
} // namespace velmora::testing
