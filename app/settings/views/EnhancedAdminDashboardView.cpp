/*
 * Builds the administrator dashboard as a form of five sections and keeps three of them current.
 * The constructor creates the models, then the sections, then the subscriptions, since a refresh
 * needs the widgets to exist. Publications from the policy managers and the audit exporter all
 * lead to refresh(). It discards and recreates the rows of the overview and audit sections but
 * updates the policy controls in place, while the roles and single sign-on sections are written
 * once. Policy edits go to EnterpriseDashboardModel, and exports go through the exporter that the
 * export sheet shares.
 */
#include "app/settings/views/EnhancedAdminDashboardView.hpp"

#include "app/settings/EnterpriseDashboardModel.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/security/audit/AuditLogExporter.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/settings/AuditExportSheetModel.hpp"
#include "app/settings/views/AuditExportSheet.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmora {

namespace {

QString dashboardText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// There is no default case, so a compiler can warn when a new tone is added without a colour. The
// info tone leaves the switch and shares the final return, which also gives an unlisted value a
// colour.
DynamicColor dashboardToneColor(DashboardTone tone) {
    switch (tone) {
    case DashboardTone::positive:
        return VLStatus::positive;
    case DashboardTone::attention:
        return VLStatus::attention;
    case DashboardTone::critical:
        return VLStatus::critical;
    case DashboardTone::info:
        break;
    }
    return VLStatus::info;
}

// The colour is captured by value because the label may ask for its style long after this call has
// returned.
DesignLabel::StyleSource dashboardToneStyle(DashboardTone tone) {
    const DynamicColor color = dashboardToneColor(tone);
    return [color](const DesignEnvironment&) { return ForegroundStyle::of(color); };
}

// Returns a card without a parent. The caller has to put it into a layout, which then gives it
// one; refreshOverview() does so at once.
QWidget* dashboardStatusCard(const DashboardStatusCard& card) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* icon = new SymbolView(card.icon, VLFont::lockupGlyph, dashboardToneStyle(card.tone));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* value = new DesignLabel(dashboardText(card.value), VLFont::popoverTitle);
    value->setAlignment(Qt::AlignHCenter);
    value->setWordWrap(true);
    layout->addWidget(value);
    auto* title = new DesignLabel(dashboardText(card.title), VLFont::help, secondaryTextStyle());
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    return widget;
}

QWidget* dashboardViolationRow(const DashboardViolationRow& violation) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SymbolView(violation.icon, VLFont::body, dashboardToneStyle(violation.tone)));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new DesignLabel(dashboardText(violation.requirement), VLFont::body));
    texts->addWidget(new DesignLabel(dashboardText(violation.currentLine), VLFont::help, secondaryTextStyle()));
    layout->addLayout(texts, 1);
    // The texts before it have the stretch, so the severity sits at its natural width at the far
    // end of the row.
    layout->addWidget(new DesignLabel(dashboardText(violation.severityText), VLFont::helpEmphasis,
                                      dashboardToneStyle(violation.tone)));
    return row;
}

// The row takes over the value label as its child. The caller may keep the pointer to change the
// text later, as the policy section does, but must not delete the label.
QWidget* dashboardLabelledValue(const QString& label, DesignLabel* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesignLabel(label, VLFont::body), 1);
    layout->addWidget(value);
    return row;
}

// Empties a layout of its direct widgets. Widgets inside a nested layout would stay behind, so
// whatever goes into these row layouts must be wrapped in a single widget first, as the refresh
// methods do. deleteLater() matters because a refresh may be started by a control that sits in one
// of the rows.
void clearDashboardRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

// Reads when a file was created, in whole seconds; the nanoseconds are dropped, so 10.9 s becomes
// 10 s. A symbolic link is not followed, so the time would be that of the link. Any failure gives
// no date, and the export row then leaves its date line out.
std::optional<Date> dashboardFileBirth(const std::filesystem::path& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    // statx() can succeed on a file system that records no creation time. The mask says whether
    // the field was filled in; without this test such a file would show a date taken from a zeroed
    // structure.
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return Date::fromTimeIntervalSince1970(static_cast<double>(info.stx_btime.tv_sec));
}

// Built at the first use and shared from then on by the policy times and the export rows.
const DateFormatter& dashboardDateFormatter() {
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return formatter;
}

