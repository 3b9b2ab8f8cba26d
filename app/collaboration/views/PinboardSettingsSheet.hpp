#pragma once

#include "app/collaboration/PinboardSettingsModel.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class DesignLabel;
class SymbolView;

// "Pinboard Settings": renames the pinboard and edits its description, shows its dates, whether
// it is shared and how much of it this computer holds, and can empty it after asking. Save and
// Cancel close the sheet (the model's dismissal tells the opener); Remove All writes at once and
// leaves the sheet open. Everything is written through the model's binding.
class PinboardSettingsSheet : public QDialog {
    Q_OBJECT
public:
    explicit PinboardSettingsSheet(std::unique_ptr<PinboardSettingsModel> model, QWidget* parent = nullptr);
    ~PinboardSettingsSheet() override;

    PinboardSettingsModel& model() const { return *model_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* removeAllButton() const { return removeAll_; }
    // The remove-all confirmation while it is up.
    QMessageBox* confirmation() const { return confirmation_; }

public slots:
    void reject() override;

private:
    void scheduleRefresh();
    void refresh();

    std::unique_ptr<PinboardSettingsModel> model_;
    ObservationToken observation_;
    bool refreshPending_ = false;
    bool closing_ = false;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    std::vector<SymbolView*> infoSymbols_;
    std::vector<DesignLabel*> infoValues_;
    DesignLabel* items_ = nullptr;
    DesignLabel* bytes_ = nullptr;
    DesignLabel* caption_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace velmora
