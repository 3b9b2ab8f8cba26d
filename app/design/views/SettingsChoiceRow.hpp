#pragma once

#include "app/design/SettingsChoiceRowModel.hpp"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace velmora {

class DesignLabel;
class SettingInfoButton;
class SettingsHelpText;
class SymbolView;

// One option of a single-choice list: a radio mark, the title with an optional info
// button, and a secondary line (the subtitle, or the reason while disabled). The whole row is one
// plain button; a click on an unselected, enabled row records a settings change and calls the
// action. Which option is selected belongs to the pane, which sets it.
class SettingsChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    // The keyboard's focus ring is drawn along the row's edge; the content keeps this far inside
    // it, so that the ring runs clear of the mark and the text.
    static constexpr int focusRingInset = 4;

    SettingsChoiceRow(const QString& title, const std::optional<QString>& subtitle,
                      const std::optional<QString>& disabledReason, const std::optional<QString>& info,
                      bool isSelected, bool isEnabled, std::function<void()> action, QWidget* parent = nullptr);

    const SettingsChoiceRowModel& model() const { return model_; }
    void setSelected(bool selected);
    void setRowEnabled(bool enabled);

    SymbolView* mark() const { return mark_; }
    DesignLabel* titleLabel() const { return title_; }
    SettingsHelpText* secondaryLabel() const { return secondary_; }
    SettingInfoButton* infoButton() const { return info_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void refresh();

    SettingsChoiceRowModel model_;
    std::function<void()> action_;
    SymbolView* mark_;
    DesignLabel* title_;
    SettingInfoButton* info_ = nullptr;
    SettingsHelpText* secondary_;
};

} // namespace velmora
