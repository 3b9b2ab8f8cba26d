/*
 * Lays out a fixed-width modal help sheet whose wording comes from SecretKeySheetCopy. The
 * constructor does nearly all the work: header, explanation, a card with one block per help
 * section and a link, then the Done row. Afterwards there are two ways out to the caller: the link
 * passes a URL to `openExternalURL_`, and reject() reports the end through `onDismiss_`.
 */
#include "app/account/views/SecretKeyHelpSheet.hpp"

#include "app/account/SecretKeySheetCopy.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {
namespace {

QString secretKeyHelpText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A hairline between two sections, in the faint separator colour of the appearance.
class HelpSectionDivider : public QFrame {
public:
    explicit HelpSectionDivider(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::HLine);
        setFixedHeight(1);
        setObjectName("account.secret-key-help.divider");
    }

protected:
    // Replaces QFrame's own line drawing, since the base method is not called. The fixed height of
    // 1 makes the filled rectangle a hairline.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignStyle::resolve(SystemColor::tertiaryLabel, this));
    }
};

} // namespace

// Both callbacks may be empty; they are tested before use. The height is fitted last, once the
// layout holds its full content.
SecretKeyHelpSheet::SecretKeyHelpSheet(Executor& main, std::function<void(const std::string& url)> openExternalURL,
                                       std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), openExternalURL_(std::move(openExternalURL)), onDismiss_(std::move(onDismiss)) {
    setObjectName("account.secret-key-help");
    setWindowTitle(secretKeyHelpText(SecretKeySheetCopy::helpTitle));
    setModal(true);
    setFixedWidth(DesignStyle::points(440));

    auto* layout = new QVBoxLayout(this);
    const int inset = DesignStyle::points(24);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(DesignStyle::points(12));

    layout->addWidget(new OnboardingHeaderIcon(main, secretKeyHelpText(SecretKeySheetCopy::helpTitle), this));
    auto* explanation = new DesignLabel(secretKeyHelpText(SecretKeySheetCopy::helpExplanation), FontSpec::style(TextStyle::callout),
                                        secondaryTextStyle(), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* card = new SettingsCard(this);
    auto* sections = new QWidget(card);
    sections->setObjectName("account.secret-key-help.sections");
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignStyle::points(12));
    // Puts a divider before each section except the first, so three sections get two dividers and
    // none is left trailing above the link.
    bool first = true;
    for (const auto& [heading, body] : SecretKeySheetCopy::helpSections()) {
        if (!first) {
            column->addWidget(new HelpSectionDivider(sections));
        }
        first = false;
        auto* section = new QVBoxLayout;
        section->setSpacing(DesignStyle::points(4));
        auto* title = new DesignLabel(QString::fromStdString(heading), FontSpec::style(TextStyle::callout, FontWeight::semibold),
                                      {}, sections);
        title->setObjectName("account.secret-key-help.heading");
        title->setWordWrap(true);
        section->addWidget(title);
        auto* text = new DesignLabel(QString::fromStdString(body), VLFont::help, secondaryTextStyle(), sections);
        text->setWordWrap(true);
        section->addWidget(text);
        column->addLayout(section);
    }
    link_ = new BrandLinkButton(QString::fromStdString(SecretKeySheetCopy::deleteAccountLinkTitle()), sections);
    link_->setFontSpec(VLFont::help);
    link_->setObjectName("account.secret-key-help.delete-account");
    column->addWidget(link_, 0, Qt::AlignLeft);
    // The sections and the link go into the card as a single row, so the spacing and dividers
    // between them are set here.
    card->addRow(sections);
    layout->addWidget(card);
    connect(link_, &QPushButton::clicked, this, [this] {
        if (openExternalURL_) openExternalURL_(SecretKeySheetCopy::deleteAccountURL());
    });

    auto* doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    done_ = new BrandProminentButton(QStringLiteral("Done"), this);
    done_->setObjectName("account.secret-key-help.done");
    // Lets Return press Done, which runs reject() like Escape does.
    done_->setDefault(true);
    done_->setMinimumWidth(DesignStyle::points(72));
    doneRow->addWidget(done_);
    layout->addLayout(doneRow);
    // reject() is virtual and overridden here, so the button takes the same path as Escape, which
    // QDialog also routes to reject().
    connect(done_, &QPushButton::clicked, this, &SecretKeyHelpSheet::reject);
    fitAccountSheetHeight(this);
}

// Tells the owner first and hides the dialog second, so the callback runs while the sheet is still
// open. There is no check for an earlier call: `onDismiss_` runs once per call, and it must leave
// the sheet alive for the base call that follows.
void SecretKeyHelpSheet::reject() {
    if (onDismiss_) onDismiss_();
    QDialog::reject();
}

} // namespace velmora
