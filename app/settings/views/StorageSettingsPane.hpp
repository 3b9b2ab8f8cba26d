#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/StorageSettingsPaneModel.hpp"

#include <functional>
#include <memory>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace velmora {

class DesignLabel;
class SettingsHelpText;
class SettingsIntField;

// The capacity gauge of the "Storage" section: a bar filled to the gauge's fraction, tinted by its
// severity (the accent, `VLStatus.attention`, `VLStatus.critical`), over the summary in the help
// font; one accessible element named by the summary ("storage.capacity-gauge").
class StorageCapacityGaugeRow : public QWidget {
    Q_OBJECT
public:
    explicit StorageCapacityGaugeRow(ClipboardHistoryPolicy::StorageCapacityGauge gauge, QWidget* parent = nullptr);

    void setGauge(ClipboardHistoryPolicy::StorageCapacityGauge gauge);
    const ClipboardHistoryPolicy::StorageCapacityGauge& gauge() const { return gauge_; }
    QProgressBar* bar() const { return bar_; }
    DesignLabel* summary() const { return summary_; }
    // The line under the summary that says what the gauge counts; hidden while empty.
    void setMeasure(const QString& text);
    DesignLabel* measure() const { return measure_; }
    // The colour the bar is filled with now.
    QColor tint() const;

protected:
    bool event(QEvent* event) override;

private:
    void retint();

    ClipboardHistoryPolicy::StorageCapacityGauge gauge_;
    QProgressBar* bar_;
    DesignLabel* summary_;
    DesignLabel* measure_;
    bool retinting_ = false;
};

// The History & Storage pane of the settings window: "History Limits", "Storage", "Recently
// Deleted" (while removed clips are kept), "Review" (while it has something to tell), "Export and
// Import" and "Maintenance". The rules are in StorageSettingsPaneModel; this lays them out and keeps
// the rows in step. The four sheets it opens come from their openers; an opener left empty makes its
// button say that it isn't available in this build.
class StorageSettingsPane : public SettingsForm {
    Q_OBJECT
public:
    using SheetOpener = std::function<void(QWidget* parent)>;

    struct Sources {
        StorageSettingsPaneModel::Environment model;
        SheetOpener openRecentlyDeleted;
        SheetOpener openOversizedReview;
        SheetOpener openExport;
        SheetOpener openImport;
    };

    explicit StorageSettingsPane(Sources sources, QWidget* parent = nullptr);
    ~StorageSettingsPane() override;

    StorageSettingsPaneModel& model() const { return *model_; }
    QComboBox* historyLimitPicker() const { return historyLimitPicker_; }
    SettingsIntField* maxStorageField() const { return maxStorageField_; }
    StorageCapacityGaugeRow* gaugeRow() const { return gaugeRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsSection* makeHistoryLimitsSection();
    SettingsSection* makeStorageSection();
    SettingsSection* makeRecentlyDeletedSection();
    SettingsSection* makeReviewSection();
    SettingsSection* makeExportImportSection();
    SettingsSection* makeMaintenanceSection();
    void refresh();
    void refreshHistoryLimitPicker();
    void present(StorageSettingsPaneModel::Sheet sheet);
    void askClearAll(const QString& message);
    void showNotice(const QString& title, const QString& text);
    // Runs `open` when the sheet has an opener; otherwise says it isn't available.
    void openOrExplain(const SheetOpener& opener, const QString& what, const std::function<void()>& open);

    Sources sources_;
    std::unique_ptr<StorageSettingsPaneModel> model_;

    QComboBox* historyLimitPicker_ = nullptr;
    std::vector<StorageSettingsPaneModel::HistoryLimitEntry> shownLimitEntries_;
    SettingsIntField* maxStorageField_ = nullptr;
    std::int64_t shownMaxStorage_ = -1;
    SettingsHelpText* footerSummary_ = nullptr;
    SettingsHelpText* footerDisclosure_ = nullptr;

    SettingsSection* storageSection_ = nullptr;
    QWidget* storageLoading_ = nullptr;
    QWidget* clipboardItemsRow_ = nullptr;
    DesignLabel* clipboardItemsValue_ = nullptr;
    QWidget* encryptedFilesRow_ = nullptr;
    DesignLabel* encryptedFilesValue_ = nullptr;
    QWidget* storageUsedRow_ = nullptr;
    DesignLabel* storageUsedValue_ = nullptr;
    StorageCapacityGaugeRow* gaugeRow_ = nullptr;
    QWidget* oldestRow_ = nullptr;
    DesignLabel* oldestValue_ = nullptr;
    QWidget* newestRow_ = nullptr;
    DesignLabel* newestValue_ = nullptr;
    SettingsHelpText* storageFooter_ = nullptr;

    SettingsSection* recentlyDeletedSection_ = nullptr;
    DesignLabel* recentlyDeletedCount_ = nullptr;

    SettingsSection* reviewSection_ = nullptr;
    SettingsRow* setAsideRow_ = nullptr;
    QPushButton* dismissButton_ = nullptr;
    SettingsRow* largeItemsRow_ = nullptr;
    SettingsRow* unreferencedRow_ = nullptr;

    QPushButton* clearHistoryButton_ = nullptr;
    QPushButton* clearAllButton_ = nullptr;
    bool settledShown_ = false;
};

} // namespace velmora
