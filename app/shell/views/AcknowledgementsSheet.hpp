#pragma once

#include "app/desktop/DistributionChannel.hpp"
#include "app/shell/ThirdPartyAcknowledgement.hpp"

#include <QDialog>

class QLabel;
class QVBoxLayout;

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

// The open-source components Velmora is built with, each with its version,
// licence summary, copyright, notice and full licence text, read from the
// catalogue among the application's resources each time the sheet is built.
// The sheet paints at once with a line saying the list is being read; the
// catalogue is read and decoded on a worker thread and its entries laid out
// when it is in. A missing, unreadable or malformed catalogue shows the heading
// and the closing line with no entries. Done (Return) and Escape close it.
class AcknowledgementsSheet : public QDialog {
    Q_OBJECT
public:
    // `resourceFolder`: where the catalogue is looked for; the application's
    // resource folders when none.
    AcknowledgementsSheet(DistributionChannel channel, QWidget* parent = nullptr,
                          const std::optional<std::filesystem::path>& resourceFolder = std::nullopt);

    // The entries shown; 0 until the catalogue is in.
    int entryCount() const { return entryCount_; }
    // Whether the catalogue has been read (and its entries, if any, laid out).
    bool isLoaded() const { return loading_ == nullptr; }

    // Opens a new sheet over `parent`, freed when closed.
    static AcknowledgementsSheet* open(QWidget* parent, DistributionChannel channel = DistributionChannel::direct);

signals:
    void entriesShown();

private:
    void showEntries(const std::vector<ThirdPartyAcknowledgement>& entries);

    QVBoxLayout* column_ = nullptr;
    QLabel* loading_ = nullptr;
    int entryCount_ = 0;
};

} // namespace velmora
