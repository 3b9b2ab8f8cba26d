/*
 * Shows an audit log and its export through a SecurityAuditViewModel. The controls write to the
 * model, and the model's change notice runs refresh(), which sets buttons, options and status
 * lines from the model again. The same call moves the event list: a new generation of events
 * resets it, and otherwise rows that have arrived are appended. When the list wants more rows it
 * asks the model for a page, which comes back through that same notice. Integrity reports open in
 * a dialog of their own, filled once from the reports it is given.
 */
#include "app/settings/views/SecurityAuditView.hpp"

#include "app/settings/SecurityAuditViewModel.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

namespace velmora {

namespace {

QString auditText(const std::string& text) { return QString::fromStdString(text); }

// Returns a function rather than a finished style, so the label can ask for the style whenever it
// needs it.
DesignLabel::StyleSource failureRedStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(SettingsTheme::destructive); };
}

// The result is in local time, so its date() is the user's calendar day. Fractions of a
// millisecond are cut off: 1.2345 seconds become 1234 ms.
QDateTime qtDateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.timeIntervalSince1970() * 1000.0));
}

// The way back from qtDateTime(): 1234 ms become 1.234 seconds.
Date dateOf(const QDateTime& moment) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0);
}

// A chosen day keeps the time of day the range held.
Date withDay(Date held, QDate day) {
    // Works in local time. A range end held at 3 March 23:59:59 and moved to 10 March becomes 10
    // March 23:59:59, so the last day stays covered to the same moment.
    QDateTime moment = qtDateTime(held);
    moment.setDate(day);
    return dateOf(moment);
}

// Three lines per event: the heading in the headline font, the time and the details in the caption
// font and the secondary colour. Every row has the same height, so the list lays out only what it shows.
class AuditEventDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole row itself without calling the base class, so no selection or focus is
    // painted; the list is set to NoSelection to match. Fonts, gaps and margins have to agree with
    // sizeHint(), or the third line would run out of the row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect area = option.rect.adjusted(DesignStyle::points(6), DesignStyle::points(4), -DesignStyle::points(6),
                                                -DesignStyle::points(4));
        QFont heading = option.font;
        heading.setBold(true);
        QFont caption = option.font;
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        const QColor primary = option.palette.color(QPalette::Text);
        QColor secondary = primary;
        secondary.setAlphaF(0.6);
        int y = area.top();
        // Draws one line at y and moves y below it. An empty text takes no space, so the lines
        // after it move up while the row keeps its height.
        auto line = [&](const QString& text, const QFont& font, const QColor& color) {
            if (text.isEmpty()) return;
            const QFontMetrics metrics(font);
            painter->setFont(font);
            painter->setPen(color);
            // Text wider than the row is cut with an ellipsis, so it never wraps into the next
            // line.
            painter->drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(text, Qt::ElideRight, area.width()));
            y += metrics.height() + DesignStyle::points(2);
        };
        line(index.data(SecurityAuditEventListModel::headingRole).toString(), heading, primary);
        line(index.data(SecurityAuditEventListModel::timestampRole).toString(), caption, secondary);
        line(index.data(SecurityAuditEventListModel::detailsRole).toString(), caption, secondary);
        painter->setPen(QColor(secondary.red(), secondary.green(), secondary.blue(), 40));
        // Uses the full rectangle rather than the inset area, so the separator reaches both edges
        // of the row.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    // Leaves the index unused: the height is the same for each row, with or without details, as
    // the list's uniform item sizes demand.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        QFont heading = option.font;
        heading.setBold(true);
        QFont caption = option.font;
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        // One heading, two captions, the two gaps between the three lines, and the margin above
        // and below. With a heading of 20, captions of 16 and a point equal to one pixel, this
        // gives 20 + 32 + 4 + 8 = 64.
        const int height = QFontMetrics(heading).height() + 2 * QFontMetrics(caption).height() +
                           2 * DesignStyle::points(2) + 2 * DesignStyle::points(4);
        return {DesignStyle::points(200), height};
    }
};

