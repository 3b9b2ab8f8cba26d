#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace velmora {

// Back and Forward through the panes visited, at the leading end of the pane's toolbar, with
// Ctrl+[ and Ctrl+]. A disabled button ignores its shortcut as well as clicks.
class SettingsHistoryButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* backIdentifier = "settings.history-back";
    static constexpr const char* forwardIdentifier = "settings.history-forward";

    SettingsHistoryButtons(std::function<void()> back, std::function<void()> forward, QWidget* parent = nullptr);

    void setStates(bool canGoBack, bool canGoForward);
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }

protected:
    bool event(QEvent* event) override;

private:
    void drawIcons();

    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
};

} // namespace velmora
