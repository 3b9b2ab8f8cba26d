#pragma once

#include "app/collaboration/InvitationRowModel.hpp"
#include "app/collaboration/PinboardRowContent.hpp"
#include "app/collaboration/PinboardSidebarSection.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/foundation/Uuid.hpp"

#include <QAbstractListModel>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class InvitationManager;

// The browser's sidebar as one list: each section's header row followed by its rows, the
// pinboard rows carrying their whole record and the invitation rows their own row model, which
// answers the invitation and keeps its busy state across rebuilds of the list.
//
// Main thread only. The invitation manager outlives the list.
class PinboardSidebarListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { header, pinboard, invitation };
    enum Role {
        rowKindRole = Qt::UserRole + 1,
        // The pinboard's or the invitation's id as text.
        idRole,
        // The section's kind (PinboardSidebarSection::Kind) the row belongs to.
        sectionRole,
        // Pinboard rows: the counters, the time of the last activity and the badge's name.
        memberCountRole,
        itemCountRole,
        lastActivityRole,
        badgeRole,
        sharedSymbolRole,
        // Invitation rows: the role line, the expiry text, the answer area and the message.
        roleTextRole,
        expiryTextRole,
        answerAreaRole,
        messageRole,
    };

    struct Row {
        RowKind kind = RowKind::header;
        PinboardSidebarSection::Kind section = PinboardSidebarSection::Kind::myPinboards;
        // The header's title.
        std::string title;
        std::optional<PinboardRowContent> pinboard;
        std::shared_ptr<InvitationRowModel> invitation;
    };

    PinboardSidebarListModel(InvitationManager& invitationManager, QObject* parent = nullptr);
    ~PinboardSidebarListModel() override;

    // Rebuilds the rows; rows that stay where they were are only redrawn.
    void setSections(const std::vector<PinboardSidebarSection>& sections, Date now);
    // The moment the relative times and the invitations' expiry are shown against.
    void setNow(Date now);
    Date now() const { return now_; }

    const std::vector<Row>& rows() const { return rows_; }
    const Row* rowAt(int row) const;
    // The first pinboard row whose record equals `pinboard`; -1 when none.
    int rowOf(const SharedPinboard& pinboard) const;
    // The row of the invitation with `id`; -1 when none.
    int rowOfInvitation(const Uuid& id) const;

    // Called on the next turn of the event loop after an invitation row's model changed (its
    // busy state or its failure), with that row model.
    std::function<void(const std::shared_ptr<InvitationRowModel>&)> onInvitationRowChanged;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<InvitationRowModel> rowModelFor(const PinboardInvitation& invitation);
    void invitationRowChanged(const Uuid& id);

    InvitationManager& invitationManager_;
    std::vector<Row> rows_;
    Date now_;
    struct Held {
        std::shared_ptr<InvitationRowModel> model;
        ObservationToken token;
    };
    std::map<Uuid, Held> invitationRows_;
};

} // namespace velmora
