/*
 * Feeds small tables of named steps to a TeardownPlan and checks the order in which their actions
 * run, or that a plan with no valid order is refused. The actions append their own name to a
 * vector, so that vector shows both the order and whether anything ran at all. In the tables, a
 * step's second entry lists the steps it uses, which have to run after it.
 */
#include "app/shell/assembly/TeardownPlan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct Declared {
    std::string name;
    std::vector<std::string> uses;
};

// The names in the order their steps ran.
std::vector<std::string> runSteps(const std::vector<Declared>& declared) {
    TeardownPlan plan;
    std::vector<std::string> ran;
    // The action keeps its own copy of the name but refers to `ran`, so `ran` has to stay alive
    // until run() returns.
    for (const auto& step : declared) plan.add(step.name, step.uses, [&ran, name = step.name] { ran.push_back(name); });
    plan.run();
    return ran;
}

struct OrderCase {
    const char* what;
    std::vector<Declared> declared;
    std::vector<std::string> expected;
};

// The expected lists fit one rule: next goes the earliest added step whose users have all run. In
// the last case manager waits for view and capture, and view waits for coordinator, so coordinator
// goes first, then view, then capture, and manager last.
TEST(TeardownPlanTests, EveryStepRunsOnceBeforeWhatItUses) {
    const std::vector<OrderCase> cases = {
        {"added in the order they go", {{"capture", {"history"}}, {"history", {"search"}}, {"search", {}}},
         {"capture", "history", "search"}},
        {"added before what uses them", {{"search", {}}, {"history", {"search"}}, {"capture", {"history"}}},
         {"capture", "history", "search"}},
        {"two users of one part, one of them added after it",
         {{"egress", {}}, {"sync", {"egress", "account"}}, {"account", {"egress"}}},
         {"sync", "account", "egress"}},
        {"steps that use nothing keep the order they were added in",
         {{"hooks", {}}, {"queue", {"manager"}}, {"manager", {}}, {"audit", {}}},
         {"hooks", "queue", "manager", "audit"}},
        {"a step used by a later one waits for it",
         {{"manager", {}}, {"view", {"manager"}}, {"coordinator", {"view"}}, {"capture", {"manager"}}},
         {"coordinator", "view", "capture", "manager"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ran = runSteps(c.declared);
        EXPECT_EQ(ran, c.expected);
        // Checks the declared uses apart from the written list, so a new case whose expected order
        // contradicts its own uses fails here.
        for (const auto& step : c.declared) {
            const auto at = std::find(ran.begin(), ran.end(), step.name);
            for (const auto& used : step.uses) EXPECT_LT(at, std::find(ran.begin(), ran.end(), used)) << step.name;
        }
    }
}

struct RefusalCase {
    const char* what;
    std::vector<Declared> declared;
    // Words the refusal's message must contain, so that it names the steps at fault and the kind
    // of mistake.
    std::vector<std::string> named;
};

TEST(TeardownPlanTests, APlanWithNoOrderIsRefusedBeforeAnyStepRuns) {
    const std::vector<RefusalCase> cases = {
        {"a cycle", {{"hooks", {}}, {"history", {"sync"}}, {"sync", {"egress", "history"}}, {"egress", {}}},
         {"cycle", "history", "sync"}},
        {"a step that uses itself", {{"search", {"search"}}}, {"search", "itself"}},
        {"a use of a step nobody added", {{"capture", {"history manager"}}}, {"capture", "history manager"}},
        {"one name added twice", {{"search", {}}, {"search", {}}}, {"search", "twice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TeardownPlan plan;
        std::vector<std::string> ran;
        for (const auto& step : c.declared) {
            // Stands outside the try block: add() has to accept even a duplicate or a self-use,
            // and the refusal is expected from run().
            plan.add(step.name, step.uses, [&ran, name = step.name] { ran.push_back(name); });
        }
        try {
            plan.run();
            ADD_FAILURE() << "the plan ran";
        } catch (const std::logic_error& refusal) {
            for (const auto& name : c.named) EXPECT_NE(std::string(refusal.what()).find(name), std::string::npos) << name;
        }
        EXPECT_THROW((void)plan.order(), std::logic_error);
        // In the cycle case hooks is used by nobody and could have gone first; an empty list shows
        // that the whole plan is checked before the first action.
        EXPECT_TRUE(ran.empty());
    }
}

} // namespace
} // namespace velmora
