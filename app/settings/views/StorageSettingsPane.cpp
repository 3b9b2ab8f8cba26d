/*
 * Lays out the storage pane and its capacity gauge, and keeps both in step with
 * StorageSettingsPaneModel. The constructor makes the model first and then the sections, whose
 * buttons and toggle call the model. The model answers through four callbacks: one redraws
 * everything through refresh(), the others open a sheet, ask before clearing all data, or show a
 * notice. What the widgets showed last is kept in shownLimitEntries_, shownMaxStorage_ and
 * settledShown_, so that a refresh touches the picker's list, the number field and the scroll
 * position only when it has a reason to.
 */
#include "app/settings/views/StorageSettingsPane.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/TintedPushButton.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/settings/views/SettingsNumericFields.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {


QString storageText(const std::string& text) { return QString::fromStdString(text); }

// A label for a figure in a row, made without a parent: the caller has to put it into a row or box
// that takes it over. Its text can be selected, so a figure can be copied.
DesignLabel* valueLabel() {
    auto* label = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Puts several controls side by side in one widget, for a row that takes a single control. The
// widgets may come without a parent, since adding them to the layout makes the box their parent.
// The box itself has none until the caller places it.
QWidget* inlineControls(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    for (auto* widget : widgets) layout->addWidget(widget);
    return box;
}

// Sets a row's subtitle, and has every layout above it measure the row again: a wrapped text whose
// length changed while the row was hidden keeps its old height otherwise.
void setSubtitle(SettingsRow* row, const std::optional<std::string>& text) {
    auto* subtitle = row->label()->subtitleLabel();
    const QString shown = storageText(text.value_or(std::string()));
    // Visibility is set before the early return below, because a row may have to appear or vanish
    // while its text stays the same. No text at all hides the row, whereas an empty string would
    // leave it shown.
    row->setVisible(text.has_value());
    // Unchanged text needs no new measuring, so frequent refreshes do not lay out the whole form
    // again.
    if (subtitle->text() == shown) return;
    subtitle->setText(shown);
    // Goes up from the subtitle and stops after the SettingsForm itself has been invalidated, or
    // at the top of the widget tree if the row is not in a form yet.
    for (QWidget* widget = subtitle; widget; widget = widget->parentWidget()) {
        widget->updateGeometry();
        if (widget->layout()) widget->layout()->invalidate();
        if (qobject_cast<SettingsForm*>(widget)) break;
    }
}

} // namespace

// --- StorageCapacityGaugeRow ---------------------------------------------------------------------------

StorageCapacityGaugeRow::StorageCapacityGaugeRow(ClipboardHistoryPolicy::StorageCapacityGauge gauge, QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), summary_(new DesignLabel(QString(), VLFont::help, {}, this)),
      measure_(new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), this)) {
    setObjectName(QStringLiteral("storage.capacity-gauge"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(4));
    // The bar counts in thousandths, which is finer than whole percent; setGauge() scales the
    // fraction by the same 1000, so the two must change together.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(DesignStyle::points(6));
    // One accessible element: the summary names it.
    bar_->setAccessibleName(QString());
    summary_->setWordWrap(true);
    layout->addWidget(bar_);
    measure_->setWordWrap(true);
    measure_->hide();
    layout->addWidget(summary_);
    layout->addWidget(measure_);
    // Comes last because setGauge() writes to the bar and the summary and tints the bar.
    setGauge(std::move(gauge));
}

// Takes over a new gauge and brings the bar, the summary, the accessible name and the tint in line
// with it. gauge_ has to be stored first, since retint() reads the severity from it.
void StorageCapacityGaugeRow::setGauge(ClipboardHistoryPolicy::StorageCapacityGauge gauge) {
    gauge_ = std::move(gauge);
    // The fraction is held between 0 and 1 and then rounded: 0.8734 becomes 873, and 1.2 becomes
    // 1000, a full bar. Without the clamp a value above the range would be refused by
    // QProgressBar, which ignores values outside its range.
    bar_->setValue(static_cast<int>(std::lround(std::clamp(gauge_.fraction, 0.0, 1.0) * 1000)));
    summary_->setText(storageText(gauge_.summaryText));
    setAccessibleName(storageText(gauge_.summaryText));
    retint();
}

// An empty text hides the line and also clears the accessible description, so nothing stale is
// read out. The text goes into the description because the name already holds the summary.
void StorageCapacityGaugeRow::setMeasure(const QString& text) {
    measure_->setText(text);
    measure_->setVisible(!text.isEmpty());
    setAccessibleDescription(text);
}

// Works out the colour on each call from the severity and the widget's present style, and stores
// nothing, so after a change of colour scheme it is enough to call retint(). Normal severity
// leaves the switch and gets the accent.
QColor StorageCapacityGaugeRow::tint() const {
    using Severity = ClipboardHistoryPolicy::StorageCapacityGauge::Severity;
    switch (gauge_.severity) {
    case Severity::attention: return DesignStyle::resolve(VLStatus::attention, this);
    case Severity::critical: return DesignStyle::resolve(VLStatus::critical, this);
    case Severity::normal: break;
    }
    return DesignStyle::toQColor(
        SettingsTheme::accent(DesignStyle::colorSchemeOf(this), DesignStyle::applicationContrast()));
}

// The base class handles the event first, so the tint is worked out from the style the widget has
// after it.
bool StorageCapacityGaugeRow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event) && !retinting_) retint();
    return handled;
}

