#pragma once

#include "app/account/AccountOnboardingModel.hpp"
#include "app/account/AccountSubmitBarRules.hpp"
#include "app/account/AccountViewModel.hpp"
#include "app/design/VLFont.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>
#include <memory>
#include <string>

class QLineEdit;
class QVBoxLayout;

namespace velmora {

class BrandLinkButton;
class Executor;
class SettingsCard;

// What every form of the account window is handed by the window: the window's state, the
// executor it lives on, and the window's outward hooks.
struct AccountWindowContext {
    std::shared_ptr<AccountOnboardingModel> window;
    Executor* main = nullptr;
    std::function<void()> onCancel;                                 // none: no ordinary Cancel
    std::function<void(const std::string& url)> openExternalURL;    // terms and privacy pages
    // Opens the file chooser and hands the chosen kit to `target`.
    std::function<void(AccountOnboardingModel::KitTarget target)> chooseKitFile;
    // Reads a dropped kit file away from the main thread and hands it to `target`.
    std::function<void(AccountOnboardingModel::KitTarget target, const QString& path)> readDroppedKitFile;
    // Hands bytes dropped as data (no file behind them) to `target`.
    std::function<void(AccountOnboardingModel::KitTarget target, const QByteArray& data)> takeDroppedKitData;
    // Presents the Secret Key help; none: the window says it is not available.
    std::function<void()> showSecretKeyHelp;
    // The address the account service's e-mails come from, quoted by the recovery code step.
    std::string mailSender = "no-reply@velmora.app";

    AccountViewModel& viewModel() const { return window->viewModel(); }
    // The sign-in and unlock forms' model.
    AccountSignInModel& signIn() const { return window->viewModel().signIn(); }
    // The setup form's model.
    AccountSignupModel& signup() const { return window->viewModel().signup(); }
    // The window's Cancel when it has one, else none; a running request's Cancel comes first.
    AccountSubmitBarRules::CancelSlot cancelSlot(bool inFlightCancel = false) const {
        return AccountSubmitBarRules::cancelSlot(inFlightCancel, static_cast<bool>(onCancel));
    }
    // Starts a view-model task on the main executor.
    void start(Task<void> task) const;
};

// One form of the account window. The window calls refresh() after every change of the view
// model or of its own state; a form reads everything it shows there.
class AccountWindowForm : public QWidget {
    Q_OBJECT
public:
    AccountWindowForm(AccountWindowContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {}
    virtual void refresh() = 0;
    // Room kept free under the form when it is first shown, for the lines that appear as the
    // user types or a step fails (an error line, a strength meter, hints), so that the window
    // keeps its size when they do. By default, an error line of two lines; a longer line grows
    // the window once.
    virtual int heightReserve() const;

protected:
    AccountViewModel& viewModel() const { return context_.viewModel(); }
    AccountSignInModel& signIn() const { return context_.signIn(); }
    AccountSignupModel& signup() const { return context_.signup(); }
    AccountOnboardingModel& window() const { return *context_.window; }
    const AccountWindowContext& context() const { return context_; }

private:
    AccountWindowContext context_;
};

// The height of `lines` lines of text in `style`, as the account forms draw it.
int accountTextLinesHeight(TextStyle style, int lines);

// Shows `value` in `field` unless it already does (so the caret stays where the user is typing).
void showText(QLineEdit& field, const std::string& value);
// A rounded one-line field with `placeholder` as its placeholder and accessible name.
QLineEdit* accountTextField(const QString& placeholder, QWidget* parent, bool monospaced = false);
// A link button of the account forms in `font` (callout unless told).
BrandLinkButton* accountLinkButton(const QString& title, QWidget* parent, bool footnote = false);
// A row holding `links` side by side, centred and 16 points apart (the row becomes their parent).
QWidget* accountLinkRow(const std::vector<QWidget*>& links, QWidget* parent);
// A column for a card's fields, `spacing` points apart, added to `card` as its one row.
QVBoxLayout* accountCardColumn(SettingsCard* card, int spacing);
// Accepts drops of an Emergency Kit (a PDF, or a file) on `target` and hands them on.
void acceptEmergencyKitDrops(QWidget& target, const AccountWindowContext& context,
                             AccountOnboardingModel::KitTarget kit);

} // namespace velmora
