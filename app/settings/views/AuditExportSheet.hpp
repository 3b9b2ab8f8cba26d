#pragma once

#include "platform/runtime/Subscription.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace velmora {

class AuditExportSheetModel;
class AuditLogExporter;
class Clock;
class DesignLabel;
class Executor;
class Uuid;

// "Export Audit Report": a modal sheet over the settings window, made fresh at each opening.
// "Export" asks where to save the report (a save dialog), then the exporter asks the device owner
// afresh and writes it; the result or the error shows above the buttons and the sheet stays
// open. An export still running when the sheet closes runs to its end in the exporter.
class AuditExportSheet : public QDialog {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr;
        std::shared_ptr<AuditLogExporter> exporter;
        const Clock* clock = nullptr;
        std::function<std::optional<Uuid>()> organizationId;
    };

    AuditExportSheet(Sources sources, QWidget* parent = nullptr);
    ~AuditExportSheet() override;

    const AuditExportSheetModel& model() const { return *model_; }

private:
    void refresh();
    void startExport();
    std::optional<std::filesystem::path> chooseDestination(const std::string& suggestedName);

    Sources sources_;
    std::shared_ptr<AuditExportSheetModel> model_;
    Subscription exportingWatch_;
    QComboBox* format_ = nullptr;
    QWidget* frameworkRow_ = nullptr;
    QComboBox* framework_ = nullptr;
    QSpinBox* days_ = nullptr;
    DesignLabel* period_ = nullptr;
    QCheckBox* integrity_ = nullptr;
    QWidget* resultRow_ = nullptr;
    DesignLabel* result_ = nullptr;
    QWidget* errorRow_ = nullptr;
    DesignLabel* error_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace velmora
