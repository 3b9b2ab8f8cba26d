#pragma once

// The browser widget over a live collaboration manager and invitation manager, on the fixture's
// manual executors; every wait below runs those executors and the application's events together.

#include "app/collaboration/views/PinboardSidebarDelegate.hpp"
#include "app/collaboration/views/PinboardSidebarListModel.hpp"
#include "app/collaboration/views/SharedPinboardView.hpp"
#include "tests/app/collaboration_browser/BrowserFixture.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_browser_views {

class BrowserViewTest : public collaboration_browser::BrowserFixture {
protected:
    static void SetUpTestSuite() {
        // Pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) ensureDesktopTestApplication();
        ensureTestApplication();
    }

    std::unique_ptr<SharedPinboardView> makeView(std::optional<Uuid> initial = std::nullopt,
                                                 SharedPinboardViewHooks hooks = {},
                                                 std::shared_ptr<CollaborationManager> over = nullptr) {
        SharedPinboardModel::Sources sources;
        sources.main = &main;
        sources.collaborationManager = over ? over : manager;
        sources.invitationManager = invitations.get();
        sources.clock = &clock;
        sources.locale = "en";
        sources.timeZone = "UTC";
        auto view = std::make_unique<SharedPinboardView>(std::move(sources), initial, std::move(hooks));
        view->resize(900, 600);
        return view;
    }

    // Shows the view and lets its appearance task and the redraws run.
    void open(SharedPinboardView& view) {
        view.show();
        settle();
    }

    void settle() {
        for (int i = 0; i < 8; ++i) {
            QApplication::processEvents();
            drain();
        }
        QApplication::processEvents();
    }

    // What the list shows, one text per row: "# title" for a header, the name for a pinboard, and
    // "@ role line" for an invitation.
    static std::vector<std::string> rows(const SharedPinboardView& view) {
        std::vector<std::string> result;
        auto* model = view.listModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i);
            const auto kind = static_cast<PinboardSidebarListModel::RowKind>(
                index.data(PinboardSidebarListModel::rowKindRole).toInt());
            const std::string text = index.data(Qt::DisplayRole).toString().toStdString();
            switch (kind) {
            case PinboardSidebarListModel::RowKind::header:
                result.push_back("# " + text);
                break;
            case PinboardSidebarListModel::RowKind::pinboard:
                result.push_back(text);
                break;
            case PinboardSidebarListModel::RowKind::invitation:
                result.push_back("@ " + index.data(PinboardSidebarListModel::roleTextRole).toString().toStdString());
                break;
            }
        }
        return result;
    }

    static int rowNamed(const SharedPinboardView& view, const std::string& text) {
        const auto all = rows(view);
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == text) return static_cast<int>(i);
        }
        return -1;
    }

    // A click of the left button at `at` in the list's viewport.
    static void click(SharedPinboardView& view, const QPoint& at) {
        QWidget* viewport = view.list()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }
    static void clickRow(SharedPinboardView& view, int row) {
        click(view, view.list()->visualRect(view.listModel()->index(row)).center());
    }
    // Where the invitation row draws its "Accept" (true) or "Decline" button.
    static QPoint answerButton(SharedPinboardView& view, int row, bool accept) {
        QStyleOptionViewItem option;
        option.initFrom(view.list()->viewport());
        const QModelIndex index = view.listModel()->index(row);
        option.rect = view.list()->visualRect(index);
        const auto buttons = view.listDelegate()->answerButtons(option, index);
        return (accept ? buttons.accept : buttons.decline).center();
    }

    // Types as the keyboard does, one character at a time.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }

    std::unique_ptr<InvitationManager> invitations = makeInvitations(false);
};

} // namespace velmora::testing::collaboration_browser_views
