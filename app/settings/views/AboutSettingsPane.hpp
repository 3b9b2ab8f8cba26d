#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/AboutPaneModel.hpp"

#include <QIcon>

#include <functional>
#include <optional>

class QPushButton;

namespace velmora {

class NotificationCenter;

// The About tab: the build's icon, name, version line and copyright, and five
// resources. The buttons that open what lives elsewhere take an opener each;
// a missing one says, when pressed, that it isn't available.
class AboutSettingsPane : public SettingsForm {
    Q_OBJECT
public:
    struct Sources {
        QIcon appIcon;
        std::optional<AboutPaneModel::BuildInfo> info;
        // Posts "replayOnboarding"; none: the button says the tour isn't available.
        NotificationCenter* notifications = nullptr;
        // Opens the release notes; false when nothing could open them.
        std::function<bool(const QString& url)> openURL;
        std::function<void(QWidget* parent)> openDiagnostics;
        std::function<void()> openFeedback;
        std::function<void(QWidget* parent)> openAcknowledgements;
    };

    explicit AboutSettingsPane(Sources sources, QWidget* parent = nullptr);

    QPushButton* button(const char* identifier) const;

private:
    void openOrExplain(bool available, const QString& what, const std::function<void()>& open);
    Sources sources_;
};

} // namespace velmora