// Puts the label at the left edge and the value at the right. The row's layout makes the value a
// child of the row, so the caller hands over its ownership.
QWidget* labelRow(const QString& label, QWidget* value, FontSpec font) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesignLabel(label, font));
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

} // namespace

// --- SecurityAuditEventListModel -----------------------------------------------------------------

SecurityAuditEventListModel::SecurityAuditEventListModel(SecurityAuditViewModel& source, QObject* parent)
    : QAbstractListModel(parent), source_(source) {}

// For events that were replaced as a whole. shown_ is the number of rows the view has been told
// about, which can trail the source's count until reset() or sync() runs.
void SecurityAuditEventListModel::reset() {
    beginResetModel();
    shown_ = static_cast<int>(source_.eventCount());
    endResetModel();
}

// Announces rows added at the end and keeps those already shown, so the scroll position holds.
// With 50 rows shown and 80 in the source, rows 50 to 79 are inserted.
void SecurityAuditEventListModel::sync() {
    const int total = static_cast<int>(source_.eventCount());
    // Also covers a smaller count, which can't be told as an insertion; that case needs reset().
    if (total <= shown_) return;
    beginInsertRows(QModelIndex(), shown_, total - 1);
    // Has to change between begin and end, so that rowCount() gives the new number once the view
    // is told.
    shown_ = total;
    endInsertRows();
}

// Gives the announced count, not the source's. A view that saw rows before their insertion was
// signalled would lose its place.
int SecurityAuditEventListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

bool SecurityAuditEventListModel::canFetchMore(const QModelIndex& parent) const {
    // False while a page is on its way, so the view doesn't ask for the same page again.
    return !parent.isValid() && source_.hasMoreEvents() && !source_.isFetchingMoreEvents();
}

void SecurityAuditEventListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // The page arrives through the source's change notice, which calls sync().
    source_.fetchMoreEvents();
}

QVariant SecurityAuditEventListModel::data(const QModelIndex& index, int role) const {
    // Checks against the announced rows, so the source isn't asked for a row the view shouldn't
    // know of yet.
    if (!index.isValid() || index.row() >= shown_) return {};
    const auto row = source_.row(static_cast<std::size_t>(index.row()));
    switch (role) {
    case headingRole:
        return auditText(row.heading);
    case timestampRole:
        return auditText(row.timestamp);
    case detailsRole:
        return auditText(row.details);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // Assistive tools read a row as one text: heading, time and, when there are any, details.
        // Without details no comma is left at the end.
        QString text = auditText(row.heading) + QStringLiteral(", ") + auditText(row.timestamp);
        if (!row.details.empty()) text += QStringLiteral(", ") + auditText(row.details);
        return text;
    }
    default:
        return {};
    }
}

// --- IntegrityReportDetailView -------------------------------------------------------------------

IntegrityReportDetailView::Overview IntegrityReportDetailView::overviewOf(const std::vector<AuditIntegrityReport>& reports) {
    // Adds up the reports for the top of the dialog. One valid report with 10 of 10 entries and
    // one invalid with 7 of 9 give "1/2", "19" and "17"; no reports at all give "0/0", "0" and
    // "0".
    std::int64_t valid = 0;
    std::int64_t total = 0;
    std::int64_t validEntries = 0;
    for (const auto& report : reports) {
        if (report.isValid) ++valid;
        total += report.totalEntries;
        validEntries += report.validEntries;
    }
    return {std::to_string(valid) + "/" + std::to_string(reports.size()), std::to_string(total),
            std::to_string(validEntries)};
}

