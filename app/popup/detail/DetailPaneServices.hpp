#pragma once

namespace velmora {

class ClipboardManager;
class Executor;
class FileThumbnailProvider;
class FileThumbnailStore;

// What the detail pane's widgets load pictures and payloads with. Pointers the
// composition root owns; they outlive the pane. A missing one makes the view
// that needs it show its placeholder.
struct DetailPaneServices {
    Executor* main = nullptr;
    // Where pictures are decoded and large texts prepared, never the UI thread.
    Executor* background = nullptr;
    ClipboardManager* manager = nullptr;
    FileThumbnailProvider* fileThumbnails = nullptr;
    FileThumbnailStore* storedThumbnails = nullptr;
};

} // namespace velmora
