#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The order a set of parts stops in, computed from what each says it uses: a step runs while
// every step it uses has still to run, so nothing outlives what it works with. Among steps that
// are free to go, the one added first goes first.
//
//   TeardownPlan plan;
//   plan.add("capture", {"history"}, [&] { capture.stop(); });
//   plan.add("history", {}, [&] { history.stop(); });
//   plan.run();   // the capture, then the history
//
// A plan whose uses go round in a cycle, that names a step nobody added or that adds one name
// twice has no order: order() and run() refuse it (std::logic_error, naming the steps).
class TeardownPlan {
public:
    struct Step {
        std::string name;
        // The steps that must not have run when this one runs.
        std::vector<std::string> uses;
        std::function<void()> run;
    };

    void add(std::string name, std::vector<std::string> uses, std::function<void()> run);

    // The names in the order they run.
    std::vector<std::string> order() const;
    // Runs every step once, in order(); `starting` hears each name just before its step runs.
    void run(const std::function<void(const std::string& name)>& starting = {});

    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<std::size_t> orderedIndexes() const;

    std::vector<Step> steps_;
};

} // namespace velmora
