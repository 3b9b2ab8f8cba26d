#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QAbstractListModel>

#include <vector>

namespace velmora {

class ClipboardPopupViewModel;
class Executor;

// The popup's rows for a Qt list view: one row per clip the view model
// displays, read in place (no copy of the clips), reset when the view model
// publishes a new display list. Secret clips show their masked preview, never
// their text, unless the user revealed them.
class PopupClipListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    PopupClipListModel(ClipboardPopupViewModel& viewModel, Executor& main, QObject* parent = nullptr);
    ~PopupClipListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The line a row shows for a clip: its name, else its first non-empty
    // line, shortened; secrets masked unless revealed.
    static QString rowTitle(ClipboardPopupViewModel& viewModel, int row);

signals:
    // After the rows were replaced: the view puts the selection back.
    void rowsReplaced();

private:
    void reload();

    ClipboardPopupViewModel& viewModel_;
    Logger logger_{"Popup"};
    std::vector<Subscription> subscriptions_;
    int rows_ = 0;
};

} // namespace velmora
