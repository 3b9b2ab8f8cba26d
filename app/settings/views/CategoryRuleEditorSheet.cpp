#include "app/settings/views/CategoryRuleEditorSheet.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/FacetedQuery.hpp"
#include "app/settings/CategoryRuleEditorSheetModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int editorSizeFieldWidth = 60;
constexpr int editorHeight = 640;

QString editorQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string editorStdString(const QString& text) { return text.toStdString(); }

QLineEdit* editorField(const QString& placeholder, const char* identifier, QWidget* parent = nullptr) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    if (identifier) field->setObjectName(identifier);
    vlRoundedTextFieldStyle(*field);
    return field;
}

QWidget* editorHBox(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return box;
}

} // namespace

CategoryRuleEditorSheet::CategoryRuleEditorSheet(CategoryRuleDraft draft, CategoryOrganizationCoordinator& coordinator,
                                                 std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), onDismiss_(std::move(onDismiss)) {
    model_ = std::make_unique<CategoryRuleEditorSheetModel>(std::move(draft), coordinator,
                                                            [this] { finish(QDialog::Accepted); });
    setObjectName("general.category-rule-editor");
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    build();
    refresh();
}

CategoryRuleEditorSheet::~CategoryRuleEditorSheet() = default;

void CategoryRuleEditorSheet::build() {
    setWindowTitle(QString::fromStdString(model_->title()));
    setFixedWidth(sheetWidth);
    resize(sheetWidth, editorHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const int inset = DesignStyle::points(SettingsMetrics::formMargin);
    title_ = new SettingsSheetTitle(QString::fromStdString(model_->title()), this);
    title_->setObjectName("general.category-rule-title");
    title_->setContentsMargins(inset, inset, inset, 0);
    layout->addWidget(title_);

    auto* form = new SettingsForm(this);
    layout->addWidget(form, 1);
    const CategoryRuleDraft& draft = model_->draft();

    // Section one: the conditions.
    auto* conditions = new SettingsSection(QStringLiteral("When a copy matches all of these"));
    app_ = editorField(QStringLiteral("Any app"), "general.category-rule-app-field");
    app_->setAccessibleName(QStringLiteral("Copied from"));
    app_->setText(QString::fromStdString(draft.sourceApp));
    choose_ = new QPushButton(QStringLiteral("Choose…"));
    choose_->setObjectName("general.category-rule-choose-app");
    choose_->setAutoDefault(false);
    conditions->addRow(new SettingsRow(QStringLiteral("Copied from"), editorHBox({app_, choose_})));

    kind_ = new QComboBox;
    kind_->setObjectName("general.category-rule-kind-picker");
    kind_->setAccessibleName(QStringLiteral("Content type"));
    kind_->addItem(QStringLiteral("Any type"), -1);
    for (const FacetedQuery::Kind kind : FacetedQuery::allKinds) {
        kind_->addItem(editorQString(CategoryRule::displayName(kind)), static_cast<int>(kind));
    }
    kind_->setCurrentIndex(draft.contentKind ? kind_->findData(static_cast<int>(*draft.contentKind)) : 0);
    conditions->addRow(new SettingsRow(QStringLiteral("Content type"), kind_));

    text_ = editorField(QStringLiteral("Any text"), "general.category-rule-text-field");
    text_->setAccessibleName(QStringLiteral("Contains text"));
    text_->setText(QString::fromStdString(draft.containsText));
    conditions->addRow(new SettingsRow(QStringLiteral("Contains text"), text_));

    sizeLimit_ = new QComboBox;
    sizeLimit_->setObjectName("general.category-rule-size-picker");
    sizeLimit_->setAccessibleName(QStringLiteral("Size"));
    sizeLimit_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const std::pair<CategoryRuleDraft::SizeLimit, const char*> limits[] = {
        {CategoryRuleDraft::SizeLimit::any, "Any size"},
        {CategoryRuleDraft::SizeLimit::largerThan, "Larger than"},
        {CategoryRuleDraft::SizeLimit::smallerThan, "Smaller than"},
    };
    for (const auto& [limit, label] : limits) sizeLimit_->addItem(QString::fromUtf8(label), static_cast<int>(limit));
    sizeLimit_->setCurrentIndex(sizeLimit_->findData(static_cast<int>(draft.sizeLimit)));
    size_ = editorField(QString(), "general.category-rule-size-field");
    size_->setAccessibleName(QStringLiteral("Size in kilobytes"));
    size_->setFixedWidth(DesignStyle::points(editorSizeFieldWidth));
    size_->setAlignment(Qt::AlignRight);
    size_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), size_));
    size_->setText(QString::number(draft.sizeKilobytes));
    sizeUnit_ = new QLabel(QStringLiteral("KB"));
    conditions->addRow(new SettingsRow(QStringLiteral("Size"), editorHBox({sizeLimit_, size_, sizeUnit_})));

    auto* advancedRow = new QWidget;
    auto* advancedLayout = new QVBoxLayout(advancedRow);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedToggle_ = new QToolButton;
    advancedToggle_->setObjectName("general.category-rule-advanced-disclosure");
    advancedToggle_->setText(QStringLiteral("Advanced query"));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedLayout->addWidget(advancedToggle_, 0, Qt::AlignLeft);
    advancedBody_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(advancedBody_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    advanced_ = editorField(QStringLiteral("date:>=7d"), "general.category-rule-advanced-field");
    advanced_->setAccessibleName(QStringLiteral("Advanced query"));
    advanced_->setText(QString::fromStdString(draft.advancedQuery));
    bodyLayout->addWidget(advanced_);
    bodyLayout->addWidget(new SettingsHelpText(QStringLiteral(
        "More conditions in the search field's language, such as date:today or from:Mail. A copy has to match "
        "these too.")));
    advancedLayout->addWidget(advancedBody_);
    conditions->addRow(advancedRow);

    note_ = new SettingsHelpText(QString());
    note_->setObjectName("general.category-rule-condition-note");
    conditions->setFooterWidget(note_);
    form->addSection(conditions);

    // Section two: where matching copies go.
    auto* filing = new SettingsSection();
    destination_ = new QComboBox;
    destination_->setObjectName("general.category-rule-category-picker");
    destination_->setAccessibleName(QStringLiteral("File into"));
    for (const std::string& name : model_->assignableCategories()) {
        destination_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    destination_->insertSeparator(destination_->count());
    destination_->addItem(QStringLiteral("New Category…"), editorQString(CategoryRuleEditorSheetModel::newCategoryTag));
    destination_->setCurrentIndex(destination_->findData(editorQString(model_->destination())));
    filing->addRow(new SettingsRow(QStringLiteral("File into"), destination_));

    newCategory_ = editorField(QStringLiteral("Up to three words"), "general.category-rule-new-category-field");
    newCategory_->setAccessibleName(QStringLiteral("Category name"));
    newCategory_->setText(QString::fromStdString(draft.newCategoryName));
    newCategoryRow_ = new SettingsRow(QStringLiteral("Category name"), newCategory_);
    filing->addRow(newCategoryRow_);

    ruleName_ = editorField(QString(), "general.category-rule-name-field");
    ruleName_->setAccessibleName(QStringLiteral("Rule name"));
    ruleName_->setText(QString::fromStdString(draft.ruleName));
    filing->addRow(new SettingsRow(QStringLiteral("Rule name"), ruleName_));

    applyExisting_ = new QCheckBox(QStringLiteral("Also file matching clips already in history"));
    applyExisting_->setObjectName("general.category-rule-apply-existing");
    applyExisting_->setChecked(draft.applyToExistingClips);
    filing->addRow(editorHBox({applyExisting_}));

    error_ = new SettingsHelpText(QString());
    error_->setObjectName("general.category-rule-save-error");
    filing->setFooterWidget(error_);
    // The footer takes the kit's secondary style; the save error is drawn in the error colour.
    error_->setStyleSource([](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); });
    form->addSection(filing);

    // The buttons.
    auto* buttons = new QWidget(this);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(inset, inset / 2, inset, inset);
    buttonLayout->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), buttons);
    cancel_->setObjectName("general.category-rule-cancel-button");
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QString::fromStdString(model_->saveButtonTitle()), buttons);
    save_->setObjectName("general.category-rule-save-button");
    save_->setDefault(true);
    buttonLayout->addWidget(cancel_);
    buttonLayout->addWidget(save_);
    layout->addWidget(buttons);

    // Every control writes its draft field; each change re-reads what depends on the draft.
    CategoryRuleEditorSheetModel* model = model_.get();
    connect(app_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->edit([&](CategoryRuleDraft& d) { d.sourceApp = editorStdString(text); });
        refresh();
    });
    connect(choose_, &QPushButton::clicked, this, &CategoryRuleEditorSheet::chooseApp);
    connect(kind_, &QComboBox::activated, this, [this, model](int index) {
        const int raw = kind_->itemData(index).toInt();
        model->edit([raw](CategoryRuleDraft& d) {
            d.contentKind = raw < 0 ? std::nullopt : std::optional(static_cast<FacetedQuery::Kind>(raw));
        });
        refresh();
    });
    connect(text_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->edit([&](CategoryRuleDraft& d) { d.containsText = editorStdString(text); });
        refresh();
    });
    connect(sizeLimit_, &QComboBox::activated, this, [this, model](int index) {
        const auto limit = static_cast<CategoryRuleDraft::SizeLimit>(sizeLimit_->itemData(index).toInt());
        model->edit([limit](CategoryRuleDraft& d) { d.sizeLimit = limit; });
        refresh();
    });
    connect(size_, &QLineEdit::editingFinished, this, &CategoryRuleEditorSheet::commitSize);
    connect(advancedToggle_, &QToolButton::toggled, this, [this, model](bool shown) {
        model->setShowsAdvanced(shown);
        refresh();
    });
    connect(advanced_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->edit([&](CategoryRuleDraft& d) { d.advancedQuery = editorStdString(text); });
        refresh();
    });
    connect(destination_, &QComboBox::activated, this, [this, model](int index) {
        model->setDestination(editorStdString(destination_->itemData(index).toString()));
        refresh();
    });
    connect(newCategory_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->edit([&](CategoryRuleDraft& d) { d.newCategoryName = editorStdString(text); });
        refresh();
    });
    connect(ruleName_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->edit([&](CategoryRuleDraft& d) { d.ruleName = editorStdString(text); });
        refresh();
    });
    connect(applyExisting_, &QCheckBox::toggled, this, [this, model](bool on) {
        model->edit([on](CategoryRuleDraft& d) { d.applyToExistingClips = on; });
        refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, &CategoryRuleEditorSheet::reject);
    connect(save_, &QPushButton::clicked, this, &CategoryRuleEditorSheet::trySave);
}