// The parameters are taken by value because they live in the coroutine's frame while it is
// suspended. The shared pointer keeps the export model alive even if the dashboard closes during
// the export, and the QPointer shows whether there is still a view to update.
Task<void> runDashboardQuickExport(std::shared_ptr<AuditQuickExportModel> quick,
                                   QPointer<EnhancedAdminDashboardView> view) {
    auto exporting = quick->run();
    co_await std::move(exporting);
    // The error of a quick export is not among the watched values, so the view has to be refreshed
    // by hand when the run ends.
    if (view) view->refresh();
}

} // namespace

EnhancedAdminDashboardView::EnhancedAdminDashboardView(Sources sources, QWidget* parent)
    : SettingsForm(parent), sources_(std::move(sources)) {
    // Checked before the first use: the subscriptions below dereference both. A caller has to be
    // ready for the exception.
    if (!sources_.main || !sources_.exporter) {
        throw std::invalid_argument("The administrator dashboard needs the main executor and the audit exporter");
    }
    EnterpriseDashboardModel::Environment environment;
    environment.adminPolicy = sources_.adminPolicy;
    environment.enterprisePolicy = sources_.enterprisePolicy;
    environment.managedPolicy = sources_.managedPolicy;
    environment.clock = sources_.clock;
    environment.formatDateTime = [](Date date) { return dashboardDateFormatter().format(date); };
    // Must exist before the sections are made, because makePolicySection() asks the model which
    // rows there are.
    model_ = std::make_unique<EnterpriseDashboardModel>(std::move(environment));
    quickExport_ = std::make_shared<AuditQuickExportModel>(sources_.exporter);

    addSection(makeOverviewSection());
    addSection(makeRolesSection());
    addSection(makePolicySection());
    addSection(makeAuditSection());
    addSection(makeSingleSignOnSection());

    QPointer<EnhancedAdminDashboardView> self(this);
    // The parameter is generic so that one lambda can serve five publications with different value
    // types. The value itself is not needed, since refresh() reads everything again.
    const auto redraw = [self](const auto&) {
        if (self) self->refresh();
    };
    watches_.push_back(sources_.adminPolicy->policy.subscribe(*sources_.main, redraw));
    watches_.push_back(sources_.enterprisePolicy->resolvedPolicy.subscribe(*sources_.main, redraw));
    watches_.push_back(sources_.enterprisePolicy->activeSource.subscribe(*sources_.main, redraw));
    watches_.push_back(sources_.exporter->isExporting.subscribe(*sources_.main, redraw));
    watches_.push_back(sources_.exporter->lastExport.subscribe(*sources_.main, redraw));
    // Fills in the first values. The sections made above hold empty containers and blank labels
    // until this call.
    refresh();
}

EnhancedAdminDashboardView::~EnhancedAdminDashboardView() = default;

// Repeats the whole update whatever the cause. It may be called again at any time once the
// constructor has made the sections.
void EnhancedAdminDashboardView::refresh() {
    refreshOverview();
    refreshPolicy();
    refreshAudit();
}

SettingsSection* EnhancedAdminDashboardView::makeOverviewSection() {
    auto* section = new SettingsSection(QStringLiteral("Organization"));
    auto* body = new QWidget;
    overviewRows_ = new QVBoxLayout(body);
    overviewRows_->setContentsMargins(0, 0, 0, 0);
    section->addRow(body);
    return section;
}

// The number of violations can differ from one refresh to the next, so the rows are made anew
// instead of being matched to the old ones.
void EnhancedAdminDashboardView::refreshOverview() {
    clearDashboardRows(overviewRows_);
    const auto overview = model_->overview();
    auto* cards = new QWidget;
    auto* cardsLayout = new QHBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(16);
    // Equal stretch gives both cards the same share of the width however long their values are.
    cardsLayout->addWidget(dashboardStatusCard(overview.policySource), 1);
    cardsLayout->addWidget(dashboardStatusCard(overview.compliance), 1);
    overviewRows_->addWidget(cards);
    for (const auto& violation : overview.violations) overviewRows_->addWidget(dashboardViolationRow(violation));
}

// The titles and permission lines come from static functions of the role alone, so nothing here
// has to be refreshed.
SettingsSection* EnhancedAdminDashboardView::makeRolesSection() {
    auto* section = new SettingsSection(QStringLiteral("Members & Roles"),
                                        QString::fromUtf8(EnterpriseDashboardModel::rolesFooter));
    for (const OrgRole role : allOrgRoles) {
        auto* entry = new QWidget;
        auto* layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(new DesignLabel(dashboardText(EnterpriseDashboardModel::roleTitle(role)),
                                          VLFont::body.withWeight(FontWeight::semibold)));
        auto* line = new DesignLabel(dashboardText(EnterpriseDashboardModel::permissionLine(role)), VLFont::help,
                                     secondaryTextStyle());
        line->setWordWrap(true);
        layout->addWidget(line);
        section->addRow(entry);
    }
    return section;
}

