/*
 * Builds the About tab once, in its constructor: an identity section above a column of resource
 * buttons. After that only clicks do work, acting through the openers kept in sources_. The
 * release-notes click judges success by what its opener returns, while the other four share one
 * check that runs the opener when it is present and otherwise shows a notice. The object names
 * given to the buttons are also the keys by which they are looked up later.
 */
#include "app/settings/views/AboutSettingsPane.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString aboutText(const std::string& text) { return QString::fromStdString(text); }

// The program's mark when the desktop gave no window icon: the clipboard symbol in white on a
// tile of the brand green, legible in either appearance.
QPixmap aboutMark(int side, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels and then told its ratio, so all painting below works in
    // logical units. With side 96 and ratio 2 it holds 192 by 192 pixels, while the tile is still
    // drawn as 96 by 96.
    QPixmap mark(QSize(side, side) * devicePixelRatio);
    mark.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined contents; without this the corners outside the rounded
    // tile would not be transparent.
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignStyle::toQColor(SettingsTheme::lightAccent));
    const double radius = side * 0.225;
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    // Integer arithmetic: side 96 gives a symbol of 60, which the offset (96 - 60) / 2.0 = 18
    // centres on the tile.
    const int symbol = side * 5 / 8;
    const QPixmap glyph =
        SymbolIcons::pixmap("doc.on.clipboard", QSize(symbol, symbol), Qt::white, devicePixelRatio);
    painter.drawPixmap(QPointF((side - symbol) / 2.0, (side - symbol) / 2.0), glyph);
    return mark;
}

} // namespace

AboutSettingsPane::AboutSettingsPane(Sources sources, QWidget* parent)
    : SettingsForm(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("settings.about"));
    // Filled in before any button can be clicked, because the release-notes action calls openURL
    // without testing it, and calling an empty std::function throws.
    if (!sources_.openURL) {
        // The opener itself tells a link that no program opened, and offers to copy it.
        sources_.openURL = [](const QString& url) {
            DesktopLinks::open(url.toStdString());
            // Reporting success keeps the pane's own "No program" message from appearing on top of
            // what the opener tells; that message is for a supplied opener that returns false.
            return true;
        };
    }

    // The identity lockup.
    auto* identity = new SettingsSection();
    auto* lockup = new QWidget;
    lockup->setObjectName(QStringLiteral("about.identity"));
    auto* stack = new QVBoxLayout(lockup);
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignHCenter);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("about.icon"));
    icon->setPixmap(sources_.appIcon.isNull() ? aboutMark(96, devicePixelRatioF()) : sources_.appIcon.pixmap(96, 96));
    icon->setFixedSize(96, 96);
    icon->setAccessibleName(QString());
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new DesignLabel(aboutText(AboutPaneModel::appName(sources_.info)), VLFont::aboutAppName);
    name->setObjectName(QStringLiteral("about.name"));
    stack->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new DesignLabel(aboutText(AboutPaneModel::versionDisplay(sources_.info)), VLFont::metadata,
                                    secondaryTextStyle());
    version->setObjectName(QStringLiteral("about.version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(version, 0, Qt::AlignHCenter);
    auto* copyright = new SettingsHelpText(aboutText(AboutPaneModel::copyright(sources_.info)));
    copyright->setObjectName(QStringLiteral("about.copyright"));
    copyright->setAlignment(Qt::AlignHCenter);
    // One line: centred in a stack, a wrapping label would take its narrowest width.
    copyright->setWordWrap(false);
    stack->addWidget(copyright, 0, Qt::AlignHCenter);
    identity->addRow(lockup);
    addSection(identity);

    // The resources.
    auto* resources = new SettingsSection(QStringLiteral("Resources"));
    resources->setObjectName(QStringLiteral("about.resources"));
    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    // The reference captures hold because this helper is called only within the constructor. The
    // action itself is moved into the connection and lives on there; with the pane as context
    // object, the connection ends with the pane, so an action that captured `this` does not run
    // after it.
    const auto addButton = [&](const QString& label, const char* identifier, std::function<void()> action) {
        auto* button = new QPushButton(label);
        button->setObjectName(QString::fromLatin1(identifier));
        button->setAccessibleName(label);
        connect(button, &QPushButton::clicked, this, std::move(action));
        column->addWidget(button, 0, Qt::AlignLeft);
    };
    addButton(QStringLiteral("Release Notes"), "about.release-notes-button", [this] {
        const QString url = QString::fromLatin1(AboutPaneModel::releaseNotesURL);
        if (!sources_.openURL(url)) {
            Logger("Settings").error("The release notes could not be opened: no program opens web links");
            // Blocks until dismissed. The address is part of the text, so the user can still reach
            // the notes by other means.
            QMessageBox::information(this, QStringLiteral("Release Notes"),
                                     QStringLiteral("No program on this computer opens web links. The release notes are at ") +
                                         url + QStringLiteral("."));
        }
    });
    addButton(QStringLiteral("Replay Welcome Tour"), "about.replay-onboarding-button", [this] {
        // Presence is tested at the moment of the click, and the pointer is dereferenced only in
        // the inner lambda, which does not run when the test fails. The three buttons below follow
        // the same pattern.
        openOrExplain(sources_.notifications != nullptr, QStringLiteral("Replay Welcome Tour"),
                      [this] { sources_.notifications->post(AppNotifications::replayOnboarding); });
    });
    addButton(QStringLiteral("Export Diagnostics…"), "about.export-diagnostics-button", [this] {
        openOrExplain(static_cast<bool>(sources_.openDiagnostics), QStringLiteral("Export Diagnostics"),
                      [this] { sources_.openDiagnostics(this); });
    });
    addButton(QStringLiteral("Send Feedback…"), "about.send-feedback-button", [this] {
        openOrExplain(static_cast<bool>(sources_.openFeedback), QStringLiteral("Send Feedback"),
                      [this] { sources_.openFeedback(); });
    });
    addButton(QStringLiteral("Acknowledgments…"), "about.acknowledgements-button", [this] {
        openOrExplain(static_cast<bool>(sources_.openAcknowledgements), QStringLiteral("Acknowledgments"),
                      [this] { sources_.openAcknowledgements(this); });
    });
    resources->addRow(buttons);
    addSection(resources);
}

// Searches all descendants by object name, not by visible label: "about.send-feedback-button"
// finds the feedback button, "Send Feedback…" finds nothing. The result is null when no button has
// that name.
QPushButton* AboutSettingsPane::button(const char* identifier) const {
    return findChild<QPushButton*>(QString::fromLatin1(identifier));
}

// Runs `open` synchronously or not at all, so `open` may use its collaborator without checking it
// again, provided `available` was computed from that same collaborator.
void AboutSettingsPane::openOrExplain(bool available, const QString& what, const std::function<void()>& open) {
    if (available) {
        open();
        return;
    }
    // The name logged is one of the fixed titles passed in by the constructor, not user data,
    // which is why it can be marked public.
    Logger("Settings").error("{} was pressed, but this build has nothing to open it with",
                             {LogValue::makePublic(what.toStdString())});
    // On the heap because open() returns at once and the box has to outlive this call. It deletes
    // itself when closed, and the parent deletes it if the pane goes first.
    auto* box = new QMessageBox(QMessageBox::Information, what, what + QStringLiteral(" isn't available"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("about.unavailable-alert"));
    box->setInformativeText(QStringLiteral("This build of Velmora has nothing to open it with."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace velmora
