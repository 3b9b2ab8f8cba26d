#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace velmora {

class DesignLabel;
class SettingsHelpText;
class SymbolView;

// The small "i" button of a setting (of the settings window's kit, used by the rows here): the symbol
// "info.circle" in the secondary text style, in a frame of at least 28 × 28 points that takes
// clicks. A click opens a popover with the title and the explanation; another click, or a click
// elsewhere, closes it. Tooltip "More info", accessible name "More information about <title>",
// object name "setting-info.<title>".
//
// It belongs to the settings window's kit (app/settings); the rows of the design
// system need it now, so it lives here until the settings window is built.
class SettingInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingInfoButton(const QString& title, const QString& text, QWidget* parent = nullptr);

    bool isPresented() const { return !popover_.isNull() && popover_->isVisible(); }
    // The open popover, if any.
    QFrame* popover() const { return popover_.data(); }
    void setPresented(bool presented);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString title_;
    QString text_;
    SymbolView* symbol_;
    QPointer<QFrame> popover_;
};

// The label side of a settings row (of the settings window's kit): an optional symbol in a frame 20 points wide,
// then a column of the title (with the info button 4 points after it when `info` is given) and
// the subtitle as wrapping help text.
class SettingLabel : public QWidget {
    Q_OBJECT
public:
    SettingLabel(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                 const std::optional<QString>& info = std::nullopt,
                 const std::optional<QString>& systemImage = std::nullopt, QWidget* parent = nullptr);

    DesignLabel* titleLabel() const { return title_; }
    SettingsHelpText* subtitleLabel() const { return subtitle_; }
    SettingInfoButton* infoButton() const { return info_; }
    SymbolView* symbol() const { return symbol_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    DesignLabel* title_ = nullptr;
    SettingsHelpText* subtitle_ = nullptr;
    SettingInfoButton* info_ = nullptr;
    SymbolView* symbol_ = nullptr;
};

} // namespace velmora
