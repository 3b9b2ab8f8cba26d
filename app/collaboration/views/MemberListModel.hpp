#pragma once

#include "app/collaboration/MemberManagementModel.hpp"

#include <QAbstractListModel>

#include <variant>
#include <vector>

namespace velmora {

// The member sheet's list as rows: the heading "Members" and one row per listed member, then
// the heading "Pending Invitations" and one row per listed invitation; a heading only when its
// section has rows. Each row carries the face the sheet's model worked out.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { heading, member, invitation };
    enum Role {
        kindRole = Qt::UserRole + 1,
        // The member's or the invitation's index in the model's filtered lists.
        sourceIndexRole,
        roleTextRole,
        roleColorRole,
        activityTextRole,
        avatarTextRole,
        showsCrownRole,
        showsMenuRole,
        showsCancelRole,
        expiryColorRole,
    };

    explicit MemberListModel(QObject* parent = nullptr);

    void setContent(const MemberManagementModel::ListContent& content);

    Kind kind(int row) const;
    int sourceIndex(int row) const;
    const MemberRowFace* memberFace(int row) const;
    const InvitationRowFace* invitationFace(int row) const;
    // The row of the member or invitation with this id; -1 when it is not listed.
    int rowOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Heading {
        QString title;
    };
    struct Row {
        std::variant<Heading, MemberRowFace, InvitationRowFace> face;
        int sourceIndex = -1;
    };
    std::vector<Row> rows_;
};

} // namespace velmora
