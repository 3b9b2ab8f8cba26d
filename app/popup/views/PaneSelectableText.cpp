#include "app/popup/views/PaneSelectableText.hpp"

namespace velmora {

// Placeholder until the pane text lands.
PaneSelectableText::PaneSelectableText(QWidget* parent) : QPlainTextEdit(parent) { setReadOnly(true); }

void PaneSelectableText::apply(const Record& record) {
    setPlainText(QString::fromStdString(record.redacted ? std::string("••••") : record.text));
}

} // namespace velmora
