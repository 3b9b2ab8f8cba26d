#pragma once

#include <memory>

namespace velmora {

class ClipPayloadFileReader;
class PopupClipList;
class Executor;
class FileThumbnailProvider;
class FileThumbnailStore;
class FieldPaste;

// What the detail pane's widgets load pictures and payloads with. Pointers the
// composition root owns; they outlive the pane (the clip list is shared with
// the loads that may outlive it). A missing one makes the view
// that needs it show its placeholder.
struct DetailPaneServices {
    Executor* main = nullptr;
    // Where pictures are decoded and large texts prepared, never the UI thread.
    Executor* background = nullptr;
    // Where the clips' payloads are read.
    std::shared_ptr<PopupClipList> clips;
    // Where a picture is read for a look at it (in pieces when large, past the read cache); the
    // clips' own read when there is none.
    const ClipPayloadFileReader* payloadFiles = nullptr;
    FileThumbnailProvider* fileThumbnails = nullptr;
    FileThumbnailStore* storedThumbnails = nullptr;
    // Where the editors' pastes read the clipboard, off the main thread.
    std::shared_ptr<FieldPaste> fieldPaste;
};

} // namespace velmora