// Writes the tint into the bar's own palette as the highlight colour. Changing a palette can
// itself send style events; retinting_ is set meanwhile, so that event() does not answer one of
// them by starting another retint.
void StorageCapacityGaugeRow::retint() {
    retinting_ = true;
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Highlight, tint());
    bar_->setPalette(palette);
    retinting_ = false;
}

// --- StorageSettingsPane -------------------------------------------------------------------------------

StorageSettingsPane::StorageSettingsPane(Sources sources, QWidget* parent)
    : SettingsForm(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("storage.pane"));
    // The callbacks capture the pane and may be called as soon as the model has them, even before
    // the sections exist; refresh() checks for that itself.
    StorageSettingsPaneModel::Callbacks callbacks;
    callbacks.changed = [this] { refresh(); };
    callbacks.present = [this](StorageSettingsPaneModel::Sheet sheet) { present(sheet); };
    callbacks.confirmClearAll = [this](const std::string& message) { askClearAll(storageText(message)); };
    callbacks.showNotice = [this](const std::string& title, const std::string& text) {
        showNotice(storageText(title), storageText(text));
    };
    // The model has to exist before the sections are built, because their controls reach it
    // through model_.
    model_ = std::make_unique<StorageSettingsPaneModel>(sources_.model, std::move(callbacks));

    addSection(makeHistoryLimitsSection());
    addSection(makeStorageSection());
    addSection(makeRecentlyDeletedSection());
    addSection(makeReviewSection());
    addSection(makeExportImportSection());
    addSection(makeMaintenanceSection());
    // The counts are asked for only now that all the rows exist. The refresh() after it fills the
    // pane for the first time, whether or not the model has reported a change.
    model_->updateHistoryCounts();
    refresh();
}

StorageSettingsPane::~StorageSettingsPane() = default;

void StorageSettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // Runs each time the pane is shown, not only the first time, so the model hears of every
    // return to it.
    model_->appeared();
}

SettingsSection* StorageSettingsPane::makeHistoryLimitsSection() {
    auto* section = new SettingsSection(QStringLiteral("History Limits"), std::nullopt);
    section->setObjectName(QStringLiteral("storage.history-limits-section"));

    historyLimitPicker_ = new QComboBox;
    historyLimitPicker_->setObjectName(QStringLiteral("storage.history-limit-field"));
    historyLimitPicker_->setAccessibleName(QStringLiteral("Maximum items"));
    historyLimitPicker_->setFixedWidth(DesignStyle::points(140));
    // QComboBox sends activated only for a choice the user makes, so the selection set by
    // refreshHistoryLimitPicker() does not come back here as a new limit. The index is a position
    // in shownLimitEntries_, which is kept in the same order as the box's items.
    connect(historyLimitPicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(shownLimitEntries_.size())) return;
        model_->setHistoryLimit(shownLimitEntries_[static_cast<std::size_t>(index)].tag);
    });
    section->addRow(new SettingsRow(QStringLiteral("Maximum items"),
                                    QStringLiteral("Oldest unpinned items go first; pinned items are kept."),
                                    std::nullopt, std::nullopt, historyLimitPicker_));

    // The field may commit a draft as it goes, after the model: it reaches the store itself.
    UserDefaults* defaults = sources_.model.defaults;
    // Both functions hold the plain pointer to the defaults, so that store must outlive the field.
    // They use static functions of the model and need no model object. The range accepts 0, which
    // stands for no limit, up to 100000 MB.
    maxStorageField_ = new SettingsIntField([defaults] { return StorageSettingsPaneModel::maxStorageMB(*defaults); },
                                            [defaults](std::int64_t value) {
                                                StorageSettingsPaneModel::setMaxStorageMB(*defaults, value);
                                            },
                                            IntFieldRange{0, 100000}, 80);
    maxStorageField_->setObjectName(QStringLiteral("storage.max-storage-field"));
    maxStorageField_->setAccessibleName(QStringLiteral("Maximum storage in megabytes"));
    section->addRow(new SettingsRow(QStringLiteral("Maximum storage"),
                                    QStringLiteral("Total size of the encrypted history in MB. 0 = unlimited."),
                                    std::nullopt, std::nullopt, maxStorageField_));

    // The footer is a widget of its own with two texts, because the second one comes and goes by
    // itself: refresh() hides it when the model has no disclosure to make.
    auto* footer = new QWidget;
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(4));
    footerSummary_ = new SettingsHelpText(QString());
    footerSummary_->setObjectName(QStringLiteral("storage.history-footer-summary"));
    footerDisclosure_ = new SettingsHelpText(QString());
    footerDisclosure_->setObjectName(QStringLiteral("storage.launch-window-disclosure"));
    layout->addWidget(footerSummary_);
    layout->addWidget(footerDisclosure_);
    section->setFooterWidget(footer);
    return section;
}

