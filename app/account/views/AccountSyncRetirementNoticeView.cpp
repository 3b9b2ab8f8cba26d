/*
 * Builds one settings row from a symbol, a title above a message and a dismiss button, and fills
 * in its words later. The constructor lays the widgets out with empty texts; display() then
 * supplies them from a notice and keeps a copy of that notice to compare with the next one. A
 * press on the button goes to onDismiss and changes nothing here, so the row stays up until its
 * owner hides it.
 */
#include "app/account/views/AccountSyncRetirementNoticeView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The length is passed along, so a text holding a null byte is not cut short there.
QString noticeText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

AccountSyncRetirementNoticeView::AccountSyncRetirementNoticeView(QWidget* parent)
    : SettingsSection(std::nullopt, std::nullopt, parent) {
    setObjectName("settings.sync.icloud-retirement");
    row_ = new QWidget;
    auto* line = new QHBoxLayout(row_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(DesignStyle::points(12));
    symbol_ = new SymbolView(
        AccountSyncChoice::retirementNoticeSymbol, VLFont::body,
        [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::info); }, row_);
    line->addWidget(symbol_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignStyle::points(4));
    title_ = new SettingsBodyText(QString(), false, row_);
    title_->setFontSpec(VLFont::body.withWeight(FontWeight::semibold));
    title_->setObjectName(AccountSyncChoice::retirementNoticeIdentifier);
    message_ = new SettingsHelpText(QString(), row_);
    column->addWidget(title_);
    column->addWidget(message_);
    line->addLayout(column, 1);
    dismiss_ = new QPushButton(row_);
    dismiss_->setObjectName(AccountSyncChoice::retirementDismissIdentifier);
    line->addWidget(dismiss_, 0, Qt::AlignTop);
    addRow(row_);
    connect(dismiss_, &QPushButton::clicked, this, [this] {
        // Looked up at the press, so the owner may set onDismiss after construction. Calling an
        // empty std::function would throw, hence the test.
        if (onDismiss) onDismiss();
    });
}

void AccountSyncRetirementNoticeView::display(const AccountSyncRetirementNotice& notice) {
    // Before the first call shown_ is empty, so the first notice is applied whatever it holds.
    if (shown_ && *shown_ == notice) return;
    shown_ = notice;
    title_->setText(noticeText(notice.title));
    title_->setAccessibleName(noticeText(notice.title));
    message_->setText(noticeText(notice.message));
    dismiss_->setText(noticeText(notice.dismissTitle));
    dismiss_->setAccessibleName(noticeText(notice.dismissTitle));
    // The notice reads as one element: its title, then its message.
    row_->setAccessibleName(noticeText(notice.title));
    row_->setAccessibleDescription(noticeText(notice.message));
    updateGeometry();
}

} // namespace velmora
