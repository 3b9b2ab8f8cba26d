#pragma once

#include "app/collaboration/SharedPinboard.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velmora {

class Clock;
class CollaborationManager;
class DesignLabel;
class Executor;
class InvitationManager;
class InviteMemberSheet;
class MemberBadge;
class MemberDetailSheet;
class MemberListModel;
class MemberManagementModel;
class MemberRowDelegate;
class MemberStatView;

// "Members": one shared pinboard's header (its tile, name, listed-member count, the viewer's
// access badge and the Total / Active / Pending tiles), the search, and the list of active
// members and pending invitations. A member row opens the member's details; its menu offers
// "Change Role" and "Remove" (after a confirmation) to those who may manage members, as the
// invitation rows offer "Cancel". The invite and detail sheets open over it.
class MemberManagementSheet : public QDialog {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr; // required
        CollaborationManager* collaborationManager = nullptr;
        InvitationManager* invitationManager = nullptr;
        const Clock* clock = nullptr; // required
    };

    // Throws std::invalid_argument without a main executor or a clock.
    MemberManagementSheet(Sources sources, SharedPinboard pinboard, QWidget* parent = nullptr);
    ~MemberManagementSheet() override;

    const MemberManagementModel& model() const { return *model_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* inviteButton() const { return invite_; }
    QToolButton* refreshButton() const { return refresh_; }
    QPushButton* doneButton() const { return done_; }
    QListView* list() const { return list_; }
    MemberListModel* listModel() const { return rows_; }
    DesignLabel* nameLabel() const { return name_; }
    DesignLabel* memberCountLabel() const { return count_; }
    MemberBadge* accessBadge() const { return badge_; }
    MemberStatView* statTile(int index) const { return tiles_[index]; }
    QWidget* emptyState() const { return empty_; }
    DesignLabel* emptyTitle() const { return emptyTitle_; }
    QPushButton* emptyInviteButton() const { return emptyInvite_; }
    // What is up over the sheet now, if anything.
    QMenu* rowMenu() const { return menu_; }
    QMessageBox* confirmation() const { return confirmation_; }
    QMessageBox* errorAlert() const { return error_; }
    InviteMemberSheet* inviteSheet() const { return inviteSheet_; }
    MemberDetailSheet* detailSheet() const { return detailSheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void openInvite();
    void openDetails(int row);
    void openMenu(int row, QPoint globalPosition);
    void askRemoval(int row);
    void cancelInvitation(int row);
    void start(Task<void> task);

    Sources sources_;
    std::shared_ptr<MemberManagementModel> model_;
    ObservationToken changes_;
    bool refreshQueued_ = false;
    bool confirmationAnswered_ = false;
    QPushButton* done_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* invite_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* searchSymbol_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* tile_ = nullptr;
    DesignLabel* name_ = nullptr;
    DesignLabel* count_ = nullptr;
    MemberBadge* badge_ = nullptr;
    MemberStatView* tiles_[3] = {};
    QStackedWidget* body_ = nullptr;
    QListView* list_ = nullptr;
    MemberListModel* rows_ = nullptr;
    MemberRowDelegate* delegate_ = nullptr;
    QWidget* empty_ = nullptr;
    DesignLabel* emptyTitle_ = nullptr;
    QPushButton* emptyInvite_ = nullptr;
    QPointer<QMenu> menu_;
    QPointer<QMessageBox> confirmation_;
    QPointer<QMessageBox> error_;
    QPointer<InviteMemberSheet> inviteSheet_;
    QPointer<MemberDetailSheet> detailSheet_;
};

// Opens the member sheet of the pinboard with this id, as the collaboration manager holds it.
// Without a manager, or when it holds no such pinboard, an "Error" alert says "Pinboard not
// found" over `parent` and nothing else opens (answer: none).
MemberManagementSheet* openMemberManagementSheet(QWidget* parent, MemberManagementSheet::Sources sources,
                                                 const std::string& pinboardID);
// Opens the invite sheet of that pinboard on its own, with the same refusal.
InviteMemberSheet* openInviteMemberSheet(QWidget* parent, Executor& main, CollaborationManager* manager,
                                         const std::string& pinboardID);

} // namespace velmora
