/*
 * Flattens the sidebar's sections into one list, each header followed by its pinboards and then
 * its invitations. Every invitation row shares an InvitationRowModel that is kept by invitation id
 * across rebuilds, so a running answer survives a refresh. A change in such a model comes back on
 * a later turn of the event loop, updates the row and is passed on through onInvitationRowChanged.
 * Relative times are worked out on reading from the stored time, which setSections and setNow
 * replace.
 */
#include "app/collaboration/views/PinboardSidebarListModel.hpp"

#include "app/collaboration/InvitationManager.hpp"

#include <QMetaObject>
#include <QPointer>

#include <set>
#include <utility>

namespace velmora {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// What identifies a row across rebuilds.
std::string keyOf(const PinboardSidebarListModel::Row& row) {
    using Kind = PinboardSidebarListModel::RowKind;
    // The leading letter keeps the kinds apart. A pinboard's key includes its section, so the same
    // pinboard listed under two sections has two keys. Titles and names are left out: a renamed
    // pinboard is still the same row.
    switch (row.kind) {
    case Kind::header:
        return "h" + std::to_string(static_cast<int>(row.section));
    case Kind::pinboard:
        return "p" + std::to_string(static_cast<int>(row.section)) + row.pinboard->pinboard.id.uuidString();
    case Kind::invitation:
        return "i" + row.invitation->invitation().id.uuidString();
    }
    return {};
}

} // namespace

PinboardSidebarListModel::PinboardSidebarListModel(InvitationManager& invitationManager, QObject* parent)
    : QAbstractListModel(parent), invitationManager_(invitationManager) {}

PinboardSidebarListModel::~PinboardSidebarListModel() = default;

// Returns the model held for this invitation, or makes, observes and stores a new one. While a
// call runs the held model stays even if the record differs, and a later setSections swaps it once
// the call is over.
std::shared_ptr<InvitationRowModel> PinboardSidebarListModel::rowModelFor(const PinboardInvitation& invitation) {
    auto found = invitationRows_.find(invitation.id);
    // A busy row keeps its model (its call is still running); a changed record gets a new one.
    if (found != invitationRows_.end() &&
        (found->second.model->isProcessing() || found->second.model->invitation() == invitation)) {
        return found->second.model;
    }
    Held held;
    held.model = std::make_shared<InvitationRowModel>(invitation, invitationManager_);
    const Uuid id = invitation.id;
    QPointer<PinboardSidebarListModel> self(this);
    // The callback captures the id and not the row model, so the queued call looks up whatever row
    // and model the invitation has by then. The guarded pointer is tested in both steps, because
    // the list can be destroyed before either of them runs.
    held.token = held.model->observeChanges([self, id] {
        // Told before the change: read the row on the next turn.
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id] {
                if (self) self->invitationRowChanged(id);
            },
            Qt::QueuedConnection);
    });
    // Copied before the move below, which leaves held.model empty.
    auto model = held.model;
    invitationRows_[invitation.id] = std::move(held);
    return model;
}

// An invitation can be held without having a row, when it was dropped from the sections during its
// call. The view then gets no signal, but the callback still hears of the change.
void PinboardSidebarListModel::invitationRowChanged(const Uuid& id) {
    const int row = rowOfInvitation(id);
    if (row >= 0) {
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }
    auto held = invitationRows_.find(id);
    if (held != invitationRows_.end() && onInvitationRowChanged) onInvitationRowChanged(held->second.model);
}

void PinboardSidebarListModel::setSections(const std::vector<PinboardSidebarSection>& sections, Date now) {
    // Set before any signal goes out, since views read data() in response and should get texts for
    // the new time.
    now_ = now;
    std::vector<Row> rows;
    std::set<Uuid> offered;
    for (const auto& section : sections) {
        Row header;
        header.kind = RowKind::header;
        header.section = section.kind;
        header.title = section.title;
        rows.push_back(header);
        for (const auto& pinboard : section.pinboards) {
            Row row;
            row.kind = RowKind::pinboard;
            row.section = section.kind;
            row.pinboard = pinboard;
            rows.push_back(std::move(row));
        }
        for (const auto& invitation : section.invitations) {
            Row row;
            row.kind = RowKind::invitation;
            row.section = section.kind;
            // Has to run before the clean-up below, which may drop only models that no section
            // asked for in this pass.
            row.invitation = rowModelFor(invitation);
            offered.insert(invitation.id);
            rows.push_back(std::move(row));
        }
    }
    // Row models of invitations no longer offered go, unless their call still runs.
    for (auto it = invitationRows_.begin(); it != invitationRows_.end();) {
        if (!offered.count(it->first) && !it->second.model->isProcessing()) {
            // erase() returns the next entry. Advancing the erased iterator instead would be
            // undefined. A model spared because it is busy goes at a later call, once it is idle
            // and still not offered.
            it = invitationRows_.erase(it);
        } else {
            ++it;
        }
    }

    // With the same keys in the same order only the contents changed, so dataChanged is enough and
    // the view keeps its selection. A renamed pinboard takes this path, while two swapped rows
    // cause a full reset, which clears the selection. Comparing the sizes first keeps rows_[i]
    // within bounds.
    bool sameLayout = rows.size() == rows_.size();
    for (std::size_t i = 0; sameLayout && i < rows.size(); ++i) sameLayout = keyOf(rows[i]) == keyOf(rows_[i]);
    if (sameLayout) {
        rows_ = std::move(rows);
        // With no rows the last index would be -1, hence the check.
        if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PinboardSidebarListModel::setNow(Date now) {
    now_ = now;
    // Touches every row, because pinboards and invitations alike may show a time relative to now.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

// An invalid index has row -1 and yields null, so flags() and data() may call this before testing
// the index. The pointer holds until the rows are next replaced.
const PinboardSidebarListModel::Row* PinboardSidebarListModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

int PinboardSidebarListModel::rowOf(const SharedPinboard& pinboard) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Headers and invitations carry no pinboard and are skipped. For a pinboard listed in
        // several sections the first row wins.
        if (rows_[i].pinboard && rows_[i].pinboard->pinboard == pinboard) return static_cast<int>(i);
    }
    return -1;
}

int PinboardSidebarListModel::rowOfInvitation(const Uuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].invitation && rows_[i].invitation->invitation().id == id) return static_cast<int>(i);
    }
    return -1;
}

int PinboardSidebarListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which is one of its own rows, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

Qt::ItemFlags PinboardSidebarListModel::flags(const QModelIndex& index) const {
    const Row* row = rowAt(index.row());
    if (!index.isValid() || !row) return Qt::NoItemFlags;
    switch (row->kind) {
    case RowKind::header:
        return Qt::NoItemFlags;
    case RowKind::pinboard:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowKind::invitation:
        // Enabled but not selectable: an invitation is answered through its buttons and does not
        // become the selection, which is left to pinboards.
        return Qt::ItemIsEnabled;
    }
    return Qt::NoItemFlags;
}

QVariant PinboardSidebarListModel::data(const QModelIndex& index, int role) const {
    const Row* row = rowAt(index.row());
    if (!index.isValid() || !row) return {};
    // Kind and section are answered ahead of the switch, so they work for every row, headers
    // included.
    if (role == rowKindRole) return static_cast<int>(row->kind);
    if (role == sectionRole) return static_cast<int>(row->section);
    switch (row->kind) {
    case RowKind::header:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return text(row->title);
        return {};
    case RowKind::pinboard: {
        const auto& content = *row->pinboard;
        switch (role) {
        case Qt::DisplayRole:
            return text(content.name);
        case Qt::AccessibleTextRole: {
            // Joins what the row shows as text and symbols into one phrase, such as "Trips, Owner,
            // 3 members, 12 items, shared".
            std::string spoken = content.name + ", " + content.badge.name + ", " + content.memberCountText +
                                 " members, " + content.itemCountText + " items";
            if (content.sharedSymbol) spoken += ", shared";
            return text(spoken);
        }
        case Qt::ToolTipRole:
            return content.pinboard.description ? text(*content.pinboard.description) : QVariant();
        case idRole:
            return text(content.pinboard.id.uuidString());
        case memberCountRole:
            return text(content.memberCountText);
        case itemCountRole:
            return text(content.itemCountText);
        case lastActivityRole:
            // Worked out on each read, so after setNow the same row gives a fresh text without a
            // rebuild. Without an activity the value is invalid, which tells the delegate to draw
            // nothing.
            return content.lastActivity ? text(PinboardRowContent::relativeText(*content.lastActivity, now_))
                                        : QVariant();
        case badgeRole:
            return text(content.badge.name);
        case sharedSymbolRole:
            return content.sharedSymbol ? text(*content.sharedSymbol) : QVariant();
        default:
            return {};
        }
    }
    case RowKind::invitation: {
        const auto content = row->invitation->content(now_);
        // When there is an expiry time, expiryText serves as the lead-in and the relative time is
        // appended without a separator. Otherwise expiryText stands alone. The drawn text and the
        // spoken one both use the result.
        const std::string expiry = content.expiresAt
                                       ? content.expiryText + PinboardRowContent::relativeText(*content.expiresAt, now_)
                                       : content.expiryText;
        switch (role) {
        case Qt::DisplayRole:
            return text(content.title);
        case Qt::AccessibleTextRole:
            return text(content.title + ", " + content.roleText + ", " + expiry);
        case Qt::ToolTipRole:
            return content.message ? text(*content.message) : QVariant();
        case idRole:
            return text(content.id.uuidString());
        case roleTextRole:
            return text(content.roleText);
        case expiryTextRole:
            return text(expiry);
        case answerAreaRole:
            return static_cast<int>(content.answerArea);
        case messageRole:
            return content.message ? text(*content.message) : QVariant();
        default:
            return {};
        }
    }
    }
    return {};
}

} // namespace velmora
