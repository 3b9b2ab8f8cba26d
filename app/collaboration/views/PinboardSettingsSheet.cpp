/*
 * Builds the modal settings dialog of a pinboard and keeps it in step with a PinboardSettingsModel
 * it owns. The constructor lays out the rows once and wires each control to a model call; edits go
 * into the model as they are typed, so saving reads nothing back from the fields. In the other
 * direction, a model change schedules a refresh that rewrites the info and storage texts and
 * raises or closes the confirmation for removing all clips. The dialog leaves by Save, which
 * commits, or through reject(), which cancels the model at most once.
 */
#include "app/collaboration/views/PinboardSettingsSheet.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/TintedPushButton.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

using DesignStyle::points;

QString sheetText(const std::string& text) { return QString::fromStdString(text); }

// The colour is captured by value, so the style stays valid after the info row it was taken from
// is gone. The environment argument is ignored: the same DynamicColor is handed over whatever it
// says.
DesignLabel::StyleSource sheetColourStyle(DynamicColor color) {
    return [color](const DesignEnvironment&) { return ForegroundStyle::of(color); };
}

// A line of the sheet: a symbol, a label, flexible space, then `trailing`.
QWidget* sheetRow(QWidget* symbol, const QString& label, QWidget* trailing,
                  Qt::Alignment alignment = Qt::AlignVCenter) {
    // The row has no parent yet; the layouts and the section it is added to take it over, along
    // with the widgets placed in it. A null symbol adds no gap, so the label starts at the row's
    // left edge.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(points(8));
    if (symbol) layout->addWidget(symbol, 0, alignment);
    layout->addWidget(new DesignLabel(label, VLFont::body), 0, alignment);
    layout->addStretch(1);
    layout->addWidget(trailing, 0, alignment);
    return row;
}

} // namespace

