#pragma once

#include "app/settings/SettingsNumericField.hpp"

#include <QLineEdit>

#include <cstdint>
#include <functional>

namespace velmora {

// The settings form's numeric fields: a single-line field in the kit's rounded style, exactly
// `width` points wide, its text at the trailing edge. Typing edits a draft; the setting is written
// on Return, when focus leaves, when the field is hidden or goes away, and only when the resolved
// value differs (SettingsCommittedField). Callers name the field (objectName, accessible name).
class SettingsIntField : public QLineEdit {
    Q_OBJECT
public:
    SettingsIntField(std::function<std::int64_t()> read, std::function<void(std::int64_t)> write, IntFieldRange range,
                     double width, QWidget* parent = nullptr);
    ~SettingsIntField() override;

    // The bound setting changed elsewhere (a reset, another window).
    void boundValueChanged();
    const SettingsIntCommittedField& state() const { return state_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showDraft();

    SettingsIntCommittedField state_;
};

// The decimal field, 60 points wide, in the widget's locale (its decimal separator).
class SettingsDoubleField : public QLineEdit {
    Q_OBJECT
public:
    SettingsDoubleField(std::function<double()> read, std::function<void(double)> write, DoubleFieldRange range,
                        QWidget* parent = nullptr);
    ~SettingsDoubleField() override;

    void boundValueChanged();
    const SettingsDoubleCommittedField& state() const { return state_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showDraft();

    SettingsDoubleCommittedField state_;
};

} // namespace velmora
