#pragma once

#include <cstddef>

namespace velmora {

// The paste stack as the tray menu and the shortcuts drive it: how many clips
// are queued, whether copies are being recorded into it, and clearing it.
class PasteStackControl {
public:
    virtual ~PasteStackControl() = default;
    virtual std::size_t count() const = 0;
    virtual bool isRecording() const = 0;
    virtual void setRecording(bool recording) = 0;
    // Empties the queue; recording stays as it is.
    virtual void removeAll() = 0;
};

} // namespace velmora