SettingsSection* StorageSettingsPane::makeStorageSection() {
    storageSection_ = new SettingsSection(QStringLiteral("Storage"), std::nullopt);
    storageSection_->setObjectName(QStringLiteral("storage.storage-section"));
    // Stands in for the figures until the model has them: refresh() shows either this row or the
    // figures, never both.
    storageLoading_ = new SettingsLoadingState(QStringLiteral("Checking storage…"));
    storageSection_->addRow(storageLoading_);

    // Adds one row with a title and a figure. The label is handed back through the reference and
    // the row as the result, because refresh() needs both: the label to set the text, the row to
    // hide the line.
    auto line = [this](const QString& title, DesignLabel*& value) {
        value = valueLabel();
        auto* row = new SettingsRow(title, value);
        storageSection_->addRow(row);
        return row;
    };
    clipboardItemsRow_ = line(QStringLiteral("Clipboard items"), clipboardItemsValue_);
    encryptedFilesRow_ = line(QStringLiteral("Encrypted files on disk"), encryptedFilesValue_);
    storageUsedRow_ = line(QStringLiteral("Storage used"), storageUsedValue_);
    // Starts with a default gauge; refresh() keeps the row hidden until the model supplies a real
    // one. Rows appear in the order they are added, so this call also places the gauge between the
    // storage used and the oldest item.
    gaugeRow_ = new StorageCapacityGaugeRow({});
    storageSection_->addRow(gaugeRow_);
    oldestRow_ = line(QStringLiteral("Oldest item"), oldestValue_);
    newestRow_ = line(QStringLiteral("Newest item"), newestValue_);

    storageFooter_ = new SettingsHelpText(QString());
    storageFooter_->setObjectName(QStringLiteral("storage.location-footer"));
    storageFooter_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storageSection_->setFooterWidget(storageFooter_);
    return storageSection_;
}

SettingsSection* StorageSettingsPane::makeRecentlyDeletedSection() {
    recentlyDeletedSection_ = new SettingsSection(
        QStringLiteral("Recently Deleted"),
        QStringLiteral("Clips removed from your history stay here for 30 days, then are erased."));
    recentlyDeletedSection_->setObjectName(QStringLiteral("storage.recently-deleted-section"));
    recentlyDeletedCount_ = valueLabel();
    recentlyDeletedCount_->setObjectName(QStringLiteral("storage.recently-deleted-count"));
    auto* show = new QPushButton(QStringLiteral("Show…"));
    show->setObjectName(QStringLiteral("storage.recently-deleted-show-button"));
    // The opener is only tested here, not run. The click goes to the model, and present() runs the
    // opener when the model asks for the sheet. The buttons for large items, export and import
    // work the same way.
    connect(show, &QPushButton::clicked, this, [this] {
        openOrExplain(sources_.openRecentlyDeleted, QStringLiteral("Recently Deleted"),
                      [this] { model_->openRecentlyDeleted(); });
    });
    recentlyDeletedSection_->addRow(new SettingsRow(QStringLiteral("Clips"), inlineControls({recentlyDeletedCount_, show})));
    return recentlyDeletedSection_;
}

