#pragma once

#include "app/account/AccountSubmitBarRules.hpp"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class DesignLabel;
class Executor;
class VLSpinner;

// The controls every account form and key sheet is built from, so that they all look and behave
// alike. They hold no account state: callers set what they show and answer their signals.

// The vault mark at 64 points, resting sealed and still, over the form's heading in title 3
// semibold.
class OnboardingHeaderIcon : public QWidget {
    Q_OBJECT
public:
    OnboardingHeaderIcon(Executor& main, const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // For a form whose heading follows its step.
    void setTitle(const QString& title);

private:
    DesignLabel* title_;
};

// Lays `form` out as every account form is: a centred column, 16 points apart, inset by 24.
QVBoxLayout* accountFormStack(QWidget* form);

// The explanation under a form's heading: callout in the secondary text colour, centred, wrapping.
DesignLabel* accountExplanation(const QString& text, QWidget* parent = nullptr);
// A footnote of a form: footnote in the secondary text colour, centred, wrapping.
DesignLabel* accountFootnote(const QString& text, QWidget* parent = nullptr);

// The model's error message beside a warning symbol, both in the critical colour, in the callout
// font; hidden while there is none, keeping the room of the last message it showed.
class AccountErrorLine : public QWidget {
    Q_OBJECT
public:
    explicit AccountErrorLine(QWidget* parent = nullptr);

    void setMessage(const std::optional<std::string>& message);
    QString text() const;

private:
    DesignLabel* text_;
};

// The read-only "Email" row that reminds the user which address a step is about: the address on
// one line, shortened in the middle when it does not fit, whole in its tooltip.
class AccountEmailRow : public QWidget {
    Q_OBJECT
public:
    explicit AccountEmailRow(QWidget* parent = nullptr);

    void setAddress(const QString& address);
    QString address() const { return address_; }
    // What the row shows now (shortened or not).
    QString shownText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString address_;
    DesignLabel* value_;
};

// The row of Cancel and the primary button at the bottom of a form. Both buttons share the row;
// a lone primary button fills it. The primary label carries a small spinner while asked. No
// keyboard shortcut is attached: forms submit on Return through their fields.
class AccountSubmitBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString title;
        bool disabled = false;
        bool spinner = false;
        AccountSubmitBarRules::CancelSlot cancel = AccountSubmitBarRules::CancelSlot::none;
        bool cancelDisabled = false;
    };

    explicit AccountSubmitBar(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isSpinning() const;

signals:
    void primaryPressed();
    // The window's own Cancel.
    void cancelPressed();
    // The Cancel that stops a running request.
    void inFlightCancelPressed();

private:
    State state_;
    QPushButton* cancel_;
    QPushButton* primary_;
    VLSpinner* spinner_;
};

// The last row of the 400-point key sheets: "Cancel" and the primary button, which is the
// sheet's default (Return).
class AccountSheetButtons : public QWidget {
    Q_OBJECT
public:
    explicit AccountSheetButtons(const QString& primaryTitle, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* primaryButton() const { return primary_; }
    void setBusy(bool busy);

private:
    QPushButton* cancel_;
    QPushButton* primary_;
    VLSpinner* spinner_;
};

// Sizes a key sheet shown as a window to its content at its fixed width: as tall as its wrapped
// texts need, no taller (a wrapped label's own minimum would ask for more), so the gaps stay as
// laid out. Call it after every change of what the sheet shows; a sheet inside another view is
// left to that view's layout.
void fitAccountSheetHeight(QWidget* sheet);

// Lays a key sheet out: `accountSheetWidth` wide, a column inset by 24 and 16 points apart.
QVBoxLayout* accountSheetStack(QWidget* sheet);

// The heading of a key sheet: its title in title 3 semibold, then the lines the sheet adds
// (explanations, notes), 4 points apart.
class AccountSheetHeader : public QWidget {
    Q_OBJECT
public:
    explicit AccountSheetHeader(const QString& title, QWidget* parent = nullptr);

    DesignLabel* titleLabel() const { return title_; }
    void addLine(QWidget* line);

private:
    DesignLabel* title_;
};

// The width of the key sheets.
inline constexpr int accountSheetWidth = 400;
// The width of the account window.
inline constexpr int accountWindowWidth = 400;

} // namespace velmora
