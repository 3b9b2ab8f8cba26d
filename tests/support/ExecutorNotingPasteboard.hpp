/*
 * Wraps an in-memory pasteboard and records which executor was current at each types() or data()
 * call, so a test can check where contents are read. A test places contents with copy() or
 * copyText(), lets the code under test read them, then inspects the recorded list.
 */
#pragma once

#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/Executor.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

// Another program's copy (or selection), each read of which notes the executor that asked it.
class ExecutorNotingPasteboard final : public Pasteboard {
public:
    // Leaves no note, so asking for the count does not add to the recorded reads.
    std::int64_t changeCount() const override { return memory_.changeCount(); }
    std::vector<std::string> types() const override {
        askedOn.push_back(Executor::current());
        return memory_.types();
    }
    std::optional<Bytes> data(std::string_view type) const override {
        askedOn.push_back(Executor::current());
        return memory_.data(type);
    }
    std::int64_t clearContents() override { return memory_.clearContents(); }
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override {
        return memory_.write(flavors, options);
    }
    void copy(const std::string& type, const std::string& text) {
        // Arrives as an external copy, not through write().
        memory_.simulateExternalCopy({PasteboardFlavor{type, Bytes(text.begin(), text.end())}});
    }
    void copyText(const std::string& text) { copy(std::string(PasteboardTypes::plainTextUTF8), text); }
    // In call order; mutable because the reads that append to it are const.
    mutable std::vector<Executor*> askedOn;

private:
    MemoryPasteboard memory_;
};

} // namespace velmora::testing
