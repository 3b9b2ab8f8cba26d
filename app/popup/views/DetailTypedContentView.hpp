#pragma once

#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"

#include <QWidget>

#include <string>

namespace velmora {

// The typed view of a clip's content in the detail pane: code, link, image,
// colour, file or JSON, and plain text.
class DetailTypedContentView : public QWidget {
    Q_OBJECT
public:
    explicit DetailTypedContentView(DetailPaneServices services, QWidget* parent = nullptr);
    // Shows the panel's clip; `content` is its text trimmed of white space and newlines.
    void present(const DetailPreviewPanel& panel, const std::string& content);

private:
    DetailPaneServices services_;
};

} // namespace velmora