void CategoryRuleEditorSheet::refresh() {
    const CategoryRuleDraft& draft = model_->draft();
    const bool sized = draft.sizeLimit != CategoryRuleDraft::SizeLimit::any;
    size_->setVisible(sized);
    sizeUnit_->setVisible(sized);
    if (!size_->hasFocus()) size_->setText(QString::number(draft.sizeKilobytes));
    const bool shown = model_->showsAdvanced();
    if (advancedToggle_->isChecked() != shown) advancedToggle_->setChecked(shown);
    advancedToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    advancedBody_->setVisible(shown);
    newCategoryRow_->setVisible(draft.createsNewCategory);
    const int index = destination_->findData(editorQString(model_->destination()));
    if (destination_->currentIndex() != index) destination_->setCurrentIndex(index);
    ruleName_->setPlaceholderText(QString::fromStdString(model_->defaultNamePrompt()));
    note_->setText(QString::fromStdString(model_->conditionNote(*Calendar::current())));
    const auto& error = model_->saveError();
    error_->setText(error ? QString::fromStdString(*error) : QString());
    error_->setAccessibleName(error_->text());
    save_->setEnabled(model_->canSave());
}

void CategoryRuleEditorSheet::commitSize() {
    const QString text = size_->text().trimmed();
    bool ok = false;
    const long long typed = text.toLongLong(&ok);
    // An empty or unreadable entry goes back to the value in force.
    if (ok) model_->setSizeKilobytes(typed);
    size_->setText(QString::number(model_->draft().sizeKilobytes));
    refresh();
}