// The model must not be null, since the fields are filled from it straight away.
PinboardSettingsSheet::PinboardSettingsSheet(std::unique_ptr<PinboardSettingsModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("pinboard-settings"));
    setWindowTitle(QString::fromUtf8(PinboardSettingsModel::title));
    setAccessibleName(QString::fromUtf8(PinboardSettingsModel::title));
    setModal(true);
    setMinimumWidth(points(460));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(points(20), points(20), points(20), points(16));
    layout->setSpacing(points(14));
    auto* title = new SettingsSheetTitle(QString::fromUtf8(PinboardSettingsModel::title));
    layout->addWidget(title);

    // Basic settings.
    auto* basics = new SettingsSection(QStringLiteral("Basic Settings"));
    name_ = new QLineEdit(sheetText(model_->editedName()));
    name_->setObjectName(QStringLiteral("pinboard-settings.name"));
    name_->setPlaceholderText(QString::fromUtf8(PinboardSettingsModel::namePlaceholder));
    name_->setAccessibleName(QStringLiteral("Name"));
    // Equal maximum and minimum fix the field's width, so the stretch in the row takes all the
    // spare space.
    name_->setMaximumWidth(points(200));
    name_->setMinimumWidth(points(200));
    vlRoundedTextFieldStyle(*name_);
    basics->addRow(sheetRow(nullptr, QStringLiteral("Name"), name_));

    auto* descriptionBlock = new QWidget;
    auto* descriptionLayout = new QVBoxLayout(descriptionBlock);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    descriptionLayout->setSpacing(points(8));
    descriptionLayout->addWidget(new DesignLabel(QStringLiteral("Description"), VLFont::body));
    description_ = new QPlainTextEdit(sheetText(model_->editedDescription()));
    description_->setObjectName(QStringLiteral("pinboard-settings.description"));
    description_->setAccessibleName(QStringLiteral("Description"));
    description_->setMinimumHeight(points(60));
    description_->setMaximumHeight(points(120));
    // Tab moves on to the next control instead of typing a tab character into the description.
    description_->setTabChangesFocus(true);
    descriptionLayout->addWidget(description_);
    basics->addRow(descriptionBlock);

    // One row is built for each entry the model has now. Symbols and values are stored in the same
    // order, because refresh() finds them again by index; the label is set here and not updated
    // later.
    for (const auto& info : model_->infoRows()) {
        auto* symbol = new SymbolView(info.symbol, VLFont::body, sheetColourStyle(info.symbolColor));
        auto* value = new DesignLabel(sheetText(info.value), VLFont::body, sheetColourStyle(info.valueColor));
        // The object name comes from the label: a label "Access Level" would give
        // "pinboard-settings.info.access-level". Rewording a label therefore changes the name the
        // widget is found by.
        value->setObjectName(QStringLiteral("pinboard-settings.info.") +
                             sheetText(info.label).toLower().replace(' ', '-'));
        infoSymbols_.push_back(symbol);
        infoValues_.push_back(value);
        basics->addRow(sheetRow(symbol, sheetText(info.label), value));
    }
    layout->addWidget(basics);

    // Storage.
    auto* storage = new SettingsSection(QStringLiteral("Storage"));
    // The storage labels start empty and get their first text from the refresh() that ends the
    // constructor.
    items_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    items_->setObjectName(QStringLiteral("pinboard-settings.items"));
    storage->addRow(
        sheetRow(new SymbolView("tray.full", VLFont::body, secondaryTextStyle()), QStringLiteral("Items"), items_));
    auto* figures = new QWidget;
    auto* figuresLayout = new QVBoxLayout(figures);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    figuresLayout->setSpacing(points(2));
    bytes_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    bytes_->setObjectName(QStringLiteral("pinboard-settings.bytes"));
    bytes_->setAlignment(Qt::AlignRight);
    caption_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption), secondaryTextStyle());
    caption_->setObjectName(QStringLiteral("pinboard-settings.caption"));
    caption_->setAlignment(Qt::AlignRight);
    figuresLayout->addWidget(bytes_);
    figuresLayout->addWidget(caption_);
    // Aligned to the top because the figures may take two lines; the symbol and label then stay
    // level with the first one.
    storage->addRow(sheetRow(new SymbolView("internaldrive", VLFont::body, secondaryTextStyle()),
                             QStringLiteral("Storage Used"), figures, Qt::AlignTop));
    layout->addWidget(storage);

    // Danger zone.
    auto* danger = new SettingsSection(QStringLiteral("Danger Zone"));
    removeAll_ = new TintedPushButton(QString::fromUtf8(PinboardSettingsModel::clearTitle), SystemColor::orange);
    removeAll_->setObjectName(QStringLiteral("pinboard-settings.remove-all"));
    removeAll_->setAccessibleName(QString::fromUtf8(PinboardSettingsModel::clearTitle));
    // Without this, a dialog's push button becomes the default when it takes the focus, and Return
    // would press it in place of Save.
    removeAll_->setAutoDefault(false);
    auto* dangerRow = new QWidget;
    auto* dangerLayout = new QHBoxLayout(dangerRow);
    dangerLayout->setContentsMargins(0, 0, 0, 0);
    dangerLayout->addWidget(removeAll_);
    dangerLayout->addStretch(1);
    danger->addRow(dangerRow);
    layout->addWidget(danger);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("pinboard-settings.cancel"));
    cancel_->setAutoDefault(false);
    save_ = new BrandProminentButton(QStringLiteral("Save"));
    save_->setObjectName(QStringLiteral("pinboard-settings.save"));
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    layout->addLayout(buttons);

    // textEdited reports typing but not setText(), so text set by code would not reach the model
    // by this path.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setEditedName(text.toStdString()); });
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setEditedDescription(description_->toPlainText().toStdString()); });
    // This only asks. The confirmation appears when the model's showClearConfirmation() is true at
    // the next refresh, and removal waits for its answer.
    connect(removeAll_, &QPushButton::clicked, this, [this] { model_->requestRemoveAll(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Set before save() so that a reject() arriving from here on does not cancel the model
        // after it was told to save.
        closing_ = true;
        model_->save();
        QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

    // The callback checks a QPointer, so a notification that comes after the sheet is destroyed
    // does nothing.
    QPointer<PinboardSettingsSheet> self(this);
    observation_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Must come last: it writes to labels created above and shows the state the model already has.
    refresh();
}

PinboardSettingsSheet::~PinboardSettingsSheet() = default;

// The Cancel button, Escape and the window's close control all end here. The flag is raised before
// cancel(), so a repeated or nested call goes straight to closing the dialog.
void PinboardSettingsSheet::reject() {
    if (!closing_) {
        closing_ = true;
        model_->cancel();
    }
    QDialog::reject();
}

// Gathers changes into one update: three notifications before the timer fires give a single
// refresh(). The update runs from the event loop, not inside the model call that caused it, and
// the timer is dropped if the sheet is destroyed first.
void PinboardSettingsSheet::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so a change raised during refresh() schedules another pass
        // instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

// The name and description fields are left alone here, so a refresh caused by typing does not move
// the cursor or replace the text.
void PinboardSettingsSheet::refresh() {
    const auto info = model_->infoRows();
    // Pairs the model's rows with the widgets by position, so infoRows() must keep the order it
    // had at construction. The double bound covers a changed count: with three rows built and four
    // returned, the fourth is not shown.
    for (std::size_t i = 0; i < info.size() && i < infoValues_.size(); ++i) {
        infoSymbols_[i]->setSymbolName(info[i].symbol);
        infoSymbols_[i]->setStyleSource(sheetColourStyle(info[i].symbolColor));
        infoValues_[i]->setText(sheetText(info[i].value));
        infoValues_[i]->setStyleSource(sheetColourStyle(info[i].valueColor));
    }
    const auto storage = model_->storageSection();
    items_->setText(sheetText(storage.itemsText));
    bytes_->setText(sheetText(storage.bytesText));
    // With no caption the label is hidden as well as emptied, so it takes no line under the byte
    // figure.
    caption_->setVisible(storage.caption.has_value());
    caption_->setText(sheetText(storage.caption.value_or(std::string())));

    // The model's flag decides whether the question is up. Testing confirmation_ too keeps later
    // refreshes from stacking a second box over the first.
    if (model_->showClearConfirmation() && !confirmation_) {
        auto* box = new QMessageBox(this);
        box->setObjectName(QStringLiteral("pinboard-settings.remove-all-confirmation"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QString::fromUtf8(PinboardSettingsModel::clearTitle));
        box->setText(QString::fromUtf8(PinboardSettingsModel::clearTitle));
        box->setInformativeText(QString::fromUtf8(PinboardSettingsModel::clearMessage));
        auto* confirm =
            box->addButton(QString::fromUtf8(PinboardSettingsModel::clearConfirmTitle), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("pinboard-settings.remove-all-confirm"));
        auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("pinboard-settings.remove-all-cancel"));
        // Cancel is both the default and the escape button, so neither Return on opening nor
        // Escape removes anything.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
            if (clicked == confirm) {
                model_->confirmRemoveAll();
            } else {
                model_->cancelRemoveAll();
            }
        });
        // Closed by the window's own controls: nothing is removed.
        connect(box, &QDialog::rejected, this, [this] { model_->cancelRemoveAll(); });
        confirmation_ = box;
        // open() returns at once, unlike exec(), so the answer arrives through the connections
        // made above.
        box->open();
    } else if (!model_->showClearConfirmation() && confirmation_) {
        // The request ended in the model while the box was still there. Closing a visible box
        // emits rejected, so cancelRemoveAll() is called with the flag already down and has to
        // accept that.
        confirmation_->close();
    }
}

} // namespace velmora
