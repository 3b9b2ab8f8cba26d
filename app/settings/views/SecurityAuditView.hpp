#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QListView;
class QPushButton;

namespace velmora {

class BrandLinkButton;
class DesignLabel;
class SecurityAuditViewModel;
struct AuditIntegrityReport;

// The loaded audit events as a list model. A load gives its first page; as the view scrolls to the
// end, fetchMore asks the source to decode the next page off main, and its rows are added when it
// arrives (`sync`). Each row's texts are made only when the view draws it, so opening the viewer on
// a long log costs the first page only.
class SecurityAuditEventListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { headingRole = Qt::UserRole + 1, timestampRole, detailsRole };

    explicit SecurityAuditEventListModel(SecurityAuditViewModel& source, QObject* parent = nullptr);
    // The source's events were replaced: the rows are the new load's first page.
    void reset();
    // The source's events grew by a page: its rows are added.
    void sync();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    SecurityAuditViewModel& source_;
    int shown_ = 0;
};

// The integrity report details: the overview of counts over all reports and one section per
// report (verdict, entries, the issues found, when it was verified), with "Done".
class IntegrityReportDetailView : public QDialog {
    Q_OBJECT
public:
    IntegrityReportDetailView(const std::vector<AuditIntegrityReport>& reports, QWidget* parent = nullptr);

    // "Valid Files", "Total Entries" and "Valid Entries" as shown.
    struct Overview {
        std::string validFiles;
        std::string totalEntries;
        std::string validEntries;
    };
    static Overview overviewOf(const std::vector<AuditIntegrityReport>& reports);
};

// The security audit log viewer: the range, "Load" and "Export", the export options, the state
// lines (loading, the policy, the error, the exported file, the integrity summary, the verdict on
// the whole chain) and the list of events. The rules are in SecurityAuditViewModel.
class SecurityAuditView : public QWidget {
    Q_OBJECT
public:
    // The model is made by the opener (a missing date format is given the locale's medium one).
    explicit SecurityAuditView(std::unique_ptr<SecurityAuditViewModel> model, QWidget* parent = nullptr);
    ~SecurityAuditView() override;

    SecurityAuditViewModel& model() { return *model_; }
    QListView* list() const { return list_; }
    SecurityAuditEventListModel* listModel() const { return listModel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void openDetails(const std::vector<AuditIntegrityReport>& reports);

    std::unique_ptr<SecurityAuditViewModel> model_;
    QDateEdit* from_;
    QDateEdit* to_;
    QPushButton* load_;
    QPushButton* export_;
    QCheckBox* includeReport_;
    QCheckBox* validate_;
    QComboBox* format_;
    QPushButton* details_;
    DesignLabel* loading_;
    DesignLabel* policy_;
    DesignLabel* error_;
    QWidget* exportedRow_;
    DesignLabel* exported_;
    BrandLinkButton* showInFileManager_;
    DesignLabel* summary_;
    DesignLabel* counts_;
    QWidget* chainRow_;
    DesignLabel* chain_;
    QPushButton* chainDetails_;
    QListView* list_;
    SecurityAuditEventListModel* listModel_;
    std::uint64_t shownGeneration_ = 0;
    bool appeared_ = false;
};

} // namespace velmora
