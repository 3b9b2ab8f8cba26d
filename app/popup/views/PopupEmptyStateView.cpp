/*
 * Builds a centred column of symbol, title, message and button once, and apply() then refills it
 * for each new content. The content is kept as a copy, which the button's click handler reads, so
 * new content needs no new connection. The constructor ends by applying an empty content, so the
 * widgets and the stored copy agree from the start.
 */
#include "app/popup/views/PopupEmptyStateView.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"

#include "app/popup/views/PopupSmallProminentButton.hpp"

#include <QVBoxLayout>

namespace velmora {

namespace {

ForegroundStyle emptyStateSecondaryStyle(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{true}.resolve(environment);
}

} // namespace

PopupEmptyStateView::PopupEmptyStateView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 16, 36, 16);
    column->setSpacing(6);
    // Equal stretches here and at the end of the column share the spare height and keep the group
    // vertically centred.
    column->addStretch(1);
    symbol_ = new SymbolView("doc.on.clipboard", FontSpec::style(TextStyle::largeTitle), emptyStateSecondaryStyle,
                             this, 1.3);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    title_ = new DesignLabel({}, FontSpec::style(TextStyle::title3, FontWeight::bold), {}, this);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);
    message_ = new DesignLabel({}, FontSpec::style(TextStyle::callout), emptyStateSecondaryStyle, this);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);
    column->addSpacing(6);
    button_ = new PopupSmallProminentButton(this);
    button_->setObjectName("velmora-popup.empty-state-action");
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // Both the action and its function may be absent, and either case makes the click do
        // nothing.
        if (content_.action && content_.action->perform) content_.action->perform();
    });
    apply(PopupEmptyStateContent{});
}

QAbstractButton* PopupEmptyStateView::actionButton() const { return button_; }
QString PopupEmptyStateView::titleText() const { return title_->text(); }
QString PopupEmptyStateView::messageText() const { return message_->text(); }

// A search query takes precedence: content with both a query and an action shows the search texts
// and no button. An empty query still counts as a search, because only its presence is tested.
void PopupEmptyStateView::apply(const PopupEmptyStateContent& content) {
    content_ = content;
    const bool search = content_.searchQuery.has_value();
    symbol_->setSymbolName(content_.systemImage);
    title_->setText(QString::fromStdString(search ? content_.searchTitle() : content_.title));
    message_->setText(QString::fromStdString(search ? content_.searchMessage() : content_.message));
    const bool hasAction = !search && content_.action.has_value();
    button_->setVisible(hasAction);
    // A hidden button keeps its former title, which is replaced before the next content with an
    // action is shown.
    if (hasAction) button_->setText(QString::fromStdString(content_.action->title));
    setObjectName(QString::fromStdString(content_.identifier));
    // Without a button the whole view reads as one text; with one, the button stands apart.
    setAccessibleName(hasAction ? QString() : title_->text() + ". " + message_->text());
    // New texts can wrap to a different number of lines, so the parent layout is told to ask for
    // the size again.
    updateGeometry();
}

} // namespace velmora
