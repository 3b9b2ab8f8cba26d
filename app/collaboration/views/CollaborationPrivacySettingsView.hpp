#pragma once

#include <QWidget>

#include <vector>

namespace velmora {

class VLSwitch;

// The collaboration privacy page: the "Visibility" section with "Show Online Status" and "Show
// Activity Status", both always on. Nothing is kept behind them: a switch turned off returns to on.
class CollaborationPrivacySettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CollaborationPrivacySettingsView(QWidget* parent = nullptr);

    const std::vector<VLSwitch*>& switches() const { return switches_; }

private:
    std::vector<VLSwitch*> switches_;
};

} // namespace velmora
