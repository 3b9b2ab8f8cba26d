/*
 * Builds the widgets once in the constructor and afterwards only rewrites their changeable parts
 * in refresh(). A user action goes to the model, the model reports a change, the observer queues a
 * refresh, and refresh() reads the new state back into the widgets. The picked role, save state
 * and error therefore live in the model alone. The error alert is opened from refresh() too, one
 * at a time.
 */
#include "app/collaboration/views/MemberDetailSheet.hpp"

#include "app/collaboration/MemberDetailModel.hpp"
#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

using MemberSheetStyle::text;

MemberDetailSheet::MemberDetailSheet(Executor& main, std::shared_ptr<MemberDetailModel> model, QWidget* parent)
    : QDialog(parent), main_(main), model_(std::move(model)) {
    const auto sheetFrame =
        MemberSheetStyle::frameSheet(*this, "memberDetail.sheet", text(MemberDetailModel::navigationTitle), 460,
                                     QStringLiteral("Close"), "memberDetail.close");
    auto* layout = sheetFrame.column;
    close_ = sheetFrame.leading;

    const auto section = model_->memberSection();
    auto* member = new SettingsSection(QStringLiteral("Member"));
    // Makes the three read-only labels. Their text is set here once, and refresh() does not
    // rewrite it.
    const auto value = [](const std::string& shown, const char* name, FontSpec font) {
        auto* label = new DesignLabel(QString::fromStdString(shown), font, secondaryTextStyle());
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAccessibleName(QString::fromStdString(shown));
        return label;
    };
    userId_ = value(section.userId, "memberDetail.userId", VLFont::helpMonospaced);
    joined_ = value(section.joinedText, "memberDetail.joined", VLFont::body);
    status_ = value(std::string(section.statusText), "memberDetail.status", VLFont::body);
    member->addRow(new SettingsRow(QStringLiteral("User ID"), userId_));
    member->addRow(new SettingsRow(QStringLiteral("Joined"), joined_));
    member->addRow(new SettingsRow(QStringLiteral("Status"), status_));
    layout->addWidget(member);

    auto* roleSection = new SettingsSection(QStringLiteral("Role"));
    role_ = new QComboBox;
    role_->setObjectName("memberDetail.role");
    role_->setAccessibleName(QStringLiteral("Role"));
    // Items go in with no data of their own, so a picker index is an index into options: item 2
    // stands for options[2]. The activated handler and refresh() both count on this order.
    for (const auto& option : model_->roleSection().options) role_->addItem(text(option.title));
    roleSection->addRow(new SettingsRow(QStringLiteral("Role"), role_));
    description_ = new DesignLabel(QString(), VLFont::metadata, secondaryTextStyle());
    description_->setObjectName("memberDetail.roleDescription");
    description_->setWordWrap(true);
    roleSection->addRow(description_);
    layout->addWidget(roleSection);

    permissions_ = new SettingsSection(QStringLiteral("Permissions"));
    // The permission rows get a container of their own, so refresh() can empty its layout without
    // touching the section around it.
    permissionList_ = new QWidget;
    permissionList_->setObjectName("memberDetail.permissions");
    permissionRows_ = new QVBoxLayout(permissionList_);
    permissionRows_->setContentsMargins(0, 0, 0, 0);
    permissionRows_->setSpacing(10);
    permissions_->addRow(permissionList_);
    layout->addWidget(permissions_);

    saveSection_ = new QWidget;
    auto* saveRow = new QHBoxLayout(saveSection_);
    saveRow->setContentsMargins(0, 0, 0, 0);
    save_ = new BrandProminentButton(QStringLiteral("Save Role"));
    save_->setObjectName("memberDetail.save");
    save_->setAccessibleName(QStringLiteral("Save Role"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = new VLSpinner;
    spinner_->setAccessibleName(QStringLiteral("Saving"));
    saveRow->addWidget(save_, 1);
    saveRow->addWidget(spinner_);
    layout->addWidget(saveSection_);
    layout->addStretch(1);

    connect(close_, &QPushButton::clicked, this, [this] { model_->close(); });
    // activated comes only from a choice by the user, so setCurrentIndex in refresh() does not
    // return here as a new selection.
    connect(role_, &QComboBox::activated, this, [this](int index) {
        const auto options = model_->roleSection().options;
        model_->setSelectedRole(options.at(static_cast<std::size_t>(index)).role);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        auto saving = model_->saveRoleChange();
        // The click does not wait for the save. Progress and failure show up later, through the
        // model's changes and refresh().
        spawn(main_, std::move(saving));
    });

    // The model is shared and can outlive the sheet, so the observer holds a pointer that turns
    // null with it.
    QPointer<MemberDetailSheet> self(this);
    changes_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    refresh();
}

MemberDetailSheet::~MemberDetailSheet() {
    // Without this, an alert destroyed while the sheet is being torn down would call
    // scheduleRefresh() on a sheet whose members are gone.
    if (alert_) alert_->disconnect(this);
}

// Reads the labels back from the property refresh() puts on each row, so the answer is what is
// listed now, not what a pending refresh will list.
QStringList MemberDetailSheet::permissionLabels() const {
    QStringList labels;
    for (int i = 0; i < permissionRows_->count(); ++i) {
        if (auto* entry = permissionRows_->itemAt(i)->widget())
            labels.push_back(entry->property("permissionLabel").toString());
    }
    return labels;
}

// Merges changes: three of them before the event loop turns give one refresh. Queueing also keeps
// refresh() from running inside the model's notification.
void MemberDetailSheet::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void MemberDetailSheet::refresh() {
    // Cleared first, so a change reported during this pass queues another one.
    refreshQueued_ = false;
    const auto roles = model_->roleSection();
    // When no option matches the selected role, the picker keeps its current index.
    for (std::size_t i = 0; i < roles.options.size(); ++i) {
        if (roles.options[i].role == model_->state().selectedRole) role_->setCurrentIndex(static_cast<int>(i));
    }
    role_->setEnabled(roles.pickerEnabled);
    description_->setText(text(roles.description));

    // takeAt hands over the layout item but not its widget, so both are deleted; it returns null
    // once the layout is empty.
    while (auto* item = permissionRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& entry : model_->permissionEntries()) {
        auto* row = new QWidget;
        row->setProperty("permissionLabel", text(entry.label));
        row->setAccessibleName(text(entry.label));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(new DesignLabel(text(entry.label), VLFont::metadata));
        auto* description = new DesignLabel(text(entry.description), VLFont::help, secondaryTextStyle());
        description->setWordWrap(true);
        column->addWidget(description);
        permissionRows_->addWidget(row);
    }

    const auto save = model_->saveSection();
    saveSection_->setVisible(save.isShown);
    save_->setEnabled(save.isEnabled);
    save_->setText(save.showsProgress ? QStringLiteral("Saving…") : text(save.title));
    spinner_->setVisible(save.showsProgress);

    // An alert that is still up blocks a second one.
    if (!alert_) {
        if (const auto failure = model_->errorAlert(); failure.isShown) {
            QPointer<MemberDetailSheet> self(this);
            alert_ = MemberSheetStyle::openAlert(this, failure, [self] {
                if (self) self->model_->acknowledgeError();
            });
            // Looks again once the alert is gone, so an error that came up meanwhile is still
            // shown.
            connect(alert_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
        }
    }
    // The permission list and the save row change the height needed.
    adjustSize();
}

} // namespace velmora
