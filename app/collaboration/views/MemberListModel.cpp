/*
 * Flattens the members and invitations into one vector of rows with headings between, and answers
 * the view's questions from that vector. setContent replaces all rows inside a model reset, so a
 * row number or face pointer is good only until the next call. To follow an entry across a reset,
 * keep its id and ask rowOf for the new row.
 */
#include "app/collaboration/views/MemberListModel.hpp"

#include "app/collaboration/views/MemberSheetStyle.hpp"

namespace velmora {

MemberListModel::MemberListModel(QObject* parent) : QAbstractListModel(parent) {}

// Two members and one invitation give five rows: heading, members with source indexes 0 and 1,
// heading, invitation with source index 0. Headings carry -1, and empty content gives no rows.
void MemberListModel::setContent(const MemberManagementModel::ListContent& content) {
    // A reset makes attached views drop their current index and selection, so a caller that wants
    // to keep them must restore them afterwards.
    beginResetModel();
    rows_.clear();
    if (!content.members.empty()) rows_.push_back({Heading{QStringLiteral("Members")}, -1});
    for (std::size_t i = 0; i < content.members.size(); ++i) rows_.push_back({content.members[i], static_cast<int>(i)});
    if (!content.invitations.empty()) rows_.push_back({Heading{QStringLiteral("Pending Invitations")}, -1});
    for (std::size_t i = 0; i < content.invitations.size(); ++i) {
        rows_.push_back({content.invitations[i], static_cast<int>(i)});
    }
    endResetModel();
}

// Throws std::out_of_range for a row outside the list, as sourceIndex does, whereas the two face
// lookups return null.
MemberListModel::Kind MemberListModel::kind(int row) const {
    const auto& face = rows_.at(static_cast<std::size_t>(row)).face;
    if (std::holds_alternative<MemberRowFace>(face)) return Kind::member;
    if (std::holds_alternative<InvitationRowFace>(face)) return Kind::invitation;
    return Kind::heading;
}

int MemberListModel::sourceIndex(int row) const { return rows_.at(static_cast<std::size_t>(row)).sourceIndex; }

// Null for a heading, an invitation or a row out of range, so callers can pass any row and test
// the result. The pointer leads into rows_ and must not be kept over setContent.
const MemberRowFace* MemberListModel::memberFace(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return std::get_if<MemberRowFace>(&rows_[static_cast<std::size_t>(row)].face);
}

const InvitationRowFace* MemberListModel::invitationFace(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return std::get_if<InvitationRowFace>(&rows_[static_cast<std::size_t>(row)].face);
}

// Searches from the top, so members are tried before invitations. Headings have no id and never
// match.
int MemberListModel::rowOf(const Uuid& id) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (const auto* member = memberFace(row); member && member->id == id) return row;
        if (const auto* invitation = invitationFace(row); invitation && invitation->id == id) return row;
    }
    return -1;
}

int MemberListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent has to report zero rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MemberListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // These two roles are answered before the split by kind because headings have them too.
    if (role == kindRole) return static_cast<int>(kind(index.row()));
    if (role == sourceIndexRole) return row.sourceIndex;
    if (const auto* heading = std::get_if<Heading>(&row.face)) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return heading->title;
        return {};
    }
    if (const auto* member = std::get_if<MemberRowFace>(&row.face)) {
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(member->displayName);
        case Qt::AccessibleTextRole:
            // Name, role and activity are joined into one phrase, so a screen reader gets the
            // whole row.
            return QString::fromStdString(member->displayName) + QStringLiteral(", ") +
                   MemberSheetStyle::text(member->roleText) + QStringLiteral(", ") +
                   QString::fromStdString(member->activityText);
        case roleTextRole:
            return MemberSheetStyle::text(member->roleText);
        case roleColorRole:
            return MemberSheetStyle::text(member->roleColor);
        case activityTextRole:
            return QString::fromStdString(member->activityText);
        case avatarTextRole:
            return QString::fromStdString(member->avatarText);
        case showsCrownRole:
            return member->showsCrown;
        case showsMenuRole:
            return member->showsMenu;
        default:
            return {};
        }
    }
    // Headings and members have returned above, so only an invitation can be left and get cannot
    // throw.
    const auto& invitation = std::get<InvitationRowFace>(row.face);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(invitation.email);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(invitation.email) + QStringLiteral(", ") +
               MemberSheetStyle::text(invitation.roleText) + QStringLiteral(", ") +
               QString::fromStdString(invitation.expiryText);
    case roleTextRole:
        return MemberSheetStyle::text(invitation.roleText);
    case roleColorRole:
        // Invitations answer the shared roles with their own values: the badge colour here and the
        // expiry text as activity text below.
        return MemberSheetStyle::text(invitation.badgeColor);
    case activityTextRole:
        return QString::fromStdString(invitation.expiryText);
    case expiryColorRole:
        return MemberSheetStyle::text(invitation.expiryColor);
    case showsCancelRole:
        return invitation.showsCancel;
    default:
        return {};
    }
}

// A heading stays enabled, so it is not marked as disabled, but it cannot be selected.
Qt::ItemFlags MemberListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (kind(index.row()) == Kind::heading) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace velmora