SettingsSection* EnhancedAdminDashboardView::makePolicySection() {
    auto* section = new SettingsSection(QStringLiteral("Admin Policy"));
    resolvedBox_ = new QWidget;
    auto* resolvedLayout = new QVBoxLayout(resolvedBox_);
    resolvedLayout->setContentsMargins(0, 0, 0, 0);
    resolvedSource_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    resolvedAt_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    resolvedOrganization_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    resolvedLayout->addWidget(dashboardLabelledValue("Source", resolvedSource_));
    resolvedLayout->addWidget(dashboardLabelledValue("Resolved At", resolvedAt_));
    // The row is kept as well as its label, so that the caption disappears together with the value
    // when no organization is known.
    resolvedOrganizationRow_ = dashboardLabelledValue("Organization", resolvedOrganization_);
    resolvedLayout->addWidget(resolvedOrganizationRow_);
    section->addRow(resolvedBox_);

    // The set of controls is settled here, once. refreshPolicy() goes through the same rows later
    // but only adjusts the controls that already exist.
    for (const auto& row : model_->policyRows()) {
        if (row.isLevelPicker) {
            levelPicker_ = new QComboBox;
            levelPicker_->setObjectName("enterprise.minimum-security-level-picker");
            levelPicker_->setAccessibleName("Minimum Security Level");
            for (const auto level : {SecurityLevel::standard, SecurityLevel::high, SecurityLevel::maximum}) {
                // The level is stored as the item's data, so reading and selecting a level do not
                // depend on its position in the list.
                levelPicker_->addItem(dashboardText(rawValue(level)), static_cast<int>(level));
            }
            // activated is emitted for a choice by the user and not for setCurrentIndex(). The
            // selection made in refreshPolicy() therefore does not come back here as an edit.
            connect(levelPicker_, &QComboBox::activated, this, [this](int index) {
                model_->setMinimumSecurityLevel(static_cast<SecurityLevel>(levelPicker_->itemData(index).toInt()));
                refresh();
            });
            section->addRow(new SettingsRow(dashboardText(row.title), levelPicker_));
            continue;
        }
        const AdminPolicyField field = row.field;
        // Only the field is captured, not the row, which is a snapshot of the policy at build
        // time. The getter looks the field up in fresh rows at each call, so the switch follows
        // changes made elsewhere. A field that is no longer listed reads as off.
        SettingsToggleBinding binding(
            [this, field] {
                for (const auto& current : model_->policyRows()) {
                    if (current.field == field) return current.isOn;
                }
                return false;
            },
            [this, field](bool isOn) { model_->setSwitch(field, isOn); });
        auto* toggle = new SettingsToggleRow(dashboardText(row.title), std::nullopt, std::nullopt, std::nullopt,
                                             std::move(binding));
        // Remembered separately because it is the one switch whose enabled state refreshPolicy()
        // changes.
        if (field == AdminPolicyField::allowMDMOverrides) overridesSwitch_ = toggle;
        switches_.push_back(toggle);
        section->addRow(toggle);
    }

    managedWarning_ = new QWidget;
    auto* warning = new QHBoxLayout(managedWarning_);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->addWidget(new SymbolView("exclamationmark.triangle.fill", VLFont::help,
                                      dashboardToneStyle(DashboardTone::attention)));
    warning->addWidget(new DesignLabel(EnterpriseDashboardModel::managedOverridesWarning, VLFont::help,
                                       dashboardToneStyle(DashboardTone::attention)),
                       1);
    section->addRow(managedWarning_);

    auto* apply = new BrandProminentButton("Apply Policy Now");
    apply->setObjectName(QStringLiteral("enterprise.apply-policy"));
    applyOutcome_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    applyOutcome_->setObjectName(QStringLiteral("enterprise.apply-policy-outcome"));
    applyOutcome_->setWordWrap(true);
    // The outcome text is written only here. refresh() does not touch it, so it stays on screen
    // through later updates until the button is clicked again.
    connect(apply, &QPushButton::clicked, this, [this] {
        const std::string outcome = model_->applyPolicy();
        refresh();
        applyOutcome_->setText(dashboardText(outcome));
    });
    auto* applyRow = new QWidget;
    auto* applyLayout = new QHBoxLayout(applyRow);
    applyLayout->setContentsMargins(0, 0, 0, 0);
    applyLayout->addWidget(apply);
    applyLayout->addWidget(applyOutcome_, 1);
    applyLayout->addStretch(1);
    section->addRow(applyRow);
    return section;
}

