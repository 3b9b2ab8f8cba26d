#pragma once

#include <functional>
#include <utility>

namespace sample {

// A flow whose only state is the closures its owner hands it over the owner's this (Shelf+Build.hpp).
class ShelfSearchFlow {
public:
    struct Hooks {
        std::function<int()> count;
        std::function<void()> refresh;
    };
    explicit ShelfSearchFlow(Hooks hooks) : hooks_(std::move(hooks)) {}
    int matches() const { return hooks_.count(); }

private:
    Hooks hooks_;
};

} // namespace sample