// Copies what it shows into labels and keeps no reference to the reports, so the caller's list may
// change while the dialog is open.
IntegrityReportDetailView::IntegrityReportDetailView(const std::vector<AuditIntegrityReport>& reports, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("security.integrity-report-details"));
    setWindowTitle(QStringLiteral("Integrity Report Details"));
    setModal(true);
    resize(DesignStyle::points(520), DesignStyle::points(460));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(DesignStyle::points(12));

    const auto semibold = VLFont::body.withWeight(FontWeight::semibold);
    const Overview overview = overviewOf(reports);
    layout->addWidget(new DesignLabel(QStringLiteral("Overview"), VLFont::popoverTitle));
    layout->addWidget(labelRow(QStringLiteral("Valid Files"), new DesignLabel(auditText(overview.validFiles), semibold), VLFont::body));
    layout->addWidget(labelRow(QStringLiteral("Total Entries"), new DesignLabel(auditText(overview.totalEntries), semibold), VLFont::body));
    layout->addWidget(labelRow(QStringLiteral("Valid Entries"), new DesignLabel(auditText(overview.validEntries), semibold), VLFont::body));

    // One formatter serves all the sections.
    const DateFormatter verified(DateFormatter::Style::shortStyle, DateFormatter::Style::shortStyle);
    for (const auto& report : reports) {
        auto* section = new QFrame;
        section->setFrameShape(QFrame::StyledPanel);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setSpacing(DesignStyle::points(6));
        auto* header = new QWidget;
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        // The style function captures the flag by value, because it lives on with the symbol after
        // the loop and the reports are gone.
        headerLayout->addWidget(new SymbolView(report.isValid ? "checkmark.circle.fill" : "exclamationmark.circle.fill",
                                               VLFont::help, [valid = report.isValid](const DesignEnvironment&) {
                                                   return ForegroundStyle::of(valid ? VLStatus::positive : VLStatus::critical);
                                               }));
        headerLayout->addWidget(new DesignLabel(auditText(report.logFile), VLFont::helpMonospaced));
        headerLayout->addStretch(1);
        sectionLayout->addWidget(header);
        auto* status = new DesignLabel(report.isValid ? QStringLiteral("Valid") : QStringLiteral("Invalid"),
                                       VLFont::helpEmphasis,
                                       report.isValid ? DesignLabel::StyleSource([](const DesignEnvironment&) {
                                           return ForegroundStyle::of(VLStatus::positive);
                                       })
                                                      : failureRedStyle());
        sectionLayout->addWidget(labelRow(QStringLiteral("Status"), status, VLFont::help));
        sectionLayout->addWidget(labelRow(
            QStringLiteral("Entries"),
            new DesignLabel(auditText(std::to_string(report.validEntries) + "/" + std::to_string(report.totalEntries)),
                            VLFont::helpMonospaced),
            VLFont::help));
        // Depends on the list of errors and not on isValid, so a valid report that carries errors
        // shows them too.
        if (!report.errors.empty()) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            sectionLayout->addWidget(line);
            sectionLayout->addWidget(new DesignLabel(QStringLiteral("Issues Found"), VLFont::helpEmphasis, failureRedStyle()));
            for (const auto& issue : report.errors) {
                auto* issueRow = new QWidget;
                auto* issueLayout = new QHBoxLayout(issueRow);
                issueLayout->setContentsMargins(0, 0, 0, 0);
                issueLayout->setSpacing(DesignStyle::points(8));
                issueLayout->addWidget(new SymbolView("exclamationmark.triangle.fill", VLFont::help,
                                                      [](const DesignEnvironment&) {
                                                          return ForegroundStyle::of(VLStatus::attention);
                                                      }),
                                       0, Qt::AlignTop);
                auto* text = new DesignLabel(auditText(issue), VLFont::help);
                // Wrapping is needed for the height limit below to mean lines of text rather than
                // one long line.
                text->setWordWrap(true);
                // At most three lines.
                text->setMaximumHeight(3 * text->fontMetrics().lineSpacing());
                issueLayout->addWidget(text, 1);
                sectionLayout->addWidget(issueRow);
            }
        }
        sectionLayout->addWidget(labelRow(QStringLiteral("Verified"),
                                          new DesignLabel(auditText(verified.format(report.verificationDate)),
                                                          VLFont::help, secondaryTextStyle()),
                                          VLFont::help));
        layout->addWidget(section);
    }
    // Takes up the spare height, so a few sections stay together at the top instead of spreading
    // out.
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox;
    auto* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("security.integrity-report-done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Added outside the scroll area, so Done stays in view however long the reports are.
    outer->addWidget(buttons);
}

