#pragma once

#include "app/intelligence/categories/CategoryRuleDraft.hpp"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {

class CategoryOrganizationCoordinator;
class CategoryRuleEditorSheetModel;
class SettingsHelpText;
class SettingsRow;

// The sheet in which one category rule is written or changed: the conditions a copy must
// match (with a live note on what they match), where matching copies go, the rule's name and
// whether clips already in the history are filed too. Cancel or Escape closes it and stores
// nothing; the save button stores the rule through the coordinator and closes, or shows why
// not under the second section. 480 points wide; window-modal over its parent's window.
class CategoryRuleEditorSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    // `onDismiss` runs once when the sheet closes, saved or not.
    CategoryRuleEditorSheet(CategoryRuleDraft draft, CategoryOrganizationCoordinator& coordinator,
                            std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~CategoryRuleEditorSheet() override;

    CategoryRuleEditorSheetModel& model() const { return *model_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* chooseAppButton() const { return choose_; }
    QLineEdit* appField() const { return app_; }
    QComboBox* kindPicker() const { return kind_; }
    QLineEdit* textField() const { return text_; }
    QComboBox* sizePicker() const { return sizeLimit_; }
    QLineEdit* sizeField() const { return size_; }
    QToolButton* advancedDisclosure() const { return advancedToggle_; }
    QLineEdit* advancedField() const { return advanced_; }
    QComboBox* destinationPicker() const { return destination_; }
    QLineEdit* newCategoryField() const { return newCategory_; }
    SettingsRow* newCategoryRow() const { return newCategoryRow_; }
    QLineEdit* ruleNameField() const { return ruleName_; }
    QCheckBox* applyExistingBox() const { return applyExisting_; }
    SettingsHelpText* conditionNote() const { return note_; }
    SettingsHelpText* errorText() const { return error_; }
    QLabel* titleLabel() const { return title_; }

    // Closes as Cancel does.
    void dismissWithoutSaving();

public slots:
    void reject() override;

private:
    void build();
    void refresh();
    void commitSize();
    void chooseApp();
    void trySave();
    void finish(int result);

    std::unique_ptr<CategoryRuleEditorSheetModel> model_;
    std::function<void()> onDismiss_;
    bool dismissed_ = false;
    QLabel* title_ = nullptr;
    QLineEdit* app_ = nullptr;
    QPushButton* choose_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* text_ = nullptr;
    QComboBox* sizeLimit_ = nullptr;
    QLineEdit* size_ = nullptr;
    QLabel* sizeUnit_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedBody_ = nullptr;
    QLineEdit* advanced_ = nullptr;
    QComboBox* destination_ = nullptr;
    SettingsRow* newCategoryRow_ = nullptr;
    QLineEdit* newCategory_ = nullptr;
    QLineEdit* ruleName_ = nullptr;
    QCheckBox* applyExisting_ = nullptr;
    SettingsHelpText* note_ = nullptr;
    SettingsHelpText* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace velmora