SettingsSection* StorageSettingsPane::makeReviewSection() {
    reviewSection_ = new SettingsSection(QStringLiteral("Review"), std::nullopt);
    reviewSection_->setObjectName(QStringLiteral("storage.review-section"));

    dismissButton_ = new QPushButton(QStringLiteral("Dismiss"));
    dismissButton_->setObjectName(QStringLiteral("storage.set-aside-dismiss-button"));
    connect(dismissButton_, &QPushButton::clicked, this, [this] { model_->dismissSetAside(); });
    // The subtitle starts empty, as in the other two rows of this section; setSubtitle() fills it
    // in and hides a row that has nothing to say.
    setAsideRow_ = new SettingsRow(QStringLiteral("History set aside"), QString(), std::nullopt, std::nullopt,
                                   inlineControls({dismissButton_}));
    reviewSection_->addRow(setAsideRow_);

    auto* review = new QPushButton(QStringLiteral("Review…"));
    review->setObjectName(QStringLiteral("storage.review-oversized-button"));
    connect(review, &QPushButton::clicked, this, [this] {
        openOrExplain(sources_.openOversizedReview, QStringLiteral("Large items"), [this] { model_->reviewOversized(); });
    });
    largeItemsRow_ = new SettingsRow(QStringLiteral("Large items"), QString(), std::nullopt, std::nullopt, review);
    reviewSection_->addRow(largeItemsRow_);

    // Has no control because it only informs: there is nothing to press.
    unreferencedRow_ = new SettingsRow(QStringLiteral("Unreferenced files"), QString(), std::nullopt, std::nullopt, nullptr);
    reviewSection_->addRow(unreferencedRow_);
    return reviewSection_;
}

SettingsSection* StorageSettingsPane::makeExportImportSection() {
    auto* section = new SettingsSection(QStringLiteral("Export and Import"), std::nullopt);
    section->setObjectName(QStringLiteral("storage.export-import-section"));
    auto* requirePassword = new SettingsToggleRow(
        QStringLiteral("Only allow password-protected exports"),
        QStringLiteral("Removes the unencrypted JSON Lines option when exporting history."), std::nullopt, std::nullopt,
        SettingsToggleBinding([this] { return model_->exportRequiresPassword(); },
                              [this](bool on) { model_->setExportRequiresPassword(on); }));
    requirePassword->toggle()->setObjectName(QStringLiteral("storage.export-requires-password-toggle"));
    section->addRow(requirePassword);

    auto* exportButton = new QPushButton(QStringLiteral("Export History…"));
    exportButton->setObjectName(QStringLiteral("storage.export-history-button"));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        openOrExplain(sources_.openExport, QStringLiteral("Export history"), [this] { model_->exportHistory(); });
    });
    section->addRow(new SettingsRow(
        QStringLiteral("Export history"),
        QStringLiteral("Every item, pin and snippet in one file, password-protected unless you choose otherwise."),
        std::nullopt, std::nullopt, exportButton));

    auto* importButton = new QPushButton(QStringLiteral("Import History…"));
    importButton->setObjectName(QStringLiteral("storage.import-history-button"));
    connect(importButton, &QPushButton::clicked, this, [this] {
        openOrExplain(sources_.openImport, QStringLiteral("Import history"), [this] { model_->importHistory(); });
    });
    section->addRow(new SettingsRow(
        QStringLiteral("Import history"),
        QStringLiteral("Adds the items in a Velmora export to this computer's history. Items already here are skipped."),
        std::nullopt, std::nullopt, importButton));
    return section;
}

SettingsSection* StorageSettingsPane::makeMaintenanceSection() {
    auto* section = new SettingsSection(QStringLiteral("Maintenance"), std::nullopt);
    section->setObjectName(QStringLiteral("storage.maintenance-section"));
    clearHistoryButton_ = new QPushButton(QStringLiteral("Clear History…"));
    clearHistoryButton_->setObjectName(QStringLiteral("storage.clear-history-button"));
    // The click only makes a request; it is up to the model what follows.
    connect(clearHistoryButton_, &QPushButton::clicked, this, [this] { model_->requestClearHistory(); });
    section->addRow(new SettingsRow(QStringLiteral("Clear history"),
                                    QStringLiteral("Remove every clip except your pinned items and snippets."),
                                    std::nullopt, std::nullopt, clearHistoryButton_));

    // Must stay the last of the widgets that refresh() uses to be created, because refresh() takes
    // a set clearAllButton_ as the sign that the pane is complete. If a section with such widgets
    // is added after this one, that test has to change too.
    clearAllButton_ = new TintedPushButton(QStringLiteral("Clear All…"), SettingsTheme::destructive, "trash");
    clearAllButton_->setObjectName(QStringLiteral("storage.clear-all-data-button"));
    // Nothing is deleted by the click itself. The model can have the question put to the user
    // through confirmClearAll, which leads to askClearAll(), and the answer goes back to it from
    // there.
    connect(clearAllButton_, &QPushButton::clicked, this, [this] { model_->requestClearAll(); });
    section->addRow(new SettingsRow(
        QStringLiteral("Clear all stored data"),
        QStringLiteral("Permanently delete every clipboard item on this computer, including pinned ones. If you sync "
                       "with a Velmora Account, your other computers delete them too."),
        std::nullopt, std::nullopt, clearAllButton_));
    return section;
}