// --- SecurityAuditView -----------------------------------------------------------------------------

SecurityAuditView::SecurityAuditView(std::unique_ptr<SecurityAuditViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("security.audit-view"));
    // refresh() uses the widgets without null checks, so the model must not send a notice until
    // the constructor has built them. The model is first told to start in showEvent(), well after
    // that.
    model_->setChanged([this] { refresh(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(12));

    auto* range = new QHBoxLayout;
    range->setSpacing(DesignStyle::points(12));
    // Takes the member pointer by reference, so one lambda builds both fields and fills in from_
    // and to_.
    auto picker = [this](const QString& title, QDateEdit*& edit, Date date) {
        auto* box = new QVBoxLayout;
        box->addWidget(new DesignLabel(title, VLFont::help));
        edit = new QDateEdit(qtDateTime(date).date());
        edit->setCalendarPopup(true);
        edit->setAccessibleName(title);
        box->addWidget(edit);
        return box;
    };
    // The fields take the model's range here, before their signals are connected, so the first
    // values aren't written back. refresh() leaves both fields alone.
    range->addLayout(picker(QStringLiteral("From"), from_, model_->startDate()));
    range->addLayout(picker(QStringLiteral("To"), to_, model_->endDate()));
    // The field knows only a day. The time of day comes from the model's current value, which is
    // read at the moment of the change.
    connect(from_, &QDateEdit::dateChanged, this, [this](QDate day) { model_->setStartDate(withDay(model_->startDate(), day)); });
    connect(to_, &QDateEdit::dateChanged, this, [this](QDate day) { model_->setEndDate(withDay(model_->endDate(), day)); });
    range->addStretch(1);
    load_ = new QPushButton(QStringLiteral("Load"));
    export_ = new QPushButton(QStringLiteral("Export"));
    connect(load_, &QPushButton::clicked, this, [this] { model_->load(); });
    connect(export_, &QPushButton::clicked, this, [this] { model_->exportLogs(); });
    range->addWidget(load_, 0, Qt::AlignBottom);
    range->addWidget(export_, 0, Qt::AlignBottom);
    layout->addLayout(range);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(DesignStyle::points(16));
    includeReport_ = new QCheckBox(QStringLiteral("Include Integrity Report"));
    validate_ = new QCheckBox(QStringLiteral("Validate Signatures"));
    connect(includeReport_, &QCheckBox::toggled, this, [this](bool on) { model_->setIncludeIntegrityReport(on); });
    connect(validate_, &QCheckBox::toggled, this, [this](bool on) { model_->setValidateSignatures(on); });
    toggles->addWidget(includeReport_);
    toggles->addWidget(validate_);
    toggles->addStretch(1);
    layout->addLayout(toggles);

    auto* formatRow = new QHBoxLayout;
    formatRow->setSpacing(DesignStyle::points(8));
    formatRow->addWidget(new DesignLabel(QStringLiteral("Format"), VLFont::body));
    format_ = new QComboBox;
    // The order matters: JSON is index 0 and CSV index 1, both in the handler below and in
    // refresh(). A new format has to be added in all three places.
    format_->addItem(QStringLiteral("JSON"));
    format_->addItem(QStringLiteral("CSV"));
    format_->setFixedWidth(DesignStyle::points(120));
    format_->setAccessibleName(QStringLiteral("Format"));
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setExportFormat(index == 1 ? AuditExportFormat::csv : AuditExportFormat::json);
    });
    formatRow->addWidget(format_);
    details_ = new QPushButton(QStringLiteral("Details"));
    // The reports are fetched at the click, so the dialog shows the ones the model holds then.
    connect(details_, &QPushButton::clicked, this, [this] { openDetails(model_->integrityReports()); });
    formatRow->addWidget(details_);
    formatRow->addStretch(1);
    layout->addLayout(formatRow);

    // This label and the status widgets that follow are created once and stay in the layout;
    // refresh() shows or hides them as the model's state changes.
    loading_ = new DesignLabel(QString::fromUtf8(SecurityAuditViewModel::loadingText), VLFont::help, secondaryTextStyle());
    layout->addWidget(loading_);
    policy_ = new DesignLabel(QString::fromUtf8(SecurityAuditViewModel::policyDisabledText), VLFont::help,
                              [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::attention); });
    layout->addWidget(policy_);
    error_ = new DesignLabel(QString(), VLFont::body, failureRedStyle());
    error_->setObjectName(QStringLiteral("security.audit-error"));
    error_->setWordWrap(true);
    layout->addWidget(error_);

    exportedRow_ = new QWidget;
    auto* exportedLayout = new QHBoxLayout(exportedRow_);
    exportedLayout->setContentsMargins(0, 0, 0, 0);
    exported_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    showInFileManager_ = new BrandLinkButton(QStringLiteral("Show in File Manager"));
    connect(showInFileManager_, &QPushButton::clicked, this, [this] {
        const auto& file = model_->exportURL();
        // The button belongs to the row that appears with the export text, while the file is a
        // separate optional, so it is checked on its own.
        if (!file) return;
        // The folder is opened, not the exported file itself. The text is copied into the
        // callback, which may run after the model has moved on to another export.
        const QString folder = QString::fromStdString(file->parent_path().string());
        // Told once the desktop's opener has answered: starting it is not yet opening the folder.
        const QPointer<SecurityAuditView> view(this);
        const std::string link = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toStdString();
        DesktopLinks::shared()->open(
            link,
            [view, folder](bool opened) {
                // The answer can come after the view was closed and deleted; the QPointer is null
                // then, and no message is shown. A folder that did open needs none either.
                if (opened || !view) return;
                QMessageBox::warning(view, QStringLiteral("Show in File Manager"),
                                     QStringLiteral("The file manager couldn't be opened. The file is in ") + folder +
                                         QStringLiteral("."));
            },
            false);
    });
    exportedLayout->addWidget(exported_);
    exportedLayout->addWidget(showInFileManager_);
    exportedLayout->addStretch(1);
    layout->addWidget(exportedRow_);

    summary_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    counts_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption2), secondaryTextStyle());
    layout->addWidget(summary_);
    layout->addWidget(counts_);

    chainRow_ = new QWidget;
    auto* chainLayout = new QHBoxLayout(chainRow_);
    chainLayout->setContentsMargins(0, 0, 0, 0);
    chain_ = new DesignLabel(QString(), VLFont::body);
    chain_->setObjectName(QStringLiteral("security.audit-chain-status"));
    chain_->setWordWrap(true);
    chainDetails_ = new QPushButton(QStringLiteral("Details"));
    chainDetails_->setObjectName(QStringLiteral("security.audit-chain-details"));
    // Opens the chain's reports, whereas the other Details button opens the integrity reports; the
    // two lists are kept apart in the model.
    connect(chainDetails_, &QPushButton::clicked, this, [this] { openDetails(model_->chainReports()); });
    chainLayout->addWidget(chain_, 1);
    chainLayout->addWidget(chainDetails_);
    layout->addWidget(chainRow_);

    listModel_ = new SecurityAuditEventListModel(*model_, this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("security.audit-event-list"));
    // The list measures one row and uses its size for all of them, so a long log needs no
    // measuring per event. This holds only while the delegate's height doesn't depend on the row.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list doesn't take ownership of a delegate through this call, so the delegate is made its
    // child.
    list_->setItemDelegate(new AuditEventDelegate(list_));
    list_->setModel(listModel_);
    layout->addWidget(list_, 1);
    // Every status widget has been created regardless of state, so this call hides those that
    // don't apply and gives the list its first rows.
    refresh();
}

