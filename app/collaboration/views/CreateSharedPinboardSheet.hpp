#pragma once

#include "app/model/color/FolderColor.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDateEdit;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class BrandProminentButton;
class Clock;
class CreateSharedPinboardModel;
class DesignLabel;
class Executor;
class PinboardAppearanceButton;
class PinboardTileView;
class ProcessingOverlayView;
class RevealableSecureField;
class SharedPinboardCreator;
class VLSwitch;

// The sheet that starts a new shared pinboard, over its model: the name and
// description, the icon and colour grids, the sharing options, a preview of
// the pinboard's card, and "Cancel" and "Create" under the form. While the
// pinboard is being created the form lies under the processing overlay;
// a failure shows the "Error" alert and keeps every entry; success closes the
// sheet. `makeCreator` makes the sheet's own view model when it is first needed.
class CreateSharedPinboardSheet : public QDialog {
    Q_OBJECT
public:
    CreateSharedPinboardSheet(std::function<std::shared_ptr<SharedPinboardCreator>()> makeCreator, Executor& main,
                              const Clock& clock, QWidget* parent = nullptr);
    ~CreateSharedPinboardSheet() override;

    CreateSharedPinboardModel& model() const { return *model_; }

    // The controls, for tests.
    QLineEdit* nameField() const { return nameField_; }
    QPlainTextEdit* descriptionField() const { return descriptionField_; }
    const std::vector<PinboardAppearanceButton*>& iconButtons() const { return iconButtons_; }
    const std::vector<PinboardAppearanceButton*>& colorButtons() const { return colorButtons_; }
    // The switch labelled `title` ("Allow external sharing" …).
    VLSwitch* toggle(const std::string& title) const;
    QWidget* readOnlyLinkRow() const { return readOnlyLinkRow_; }
    QLineEdit* maxMembersField() const { return maxMembersField_; }
    RevealableSecureField* sharePasswordField() const { return sharePasswordField_; }
    QDateEdit* expirationPicker() const { return expirationPicker_; }
    PinboardTileView* previewTile() const { return previewTile_; }
    DesignLabel* previewTitle() const { return previewTitle_; }
    DesignLabel* previewDescription() const { return previewDescription_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* createButton() const;
    ProcessingOverlayView* overlay() const { return overlay_; }
    QMessageBox* errorAlert() const;

    void reject() override;

private:
    QWidget* buildForm();
    VLSwitch* addToggle(QWidget* section, const char* title, std::function<bool()> get, std::function<void(bool)> set);
    void scheduleRefresh();
    void refresh();
    void refreshAlert();

    std::shared_ptr<CreateSharedPinboardModel> model_;
    Executor& main_;
    const Clock& clock_;
    ObservationToken subscription_;
    bool refreshScheduled_ = false;
    bool closing_ = false;

    QLineEdit* nameField_ = nullptr;
    QPlainTextEdit* descriptionField_ = nullptr;
    std::vector<PinboardAppearanceButton*> iconButtons_;
    std::vector<PinboardAppearanceButton*> colorButtons_;
    std::map<std::string, VLSwitch*> toggles_;
    QWidget* readOnlyLinkRow_ = nullptr;
    QLineEdit* maxMembersField_ = nullptr;
    QWidget* sharePasswordRow_ = nullptr;
    RevealableSecureField* sharePasswordField_ = nullptr;
    QDateEdit* expirationPicker_ = nullptr;
    PinboardTileView* previewTile_ = nullptr;
    DesignLabel* previewTitle_ = nullptr;
    DesignLabel* previewDescription_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    BrandProminentButton* createButton_ = nullptr;
    ProcessingOverlayView* overlay_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace velmora