// Brings the picker in line with the model in two steps: the list is rebuilt if its entries differ
// from those shown, then the stored limit is selected. The second step runs even for an unchanged
// list, since the limit may have changed alone.
void StorageSettingsPane::refreshHistoryLimitPicker() {
    const auto entries = model_->historyLimitEntries();
    const std::int64_t current = model_->historyLimit();
    if (entries != shownLimitEntries_) {
        // Clearing and filling the box moves its current index; the blocker keeps those steps from
        // being signalled as changes.
        const QSignalBlocker blocker(historyLimitPicker_);
        historyLimitPicker_->clear();
        for (const auto& entry : entries) {
            historyLimitPicker_->addItem(storageText(entry.title), QVariant::fromValue<qlonglong>(entry.tag));
        }
        // Must be updated together with the items, because the activated handler looks up the
        // chosen limit here by position.
        shownLimitEntries_ = entries;
    }
    // Finds the entry by its tag, not its title. With tags 100, 500 and 1000 and a limit of 500 it
    // selects index 1. If no tag matches, the box keeps the selection it has.
    for (std::size_t i = 0; i < shownLimitEntries_.size(); ++i) {
        if (shownLimitEntries_[i].tag != current) continue;
        const QSignalBlocker blocker(historyLimitPicker_);
        historyLimitPicker_->setCurrentIndex(static_cast<int>(i));
        break;
    }
}

// Copies the model's whole state into the widgets and can be called at any time and any number of
// times. It returns at once while the pane is still being built: the model may report a change
// before model_ is assigned or before the last section exists, and the pointers used below would
// be null.
void StorageSettingsPane::refresh() {
    if (!model_ || !clearAllButton_) return;
    refreshHistoryLimitPicker();
    // The field is told only when the stored number differs from the last one seen, so a refresh
    // for another reason does not disturb a number being typed. shownMaxStorage_ starts at -1, so
    // a stored 0 also counts as new on the first pass.
    if (const auto stored = model_->maxStorageMB(); stored != shownMaxStorage_) {
        shownMaxStorage_ = stored;
        maxStorageField_->boundValueChanged();
    }
    footerSummary_->setText(storageText(model_->historyFooterSummary()));
    const auto disclosure = model_->launchWindowDisclosure();
    footerDisclosure_->setVisible(disclosure.has_value());
    footerDisclosure_->setText(storageText(disclosure.value_or(std::string())));

    // Empty until the figures are known. The gauge and the oldest and newest items can also be
    // missing on their own, for which only their own row is hidden.
    const auto lines = model_->storageLines();
    storageLoading_->setVisible(!lines);
    for (QWidget* row : {clipboardItemsRow_, encryptedFilesRow_, storageUsedRow_}) row->setVisible(lines.has_value());
    gaugeRow_->setVisible(lines && lines->gauge);
    oldestRow_->setVisible(lines && lines->oldestItem);
    newestRow_->setVisible(lines && lines->newestItem);
    storageFooter_->setVisible(lines.has_value());
    // Without figures the old texts stay in the labels, which does no harm as their rows are
    // hidden. The same goes for a missing gauge: the row keeps the previous one, out of sight.
    if (lines) {
        clipboardItemsValue_->setText(storageText(lines->clipboardItems));
        encryptedFilesValue_->setText(storageText(lines->encryptedFiles));
        storageUsedValue_->setText(storageText(lines->storageUsed));
        if (lines->gauge) gaugeRow_->setGauge(*lines->gauge);
        gaugeRow_->setMeasure(storageText(lines->gaugeMeasure.value_or(std::string())));
        oldestValue_->setText(storageText(lines->oldestItem.value_or(std::string())));
        newestValue_->setText(storageText(lines->newestItem.value_or(std::string())));
        storageFooter_->setText(storageText(lines->footer));
    }

    recentlyDeletedSection_->setVisible(model_->showsRecentlyDeleted());
    recentlyDeletedCount_->setText(storageText(model_->recentlyDeletedCountText()));

    const auto review = model_->reviewRows();
    // The section and its rows are hidden separately, so a section with one thing to tell shows
    // only that row.
    reviewSection_->setVisible(review.isShown());
    setSubtitle(setAsideRow_, review.setAsideSubtitle);
    // The button follows its own flag, so the row can tell about history set aside without
    // offering to dismiss it.
    dismissButton_->setVisible(review.showsDismiss);
    setSubtitle(largeItemsRow_, review.largeItemsSubtitle);
    setSubtitle(unreferencedRow_, review.unreferencedFilesSubtitle);

    clearHistoryButton_->setEnabled(model_->clearHistoryEnabled());
    clearAllButton_->setEnabled(model_->clearAllEnabled());
    if (widget()) widget()->update();

    // The figures and the review arrive after the pane is shown and make it taller: a section a
    // search result scrolled to when it appeared is scrolled to again once they are in.
    if (model_->hasSettled() && !settledShown_) {
        // Set before scrolling, so this happens once in the life of the pane: later refreshes do
        // not pull the user back to the section, and a refresh caused by the scrolling does not
        // start it again.
        settledShown_ = true;
        if (const auto target = scrollTarget()) {
            // Cleared first so that the next call brings a new target and not the one already set.
            setScrollTarget(std::nullopt);
            setScrollTarget(target);
        }
    }
}

