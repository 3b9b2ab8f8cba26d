/*
 * Keeps at most one writing task current: a launch cancels its predecessor, and stopping a
 * streaming draft cancels before the editor receives it as stopped.
 */
#include "app/popup/PopupWritingTask.hpp"

#include "app/popup/AIWritingDraftState.hpp"
#include "app/popup/PopupInlineEditor.hpp"

#include <utility>

namespace velmora {

void PopupWritingTask::launch(std::function<Task<void>(CancellationToken)> operation) {
    cancel();
    auto task = std::make_shared<Running>();
    // The local pointer keeps this record alive for the handle even if running_ is reset before
    // spawn returns.
    running_ = task;
    Task<void> work = operation(task->cancel.token());
    task->handle = spawn(main_, std::move(work));
}

void PopupWritingTask::cancel() {
    if (!running_) return;
    running_->cancel.cancel();
    running_.reset();
}

bool PopupWritingTask::stopStreamingDraft() {
    auto edit = editor_.openEdit.get();
    if (!edit || !edit->aiWriting || !edit->aiWriting->isStreaming()) return false;
    cancel();
    edit->aiWriting->phase = AIWritingDraftState::Stopped{};
    editor_.revise(std::move(*edit));
    return true;
}

} // namespace velmora