// Updates the policy controls without recreating them, so an open picker or a focused switch is
// not destroyed under the user.
void EnhancedAdminDashboardView::refreshPolicy() {
    const auto resolved = model_->resolvedRows();
    // With no resolved policy the whole box is hidden, and the old texts in it are left as they
    // are.
    resolvedBox_->setVisible(resolved.has_value());
    if (resolved) {
        resolvedSource_->setText(dashboardText(resolved->source));
        resolvedAt_->setText(dashboardText(resolved->resolvedAt));
        resolvedOrganizationRow_->setVisible(resolved->organization.has_value());
        if (resolved->organization) resolvedOrganization_->setText(dashboardText(*resolved->organization));
    }
    for (const auto& row : model_->policyRows()) {
        if (row.isLevelPicker) {
            // findData() gives -1 for a level that is not among the three items, and that index
            // leaves the picker with no selection.
            levelPicker_->setCurrentIndex(levelPicker_->findData(static_cast<int>(row.level)));
            levelPicker_->setEnabled(row.isEnabled);
        } else if (row.field == AdminPolicyField::allowMDMOverrides && overridesSwitch_) {
            overridesSwitch_->setEnabled(row.isEnabled);
        }
    }
    // No value is set on the switches. Each reads its state through its binding, and update() asks
    // for it to be drawn again.
    for (auto* toggle : switches_) toggle->update();
    managedWarning_->setVisible(model_->managedOverridesActive());
}

SettingsSection* EnhancedAdminDashboardView::makeAuditSection() {
    auto* section = new SettingsSection(QStringLiteral("Audit Logs"),
                                        QStringLiteral("Generate audit reports for compliance review and regulatory "
                                                       "submissions."));
    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(12);
    auto* report = new BrandProminentButton("Export Report...");
    auto* quick = new QPushButton("Quick Export (30 days)");
    buttonsLayout->addWidget(report);
    buttonsLayout->addWidget(quick);
    buttonsLayout->addStretch(1);
    connect(report, &QPushButton::clicked, this, [this] { openExportSheet(); });
    connect(quick, &QPushButton::clicked, this, [this] { startQuickExport(); });
    section->addRow(buttons);
    auto* body = new QWidget;
    // Only this inner container is emptied on a refresh. The two export buttons sit in a row of
    // their own and survive it, which matters because clicking one starts a refresh.
    auditRows_ = new QVBoxLayout(body);
    auditRows_->setContentsMargins(0, 0, 0, 0);
    section->addRow(body);
    return section;
}

