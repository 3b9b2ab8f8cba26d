#pragma once

#include "app/desktop/DistributionChannel.hpp"

#include <QDialog>

#include <filesystem>
#include <optional>

namespace velmora {

// The open-source components Velmora is built with, each with its version,
// licence summary, copyright, notice and full licence text, read from the
// catalogue among the application's resources each time the sheet is built.
// A missing, unreadable or malformed catalogue shows the heading and the
// closing line with no entries. Done (Return) and Escape close it.
class AcknowledgementsSheet : public QDialog {
    Q_OBJECT
public:
    // `resourceFolder`: where the catalogue is looked for; the application's
    // resource folders when none.
    AcknowledgementsSheet(DistributionChannel channel, QWidget* parent = nullptr,
                          const std::optional<std::filesystem::path>& resourceFolder = std::nullopt);

    int entryCount() const { return entryCount_; }

    // Opens a new sheet over `parent`, freed when closed.
    static AcknowledgementsSheet* open(QWidget* parent, DistributionChannel channel = DistributionChannel::direct);

private:
    int entryCount_ = 0;
};

} // namespace velmora
