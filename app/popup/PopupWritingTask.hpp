#pragma once

#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;
class PopupInlineEditor;

// The one task that writes the open draft: the writing pane starts it, and it ends with its
// outcome, when the pane starts another, when the draft's edit ends, or when the first Escape
// stops a streaming draft. The writing pane and the edit session both end it; it is made before
// either, over the inline editor whose open edit the draft is.
class PopupWritingTask {
public:
    PopupWritingTask(Executor& main, PopupInlineEditor& editor) : main_(main), editor_(editor) {}
    ~PopupWritingTask() { cancel(); }
    PopupWritingTask(const PopupWritingTask&) = delete;
    PopupWritingTask& operator=(const PopupWritingTask&) = delete;

    // Ends the running task, if any, and starts this one on the main executor.
    void launch(std::function<Task<void>(CancellationToken)> operation);
    // Ends the running task, if any, leaving the draft as it is.
    void cancel();
    // The running task's outcome landed: it is over.
    void ended() { running_.reset(); }
    bool isRunning() const { return running_ != nullptr; }
    // When the open edit is a draft still streaming in: ends the task and marks the draft
    // stopped. True when it did; re-checking the draft's secrecy and counting the stop are the
    // caller's.
    bool stopStreamingDraft();

private:
    // Its cancellation and its outcome.
    struct Running {
        CancellationSource cancel;
        std::optional<JoinHandle<void>> handle;
    };

    Executor& main_;
    PopupInlineEditor& editor_;
    std::shared_ptr<Running> running_;
};

} // namespace velmora
