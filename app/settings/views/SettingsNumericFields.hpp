#pragma once

#include "app/settings/SettingsNumericField.hpp"

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

// The settings form's numeric fields: a single-line field in the kit's rounded style, exactly
// `width` points wide, its text at the trailing edge. Typing edits a draft; the setting is written
// on Return, when focus leaves, when the field is hidden or goes away, and only when the resolved
// value differs (SettingsCommittedField). Callers name the field (objectName, accessible name).
// What both fields share: the look, and the events that drive a committed field's draft. The
// field's state lives in the subclass; the base reaches it through `field()`.
class SettingsCommittedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    // The bound setting changed elsewhere (a reset, another window).
    void boundValueChanged();

protected:
    // The committed field's operations, whatever its value type.
    class Field {
    public:
        virtual ~Field() = default;
        virtual const std::string& draftText() const = 0;
        virtual void edit(const std::string& text) = 0;
        virtual void submit() = 0;
        virtual void focusChanged(bool focused) = 0;
        virtual void boundValueChanged() = 0;
        virtual void appeared() = 0;
        virtual void disappeared() = 0;
        virtual void setEnabled(bool enabled) = 0;
        virtual void commitIfNeeded() = 0;
    };
    template <typename State>
    class FieldOf final : public Field {
    public:
        explicit FieldOf(State& state) : state_(state) {}
        const std::string& draftText() const override { return state_.draftText(); }
        void edit(const std::string& text) override { state_.edit(text); }
        void submit() override { state_.submit(); }
        void focusChanged(bool focused) override { state_.focusChanged(focused); }
        void boundValueChanged() override { state_.boundValueChanged(); }
        void appeared() override { state_.appeared(); }
        void disappeared() override { state_.disappeared(); }
        void setEnabled(bool enabled) override { state_.setEnabled(enabled); }
        void commitIfNeeded() override { state_.commitIfNeeded(); }

    private:
        State& state_;
    };

    explicit SettingsCommittedLineEdit(QWidget* parent) : QLineEdit(parent) {}
    // Called by the subclass once its state exists: the look, the first text and the wiring.
    void setUp(Field& field, double width);
    void showDraft();

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Before the field appears and when its locale changes (the decimal field's separator).
    virtual void contextMayHaveChanged() {}

private:
    Field* field_ = nullptr;
};

class SettingsIntField final : public SettingsCommittedLineEdit {
    Q_OBJECT
public:
    SettingsIntField(std::function<std::int64_t()> read, std::function<void(std::int64_t)> write, IntFieldRange range,
                     double width, QWidget* parent = nullptr);
    ~SettingsIntField() override;

    const SettingsIntCommittedField& state() const { return state_; }

private:
    SettingsIntCommittedField state_;
    FieldOf<SettingsIntCommittedField> field_{state_};
};

// The decimal field, 60 points wide, in the widget's locale (its decimal separator).
class SettingsDoubleField final : public SettingsCommittedLineEdit {
    Q_OBJECT
public:
    SettingsDoubleField(std::function<double()> read, std::function<void(double)> write, DoubleFieldRange range,
                        QWidget* parent = nullptr);
    ~SettingsDoubleField() override;

    const SettingsDoubleCommittedField& state() const { return state_; }

protected:
    void contextMayHaveChanged() override;

private:
    SettingsDoubleCommittedField state_;
    FieldOf<SettingsDoubleCommittedField> field_{state_};
};

} // namespace velmora