// Tests the opener but does not call it; what happens is left to `open`, which runs before this
// returns. The buttons pass a call to the model and present() passes the opener itself, so both
// give the same notice for an empty opener.
void StorageSettingsPane::openOrExplain(const SheetOpener& opener, const QString& what,
                                        const std::function<void()>& open) {
    if (!opener) {
        showNotice(what, QString::fromUtf8(StorageSettingsPaneModel::unavailableText));
        return;
    }
    open();
}

// Turns the sheet the model asks for into its opener and the title used if that opener is empty.
// The test is made again here, although the buttons make it too, because the model's request
// arrives through a callback and does not depend on a button.
void StorageSettingsPane::present(StorageSettingsPaneModel::Sheet sheet) {
    using Sheet = StorageSettingsPaneModel::Sheet;
    const SheetOpener* opener = nullptr;
    QString what;
    switch (sheet) {
    case Sheet::recentlyDeleted: opener = &sources_.openRecentlyDeleted; what = QStringLiteral("Recently Deleted"); break;
    case Sheet::oversizedReview: opener = &sources_.openOversizedReview; what = QStringLiteral("Large items"); break;
    case Sheet::exportHistory: opener = &sources_.openExport; what = QStringLiteral("Export history"); break;
    case Sheet::importHistory: opener = &sources_.openImport; what = QStringLiteral("Import history"); break;
    }
    // The pointer refers to a member of sources_, not to a local copy, and the function is run at
    // once. The pane is passed as the parent for the sheet.
    openOrExplain(*opener, what, [this, opener] { (*opener)(this); });
}

// Asks without blocking: open() returns at once, and the answer reaches the model later through
// finished, as either a confirmation or a cancellation. The box deletes itself when closed.
void StorageSettingsPane::askClearAll(const QString& message) {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("storage.clear-all-alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Clear All Data"));
    box->setText(QStringLiteral("Clear All Data"));
    box->setInformativeText(message);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* confirm = box->addButton(QStringLiteral("Clear All"), QMessageBox::DestructiveRole);
    // Return and Escape both lead to Cancel, so deleting everything takes a deliberate choice of
    // the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Closed any way but "Clear All" (Escape, the window's close button): cancelled.
    connect(box, &QMessageBox::finished, this, [this, box, confirm](int) {
        // The buttons are compared, not the number that comes with the signal, since QMessageBox
        // gives no standard result code for buttons added with a text of their own.
        if (box->clickedButton() == confirm) {
            model_->confirmClearAll();
        } else {
            model_->cancelClearAll();
        }
    });
    box->open();
}

// Shows a message with a single OK button and returns at once. Nobody waits for the answer, so
// nothing is connected to the box, and it deletes itself when closed.
void StorageSettingsPane::showNotice(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("storage.notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace velmora