SecurityAuditView::~SecurityAuditView() = default;

// Starts the model at the first showing rather than at construction, so a pane that is never
// opened does no such work. Showing it again doesn't repeat the start.
void SecurityAuditView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    // Set before the call, so a show event that arrives during appeared() can't start the model
    // twice.
    appeared_ = true;
    model_->appeared();
}

// The dialog frees itself when closed, and open() returns at once. The reports are needed only
// during this call, since the dialog copies their texts.
void SecurityAuditView::openDetails(const std::vector<AuditIntegrityReport>& reports) {
    auto* details = new IntegrityReportDetailView(reports, this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->open();
}

// Can run at any time and as often as wanted, since it only carries the model's state into the
// widgets. Each optional text both decides whether its label is visible and fills it, and an
// absent one clears the old text too.
void SecurityAuditView::refresh() {
    const SecurityAuditViewModel& model = *model_;
    load_->setEnabled(model.canLoad());
    export_->setEnabled(model.canExport());
    {
        // Without the blockers, setting a changed value would emit the same signals as a click,
        // write to the model again and could lead back here through its notice. The block scope
        // gives the signals back as soon as the three controls are set.
        const QSignalBlocker blockInclude(includeReport_);
        const QSignalBlocker blockValidate(validate_);
        const QSignalBlocker blockFormat(format_);
        includeReport_->setChecked(model.includeIntegrityReport());
        validate_->setChecked(model.validateSignatures());
        format_->setCurrentIndex(model.exportFormat() == AuditExportFormat::csv ? 1 : 0);
    }
    details_->setVisible(!model.integrityReports().empty());
    loading_->setVisible(model.isLoading());
    policy_->setVisible(model.exportDisabledByPolicy());
    error_->setVisible(model.errorMessage().has_value());
    error_->setText(model.errorMessage() ? auditText(*model.errorMessage()) : QString());
    exportedRow_->setVisible(model.exportedText().has_value());
    exported_->setText(model.exportedText() ? auditText(*model.exportedText()) : QString());
    summary_->setVisible(model.exportIntegritySummary().has_value());
    summary_->setText(model.exportIntegritySummary() ? auditText(*model.exportIntegritySummary()) : QString());
    const auto counts = model.integrityCountsLine();
    counts_->setVisible(counts.has_value());
    counts_->setText(counts ? auditText(*counts) : QString());
    const auto chain = model.chainStatusText();
    chainRow_->setVisible(chain.has_value());
    chain_->setText(chain ? auditText(*chain) : QString());
    // A broken chain stands out in red, semibold and at body size; the other states use the small
    // secondary text. Both style and font are set each time, so a chain that recovers loses the
    // emphasis.
    const bool broken = model.chainState() == SecurityAuditViewModel::ChainState::broken;
    chain_->setStyleSource(broken ? failureRedStyle() : secondaryTextStyle());
    chain_->setFontSpec(broken ? VLFont::body.withWeight(FontWeight::semibold) : VLFont::help);
    // The button sits inside chainRow_, so it appears only when there is a chain status as well as
    // a report.
    chainDetails_->setVisible(!model.chainReports().empty());
    // The count alone can't show that events were replaced: 50 new ones after 50 old ones would
    // look unchanged to sync(). The generation tells the two apart.
    if (model.eventsGeneration() != shownGeneration_) {
        shownGeneration_ = model.eventsGeneration();
        listModel_->reset();
    } else {
        // Same generation, so the rows already shown still stand and only later ones are added.
        // Does nothing when the notice was about something else.
        listModel_->sync();
    }
}

} // namespace velmora
