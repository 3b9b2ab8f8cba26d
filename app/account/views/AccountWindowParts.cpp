/*
 * Holds the parts the account window's forms share: starting operations, taking in dropped kit
 * files, and building text fields, link buttons and card columns. A form hands its task to
 * AccountWindowContext::start(), which wraps it so that the window's model outlives the work. Kit
 * drops are caught by an event filter installed on the target widget, which passes a file path or
 * raw PDF data to the callbacks in its copy of the context. The widget helpers return objects
 * owned by the parent they are given.
 */
#include "app/account/views/AccountWindowParts.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr const char* kitPdfMimeType = "application/pdf";

// The first local file among the dropped URLs; empty when there is none.
QString firstDroppedKitFile(const QMimeData& data) {
    if (!data.hasUrls()) return {};
    // Entries that are not local files are skipped, so a web link followed by a local file yields
    // the file.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

// Watches one widget for Emergency Kit drops. A file is read through the window (away from the
// main thread); PDF data without a file behind it is handed over as it is.
class EmergencyKitDropFilter : public QObject {
public:
    // The target widget is the filter's parent, so the filter is deleted with it and needs no
    // other owner. It keeps its own copy of the context, since the caller's may be gone by the
    // time something is dropped.
    EmergencyKitDropFilter(QWidget& target, AccountWindowContext context, AccountOnboardingModel::KitTarget kit)
        : QObject(&target), context_(std::move(context)), kit_(kit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both event
            // types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() && accepts(*drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            // Returning true ends the handling here, for a refused drag too, so the widget's own
            // drag handlers do not see it.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* data = drop->mimeData();
            if (!data || !accepts(*data)) {
                drop->ignore();
                return true;
            }
            // A local file wins over inline data: a drop that carries both a file URL and PDF
            // bytes is passed on as a path only.
            const QString file = firstDroppedKitFile(*data);
            if (!file.isEmpty()) {
                if (context_.readDroppedKitFile) context_.readDroppedKitFile(kit_, file);
            } else if (context_.takeDroppedKitData) {
                context_.takeDroppedKitData(kit_, data->data(QString::fromLatin1(kitPdfMimeType)));
            }
            drop->acceptProposedAction();
            return true;
        }
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    // Drag and drop events share this test, so what is accepted while hovering is also accepted on
    // release.
    static bool accepts(const QMimeData& data) {
        return !firstDroppedKitFile(data).isEmpty() || data.hasFormat(QString::fromLatin1(kitPdfMimeType));
    }

    AccountWindowContext context_;
    AccountOnboardingModel::KitTarget kit_;
};

// Keeps the view model (and the window state) alive for as long as one of its operations runs,
// even when the window closes meanwhile.
Task<void> holdingWindow(std::shared_ptr<AccountOnboardingModel> window, Task<void> task) {
    // Both arguments are taken by value and so live in the coroutine's frame; references would
    // dangle once start() had returned. This local is released only after the awaited task has
    // ended.
    const std::shared_ptr<AccountOnboardingModel> held = std::move(window);
    co_await std::move(task);
}

} // namespace

// Returns without waiting for the task. `main` is dereferenced unchecked, so the context must
// carry an executor before anything is started.
void AccountWindowContext::start(Task<void> task) const { spawn(*main, holdingWindow(window, std::move(task))); }

// Writes only when the text differs, because setText() moves the cursor to the end and drops the
// selection. Without the check, a refresh while the user edits the middle of "abcd" would throw
// the cursor behind the "d".
void showText(QLineEdit& field, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (field.text() != text) field.setText(text);
}

QLineEdit* accountTextField(const QString& placeholder, QWidget* parent, bool monospaced) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    vlRoundedTextFieldStyle(*field);
    if (monospaced) field->setFont(DesignStyle::font(FontSpec::style(TextStyle::body).withMonospaced()));
    return field;
}

BrandLinkButton* accountLinkButton(const QString& title, QWidget* parent, bool footnote) {
    auto* button = new BrandLinkButton(title, parent);
    button->setFontSpec(FontSpec::style(footnote ? TextStyle::footnote : TextStyle::callout));
    return button;
}

QWidget* accountLinkRow(const std::vector<QWidget*>& links, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignStyle::points(16));
    row->addStretch(1);
    for (QWidget* link : links) row->addWidget(link);
    row->addStretch(1);
    return holder;
}

// The card gets a single row holding this column, so `spacing` sets the gaps between the widgets
// the caller adds to the returned layout.
QVBoxLayout* accountCardColumn(SettingsCard* card, int spacing) {
    auto* column = new QWidget(card);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(spacing));
    card->addRow(column);
    return layout;
}

void acceptEmergencyKitDrops(QWidget& target, const AccountWindowContext& context,
                             AccountOnboardingModel::KitTarget kit) {
    // Qt sends drag and drop events only to widgets that accept drops, so the filter would see
    // none without this.
    target.setAcceptDrops(true);
    target.installEventFilter(new EmergencyKitDropFilter(target, context, kit));
}

// Uses line spacing, which includes the leading between lines, and not the bare glyph height: at a
// spacing of 18, two lines give 36.
int accountTextLinesHeight(TextStyle style, int lines) {
    return QFontMetrics(DesignStyle::font(FontSpec::style(style))).lineSpacing() * lines;
}

// Room for two callout lines plus a 16-point gap; with a line spacing of 20 that is 40 plus the
// converted 16 points.
int AccountWindowForm::heightReserve() const {
    return accountTextLinesHeight(TextStyle::callout, 2) + DesignStyle::points(16);
}

} // namespace velmora
