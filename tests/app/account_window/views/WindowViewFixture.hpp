#pragma once

// The real account window over the real view model, on the manual main executor, against the
// test account service. The Emergency Kit view and the Secret Key help are stand-ins that record
// what the window handed them.

#include "tests/app/account_window/WindowFixture.hpp"

#include "app/account/views/AccountOnboardingView.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace velmora::testing {

class AccountWindowViewTest : public AccountWindowOverService {
protected:
    static void SetUpTestSuite() {
        // The pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) ensureDesktopTestApplication();
        ensureTestApplication();
    }
    void TearDown() override {
        // What the window started holds its model, and what its steps start as they close holds
        // the view model, until it ends; a task that ends late (a cancelled sign-in still
        // finishing on the facade) comes back to the main executor. Every one has ended before
        // the executor, and what the tasks refer to, go with the fixture.
        std::weak_ptr<AccountOnboardingModel> window;
        if (view) window = view->model().weak_from_this();
        view.reset();
        const std::weak_ptr<AccountViewModel> viewModel = std::exchange(model, nullptr);
        EXPECT_TRUE(settle([&] { return window.expired() && viewModel.expired(); }))
            << "a task the window started was still running when the test ended";
        AccountWindowOverService::TearDown();
    }

    struct KitShown {
        std::string hex;
        std::string email;
        std::optional<std::string> secretKey;
        bool hasMasterPassword = false;
        std::function<void()> onSaved;
    };

    // The window as the settings pane makes it; `withCancel` gives it an onCancel.
    AccountOnboardingView& open(bool withCancel = true, bool withHooks = true) {
        AccountOnboardingView::MakeRecoveryKitView kitView;
        AccountOnboardingView::ShowSecretKeyHelp help;
        if (withHooks) {
            kitView = [this](const std::string& hex, const std::string& email, const std::optional<std::string>& key,
                             bool hasMasterPassword, std::function<void()> onSaved) -> QWidget* {
                kit = KitShown{hex, email, key, hasMasterPassword, std::move(onSaved)};
                auto* stand = new QLabel(QStringLiteral("Emergency Kit"));
                stand->setObjectName("test.kit-view");
                return stand;
            };
            help = [this](QWidget*, std::function<void()> onDismiss) { helpDismiss = std::move(onDismiss); };
        }
        std::function<void()> cancel;
        if (withCancel) cancel = [this] { ++cancels; };
        view = std::make_unique<AccountOnboardingView>(
            model, main, cancel, [this](const std::string& url) { opened.push_back(url); }, kitView, help);
        view->chooseEmergencyKitFile = [this](QWidget*) { return chosenFile; };
        view->show();
        settle();
        return *view;
    }

    // Runs the model's work and the window's events until `done` holds.
    bool settle(const std::function<bool()>& done = [] { return true; }) {
        for (int i = 0; i < 4000; ++i) {
            main.runUntilIdle();
            QApplication::processEvents();
            main.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    template <typename T>
    T* form() const {
        return qobject_cast<T*>(view->currentForm());
    }
    // Waits for the window to show form T.
    template <typename T>
    T* waitFor() {
        settle([this] { return form<T>() != nullptr; });
        return form<T>();
    }
    // Types `text` into `field` key by key, as the keyboard does, and lets the window follow.
    void type(QLineEdit* field, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &up);
        }
        settle();
    }
    // Selects everything in `field` and deletes it, as the user does.
    void erase(QLineEdit* field) {
        field->selectAll();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &down);
        settle();
    }
    static void pressReturn(QLineEdit* field) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &down);
    }

    std::unique_ptr<AccountOnboardingView> view;
    std::optional<KitShown> kit;
    std::function<void()> helpDismiss;
    std::optional<std::filesystem::path> chosenFile;
    std::vector<std::string> opened;
    int cancels = 0;
};

} // namespace velmora::testing
