#pragma once

#include "app/popup/chrome/PopupEmptyState.hpp"

#include <QWidget>

class QAbstractButton;

namespace velmora {

class BrandProminentButton;
class DesignLabel;
class SymbolView;

// What stands in the clip list's place when nothing is listed: a large symbol, a title and a
// message, centred, with at most one button; or the "no results" presentation for a search.
class PopupEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit PopupEmptyStateView(QWidget* parent = nullptr);

    void apply(const PopupEmptyStateContent& content);
    const PopupEmptyStateContent& content() const { return content_; }
    QAbstractButton* actionButton() const;
    QString titleText() const;
    QString messageText() const;

private:
    PopupEmptyStateContent content_;
    SymbolView* symbol_ = nullptr;
    DesignLabel* title_ = nullptr;
    DesignLabel* message_ = nullptr;
    BrandProminentButton* button_ = nullptr;
};

} // namespace velmora
