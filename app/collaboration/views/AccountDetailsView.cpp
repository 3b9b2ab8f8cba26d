/*
 * Builds the account sheet once, with empty value labels, and afterwards only fills or hides them.
 * A change reported by the model queues one refresh on the event loop; the refresh reads the
 * model's content, switches between form and empty state, and copies each value to the row
 * carrying the same label. The label text is therefore the key that joins the model's rows to the
 * widgets.
 */
#include "app/collaboration/views/AccountDetailsView.hpp"

#include "app/collaboration/views/CollaborationFormRows.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

AccountDetailsView::AccountDetailsView(AccountDetailsModel::Sources sources, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("collaboration-account-details"));
    setWindowTitle(QString::fromUtf8(AccountDetailsModel::title));
    // Set before the sources move into the model, which calls it for "Done". The guarded pointer
    // turns the call into a no-op once the sheet is gone.
    sources.dismiss = [self = QPointer<AccountDetailsView>(this)] {
        if (self) self->accept();
    };
    model_ = std::make_unique<AccountDetailsModel>(std::move(sources));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(20, 16, 20, 4);
    title_ = new DesignLabel(QString::fromUtf8(AccountDetailsModel::title), VLFont::sheetTitle);
    title_->setObjectName(QStringLiteral("collaboration-account-details.title"));
    done_ = new BrandProminentButton(QString::fromUtf8(AccountDetailsModel::doneTitle));
    done_->setObjectName(QStringLiteral("collaboration-account-details.done"));
    done_->setAccessibleName(QString::fromUtf8(AccountDetailsModel::doneTitle));
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, [this] { model_->done(); });
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    headerRow->addWidget(done_);
    layout->addWidget(header_);

    form_ = new SettingsForm(this);
    form_->setObjectName(QStringLiteral("collaboration-account-details.form"));
    // Each label passed here must match the model's row label exactly. A label the model does not
    // send stays blank, and a model row without a label here is not shown.
    const auto section = [this](const char* header, const std::vector<const char*>& labels) {
        auto* shown = new SettingsSection(QString::fromUtf8(header));
        for (const char* label : labels) {
            SettingsRow* row = makeCollaborationLabelValueRow(
                {label, ""}, QStringLiteral("collaboration-account-details.") + QString::fromUtf8(label));
            shown->addRow(row);
            values_.emplace_back(QString::fromUtf8(label), collaborationRowValue(row));
        }
        form_->addSection(shown);
    };
    section(AccountDetailsModel::profileHeader, {"Name", "Email", "User ID"});
    section(AccountDetailsModel::statisticsHeader, {"Member Since", "Owned Pinboards", "Shared With Me"});
    for (const auto& [label, value] : values_) {
        if (label == QLatin1String("User ID")) value->setFontSpec(VLFont::help);
    }
    layout->addWidget(form_, 1);
    // The empty state, centred in the sheet.
    emptyHolder_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(emptyHolder_);
    empty_ = new SettingsEmptyState(QString::fromUtf8(AccountDetailsModel::emptySymbol),
                                    QString::fromUtf8(AccountDetailsModel::emptyHeadline),
                                    QString::fromUtf8(AccountDetailsModel::emptyCaption), emptyHolder_);
    empty_->setObjectName(QStringLiteral("collaboration-account-details.empty"));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(empty_);
    emptyColumn->addStretch(1);
    // Form and empty state both stretch, but refresh hides one of them and a hidden widget takes
    // no layout space, so the visible one gets the room.
    layout->addWidget(emptyHolder_, 1);

    resize(460, 400);
    watch_ = model_->observeChanges([this] { scheduleRefresh(); });
    // The first fill is direct, so the sheet is right before the event loop runs.
    refresh();
}

AccountDetailsView::~AccountDetailsView() { watch_ = {}; }

// Asks for the explicit hidden flag, because isVisible would be false for the form until the sheet
// itself is on screen.
bool AccountDetailsView::showsForm() const { return !form_->isHidden(); }

QString AccountDetailsView::valueOf(const QString& label) const {
    for (const auto& [shown, value] : values_) {
        if (shown == label) return value->text();
    }
    return {};
}

void AccountDetailsView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // Several changes in one pass of the event loop share this call. The flag is cleared before
    // refreshing, so a change that arrives during the refresh queues another.
    QTimer::singleShot(0, this, [self = QPointer<AccountDetailsView>(this)] {
        if (!self) return;
        self->refreshQueued_ = false;
        self->refresh();
    });
}

void AccountDetailsView::refresh() {
    const auto content = model_->content();
    header_->setVisible(content.has_value());
    form_->setVisible(content.has_value());
    emptyHolder_->setVisible(!content.has_value());
    setWindowTitle(content ? QString::fromUtf8(AccountDetailsModel::title) : QString());
    // Hidden rows keep their last texts, so valueOf can still return them while showsForm is
    // false.
    if (!content) return;
    std::vector<CollaborationLabelValueRow> rows = content->profile;
    rows.insert(rows.end(), content->statistics.begin(), content->statistics.end());
    for (const CollaborationLabelValueRow& row : rows) {
        for (auto& [label, value] : values_) {
            if (label.toStdString() == row.label) value->setText(QString::fromStdString(row.value));
        }
    }
}

} // namespace velmora
