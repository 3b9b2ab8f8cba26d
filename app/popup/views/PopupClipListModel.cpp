/*
 * Feeds a Qt list view from the view model's display items, keeping only a row count of its own.
 * Each of the three subscriptions ends in reload(), which resets the model and then emits
 * rowsReplaced(). Titles are worked out on request in rowTitle(), so they reflect the view model
 * at that moment.
 */
#include "app/popup/views/PopupClipListModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

namespace {

constexpr int rowTitleLimit = 160;
const QString concealedRowText = QStringLiteral("••••••••");

// Skips lines that are blank after trimming: "\n  \n abc" gives "abc". Text with no such line
// gives an empty string.
QString firstLineOf(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const QString line = QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)).trimmed();
        if (!line.isEmpty()) return line;
        start = end + 1;
    }
    return {};
}

} // namespace

PopupClipListModel::PopupClipListModel(ClipboardPopupViewModel& viewModel, Executor& main, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
    subscriptions_.push_back(viewModel_.displayRevision.subscribe(main, [this](const std::int64_t&) { reload(); }));
    subscriptions_.push_back(
        viewModel_.revealedSecretItemIDs.subscribe(main, [this](const std::set<std::string>&) { reload(); }));
    subscriptions_.push_back(viewModel_.isBeingObserved.subscribe(main, [this](const bool&) { reload(); }));
    rows_ = static_cast<int>(viewModel_.displayItems().size());
}

PopupClipListModel::~PopupClipListModel() = default;

int PopupClipListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PopupClipListModel::data(const QModelIndex& index, int role) const {
    // The second bound matters when the display list has shrunk but reload() has not run yet:
    // rows_ is still the old count, and indexing with it would read past the end.
    if (!index.isValid() || index.row() >= rows_ ||
        index.row() >= static_cast<int>(viewModel_.displayItems().size())) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rowTitle(viewModel_, index.row());
    return {};
}

// The row must be within the display items; it is not checked here.
QString PopupClipListModel::rowTitle(ClipboardPopupViewModel& viewModel, int row) {
    const auto& item = viewModel.displayItems()[static_cast<std::size_t>(row)];
    const bool revealed = viewModel.revealedSecretItemIDs.get().count(item.id) > 0;
    // A revealed secret is masked again while isBeingObserved is true.
    if (viewModel.isSecret(item) && (!revealed || viewModel.isBeingObserved.get())) {
        if (const auto masked = viewModel.maskedSecretPreview(item)) return QString::fromStdString(*masked);
        return concealedRowText;
    }
    QString title = item.title && !item.title->empty() ? QString::fromStdString(*item.title) : firstLineOf(item.content);
    // The ellipsis counts towards the limit: 161 characters become 159 plus the ellipsis, 160 in
    // all.
    if (title.size() > rowTitleLimit) title = title.left(rowTitleLimit - 1) + QChar(0x2026);
    return title;
}

void PopupClipListModel::reload() {
    beginResetModel();
    // The count changes between the begin and end calls, as Qt requires of a reset. The signal
    // follows afterwards, when views can already use the new rows.
    rows_ = static_cast<int>(viewModel_.displayItems().size());
    endResetModel();
    logger_.debug("Popup list shows {} of {} clips",
                  {pub(rows_), pub(viewModel_.clipboardManager().clipboardItems().size())});
    emit rowsReplaced();
}

} // namespace velmora
