#pragma once

namespace velmora {

// Whether the user may leave the Emergency Kit screen: only once the kit was saved or printed for
// the Recovery Key on show, and the user ticked that it is stored. Copying is no export.
class RecoveryKitExportState {
public:
    bool hasExportedKit() const { return exported_; }
    bool hasConfirmedSaved() const { return confirmed_; }
    // The confirmation checkbox takes input only after an export.
    bool confirmationEnabled() const { return exported_; }
    // "I've Saved It".
    bool canFinish() const { return exported_ && confirmed_; }

    // A successful save or print run.
    void recordExport() { exported_ = true; }
    // The checkbox; ignored before an export, so a tick cannot come first.
    void setConfirmed(bool confirmed) {
        if (exported_) confirmed_ = confirmed;
    }
    // A new Recovery Key arrived: everything starts over.
    void restart() {
        exported_ = false;
        confirmed_ = false;
    }

private:
    bool exported_ = false;
    bool confirmed_ = false;
};

} // namespace velmora