// Rebuilds the rows from top to bottom: the last quick export's error, the running export, the
// latest result, then the earlier files. The first three are independent of each other, so several
// can show at once.
void EnhancedAdminDashboardView::refreshAudit() {
    clearDashboardRows(auditRows_);
    if (const auto& error = quickExport_->error()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView("exclamationmark.triangle.fill", VLFont::help,
                                         dashboardToneStyle(DashboardTone::critical)));
        auto* text = new DesignLabel(dashboardText(*error), VLFont::help, dashboardToneStyle(DashboardTone::critical));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        auditRows_->addWidget(row);
    }
    // The flag belongs to the exporter, so an export started from the sheet shows here as well as
    // a quick one.
    if (sources_.exporter->isExporting.get()) {
        auditRows_->addWidget(new SettingsLoadingState(QStringLiteral("Exporting...")));
    }
    if (const auto last = sources_.exporter->lastExport.get()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView("checkmark.circle.fill", VLFont::body,
                                         dashboardToneStyle(DashboardTone::positive)));
        auto* texts = new QVBoxLayout;
        texts->addWidget(new DesignLabel(dashboardText(auditLastExportText(*last)), VLFont::body));
        texts->addWidget(new DesignLabel(dashboardText(last->fileURL.filename().string()), VLFont::help,
                                         secondaryTextStyle()));
        layout->addLayout(texts, 1);
        auditRows_->addWidget(row);
    }
    const auto exports = sources_.exporter->listExports();
    // Nothing may be added after this return that should also appear when there are no files; the
    // rest of the method is about the file rows.
    if (exports.empty()) {
        auditRows_->addWidget(new DesignLabel("No previous exports", VLFont::body, secondaryTextStyle()));
        return;
    }
    const auto accent = [](const DesignEnvironment& environment) {
        return ForegroundStyle::of(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    };
    // Shows at most ten files, in the order listExports() gives them. With 12 files, indexes 0 to
    // 9 get a row; with 3, the size ends the loop.
    for (std::size_t index = 0; index < exports.size() && index < 10; ++index) {
        const auto file = exports[index];
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(auditExportFileIcon(file), VLFont::body, accent));
        auto* texts = new QVBoxLayout;
        texts->addWidget(new DesignLabel(dashboardText(file.filename().string()), VLFont::body));
        if (const auto born = dashboardFileBirth(file)) {
            texts->addWidget(new DesignLabel(dashboardText(dashboardDateFormatter().format(*born)), VLFont::help,
                                             secondaryTextStyle()));
        }
        layout->addLayout(texts, 1);
        auto* reveal = new QToolButton;
        reveal->setAutoRaise(true);
        // The icon's colour is resolved now, for this view's surroundings, and stays so until the
        // next refresh makes a new button.
        reveal->setIcon(SymbolIcons::icon("folder", DesignStyle::resolve(VLStatus::info, this)));
        reveal->setAccessibleName("Show in File Manager");
        // The path is captured by value because the list it came from is gone when the method
        // returns.
        connect(reveal, &QToolButton::clicked, this, [this, file] {
            const QPointer<EnhancedAdminDashboardView> view(this);
            // The file manager's answer may arrive after the dashboard has closed, so this
            // callback holds a QPointer instead of relying on this. A failure adds a line under
            // the file rows, one for each failed attempt, and the next audit refresh clears them
            // away. Success adds nothing.
            const auto tell = [view, file](bool shown) {
                if (shown || !view) return;
                auto* text = new DesignLabel(dashboardText(EnterpriseDashboardModel::revealFailedText(file)), VLFont::help,
                                             dashboardToneStyle(DashboardTone::critical));
                text->setObjectName(QStringLiteral("enterprise.reveal-failed"));
                text->setWordWrap(true);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                view->auditRows_->addWidget(text);
            };
            // Without a function to call, the click is answered with the same failure line, so the
            // user still sees the path.
            if (!sources_.revealInFileManager) {
                tell(false);
                return;
            }
            sources_.revealInFileManager(file, tell);
        });
        layout->addWidget(reveal);
        auditRows_->addWidget(row);
    }
}

// The sheet gets the same exporter as this view, so its exports reach the subscriptions made in
// the constructor.
void EnhancedAdminDashboardView::openExportSheet() {
    AuditExportSheet::Sources sheetSources;
    sheetSources.main = sources_.main;
    sheetSources.exporter = sources_.exporter;
    sheetSources.clock = sources_.clock;
    sheetSources.organizationId = sources_.organizationId;
    auto* sheet = new AuditExportSheet(std::move(sheetSources), window());
    // The sheet is a child of the window, so without this flag each closed sheet would stay in
    // memory until the window goes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EnhancedAdminDashboardView> self(this);
    // finished is emitted whether the sheet is accepted or rejected, so the file list is read
    // again in both cases. With this as the context, the connection ends when the view is
    // destroyed.
    connect(sheet, &QDialog::finished, this, [self] {
        if (self) self->refresh();
    });
    sheet->open();
}

// Starts the export and returns without waiting. The refresh here draws the current state straight
// away, and the coroutine refreshes once more when the run ends. The same model serves each run,
// so the error shown is whatever it holds at that moment.
void EnhancedAdminDashboardView::startQuickExport() {
    spawn(*sources_.main, runDashboardQuickExport(quickExport_, QPointer<EnhancedAdminDashboardView>(this)));
    refresh();
}

// A fixed notice with no controls. It reads nothing from the policy or the model, so refresh()
// leaves it out.
SettingsSection* EnhancedAdminDashboardView::makeSingleSignOnSection() {
    auto* section = new SettingsSection(QStringLiteral("Single Sign-On"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setSpacing(12);
    layout->addWidget(new SymbolView("key.viewfinder", VLFont::lockupGlyph, secondaryTextStyle()), 0, Qt::AlignHCenter);
    auto* headline = new DesignLabel("Single sign-on is not yet available", VLFont::popoverTitle, secondaryTextStyle());
    headline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(headline);
    auto* caption = new DesignLabel("SAML 2.0 single sign-on is in development and cannot be enabled in this release. "
                                    "Talk to us if you need it for your environment.",
                                    VLFont::help, secondaryTextStyle());
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    section->addRow(body);
    return section;
}

} // namespace velmora
