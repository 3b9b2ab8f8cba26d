#pragma once

#include "platform/foundation/ListenerRoad.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace velmora {

// One clip queued on the paste stack: how many entries the stack holds now and the preview it
// stored for the clip (cut to the stack's length).
struct PasteStackAppend {
    std::int64_t depth = 0;
    std::string preview;
    bool operator==(const PasteStackAppend&) const = default;
};

// A clip was queued on the paste stack. Called at once, on the thread that queued it (the main
// executor).
class PasteStackListener {
public:
    virtual ~PasteStackListener() = default;
    virtual void pasteStackDidAppend(const PasteStackAppend& append) = 0;
};

// The road the paste stack's appends travel: the stack owns it and tells it each append; the
// popup's model connects to it to confirm the append. Thread-safe.
class PasteStackRoad final : public PasteStackListener, public ListenerRoad<PasteStackListener> {
public:
    void pasteStackDidAppend(const PasteStackAppend& append) override {
        deliver([append](PasteStackListener& listener) { listener.pasteStackDidAppend(append); });
    }
};

// A listener made of a function, for a part that guards its own lifetime in it.
class PasteStackCallback final : public PasteStackListener {
public:
    explicit PasteStackCallback(std::function<void(const PasteStackAppend&)> appended)
        : appended_(std::move(appended)) {}
    void pasteStackDidAppend(const PasteStackAppend& append) override {
        if (appended_) appended_(append);
    }

private:
    std::function<void(const PasteStackAppend&)> appended_;
};

} // namespace velmora