void CategoryRuleEditorSheet::chooseApp() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose an application"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("general.category-rule-app-chooser");
    const auto folders = CategoryRuleEditorSheetModel::applicationFolders();
    dialog->setDirectory(QString::fromStdString(folders.front().string()));
    QList<QUrl> sidebar;
    for (const auto& folder : folders) sidebar.append(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    dialog->setSidebarUrls(sidebar);
    dialog->setNameFilter(QStringLiteral("Applications (*.desktop)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<CategoryRuleEditorSheet> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (!self || file.isEmpty()) return;
        self->model_->chooseApp(file.toStdString());
        self->app_->setText(QString::fromStdString(self->model_->draft().sourceApp));
        self->refresh();
    });
    dialog->open();
}

void CategoryRuleEditorSheet::trySave() {
    commitSize();
    if (!model_->canSave()) {
        refresh();
        return;
    }
    // On success the model closes the sheet (finish); on a refusal the message shows.
    if (!model_->save()) refresh();
}

void CategoryRuleEditorSheet::reject() { model_->cancel(); }

void CategoryRuleEditorSheet::dismissWithoutSaving() { model_->cancel(); }

void CategoryRuleEditorSheet::finish(int result) {
    if (dismissed_) return;
    dismissed_ = true;
    if (onDismiss_) onDismiss_();
    QDialog::done(result);
}

} // namespace velmora
