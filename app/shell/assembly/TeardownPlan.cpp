/*
 * Works out a running order from the steps' declared uses by repeatedly picking a step that no
 * unfinished step still uses. Adding checks nothing, so a step may name one that is added later;
 * duplicate names, unknown names and cycles come to light only when an order is asked for. The
 * listing and the run share one computation, so they agree as long as no step is added in between.
 */
#include "app/shell/assembly/TeardownPlan.hpp"

#include <map>
#include <stdexcept>

namespace velmora {

void TeardownPlan::add(std::string name, std::vector<std::string> uses, std::function<void()> run) {
    steps_.push_back({std::move(name), std::move(uses), std::move(run)});
}

std::vector<std::size_t> TeardownPlan::orderedIndexes() const {
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (!index.emplace(steps_[i].name, i).second) {
            throw std::logic_error("teardown step \"" + steps_[i].name + "\" is added twice");
        }
    }
    // waitingOn[i]: how many steps that use step i have still to run.
    std::vector<std::size_t> waitingOn(steps_.size(), 0);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        for (const auto& used : steps_[i].uses) {
            const auto found = index.find(used);
            if (found == index.end()) {
                throw std::logic_error("teardown step \"" + steps_[i].name + "\" uses \"" + used +
                                       "\", which is no step");
            }
            if (found->second == i) throw std::logic_error("teardown step \"" + used + "\" uses itself");
            // The count belongs to the used step: if the capture uses the history, the history
            // starts at 1 and the capture at 0, so the capture goes first.
            ++waitingOn[found->second];
        }
    }
    std::vector<std::size_t> order;
    std::vector<bool> done(steps_.size(), false);
    while (order.size() < steps_.size()) {
        // The first step added whose users have all run.
        std::size_t next = steps_.size();
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            if (!done[i] && waitingOn[i] == 0) {
                next = i;
                break;
            }
        }
        // Every step left is still used by another one left. The message may also name steps that
        // are merely used by the cycle's members.
        if (next == steps_.size()) {
            std::string cycle;
            for (std::size_t i = 0; i < steps_.size(); ++i) {
                if (!done[i]) cycle += (cycle.empty() ? "\"" : ", \"") + steps_[i].name + "\"";
            }
            throw std::logic_error("teardown steps use each other in a cycle among " + cycle);
        }
        done[next] = true;
        order.push_back(next);
        // A name listed twice in one step's uses was counted twice above and is taken off twice
        // here, so the count still reaches zero.
        for (const auto& used : steps_[next].uses) --waitingOn[index.at(used)];
    }
    return order;
}

std::vector<std::string> TeardownPlan::order() const {
    std::vector<std::string> names;
    for (const auto i : orderedIndexes()) names.push_back(steps_[i].name);
    return names;
}

void TeardownPlan::run(const std::function<void(const std::string& name)>& starting) {
    // The whole order is computed before the first step runs, so a refused plan throws with
    // nothing stopped. A step that throws leaves the later ones unrun.
    for (const auto i : orderedIndexes()) {
        if (starting) starting(steps_[i].name);
        if (steps_[i].run) steps_[i].run();
    }
}

} // namespace velmora
