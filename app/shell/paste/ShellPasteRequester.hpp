#pragma once

#include "app/history/HistoryOperationSeams.hpp"

namespace velmora {

class NotificationCenter;

// The history's way to the shell's paste: a restored clip asks for the paste
// keystroke with "pasteRequested", and a paste that cannot happen is reported
// with a failed "pasteConfirmationRequested". This desktop has no haptics.
class ShellPasteRequester final : public PasteRequester, public PasteFeedback {
public:
    explicit ShellPasteRequester(NotificationCenter& center) : center_(center) {}

    void requestPaste(PasteRoute route) override;
    void playFailureHaptic() override {}
    void postFailedConfirmation() override;
    void postFailedConfirmation(const std::string& title, const std::string& reason) override;

private:
    NotificationCenter& center_;
};

} // namespace velmora
