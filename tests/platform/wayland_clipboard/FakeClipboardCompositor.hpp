#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// A compositor of the test's own, on a thread of its own, that offers a seat and the clipboard
// managers' protocols it is asked for; no real compositor here offers the staging one. Its
// clipboard holds one text offer from the start, and it keeps what a client sets.
class FakeClipboardCompositor {
public:
    struct Setup {
        bool offersExt = true;
        bool offersWlr = true;
        // The text its clipboard offers as "text/plain;charset=utf-8".
        std::string text;
    };

    FakeClipboardCompositor(const std::filesystem::path& socket, Setup setup);
    ~FakeClipboardCompositor();
    FakeClipboardCompositor(const FakeClipboardCompositor&) = delete;
    FakeClipboardCompositor& operator=(const FakeClipboardCompositor&) = delete;

    const std::filesystem::path& socket() const;
    // The manager a client bound, by its interface's name; empty until one did.
    std::string boundManager() const;
    // The MIME types of the last source a client set as the selection.
    std::vector<std::string> selectionTypes() const;
    // Drops every client now, as a compositor does with one that does not keep up, and the next
    // `refused` clients too: each is told the clipboard's offer, then the compositor stalls for
    // `stall` (past the client's wait for its first round trip) and drops it.
    void dropClients(int refused, std::chrono::milliseconds stall);
    // How many data devices clients have asked for so far.
    int dataDevicesMade() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velmora::testing
