#pragma once

#include "app/collaboration/InvitationCardContent.hpp"

#include <QListView>

#include <functional>
#include <vector>

namespace velmora {

class Clock;

// The received invitations still open, one card each: the sender, the role
// offered and when it expires, with a chevron at the trailing edge. A click
// on a card (or Return on the current one) hands its invitation's id to
// `onTap`. At most 200 points high; more cards scroll.
class InvitationCardView : public QListView {
    Q_OBJECT
public:
    // Data roles of the rows beside the display role (the "Invitation from" line).
    enum Role { roleTextRole = Qt::UserRole + 1, expiresTextRole, invitationIdRole };

    InvitationCardView(const Clock& clock, std::function<void(const Uuid&)> onTap, QWidget* parent = nullptr);

    void setCards(std::vector<InvitationCardContent> cards);
    const std::vector<InvitationCardContent>& cards() const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tap(const QModelIndex& index);

    std::function<void(const Uuid&)> onTap_;
    class Rows;
    Rows* rows_;
};

} // namespace velmora
