/*
 * Builds the two onboarding pages in a stack, terms first and confirmation second, and moves
 * between them. Accepting records the fact, tells the owner and turns the page; Done tells the
 * owner and then asks to close. Every close request passes through closeEvent, which consults the
 * guard if one is set and termsAccepted_ otherwise.
 */
#include "app/shell/views/FirstLaunchWindow.hpp"

#include "core/account/TermsAcceptance.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Goes both to the button and to the sentence's lead-in, so the two start from the same word.
constexpr const char* acceptTitle = "Accept";

// The size delta is added to the label's inherited size, so a delta of 8 turns 10 points into 18.
// Without a delta or bold the font is left untouched.
QLabel* makeLabel(const QString& text, QWidget* parent, int pointSizeDelta = 0, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (pointSizeDelta != 0 || bold) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// All six values go through one arg call, which replaces the markers in a single pass; chained
// calls could take a percent sequence inside a URL for a marker. The lead-in is joined outside
// that call, so a percent sign in it is left alone.
QString termsSentence() {
    return QString::fromStdString(TermsAcceptance::leadIn(acceptTitle)) +
           QStringLiteral("<a href=\"%1\">%2</a>%3<a href=\"%4\">%5</a>%6")
               .arg(QString::fromUtf8(TermsAcceptance::termsURL), QString::fromUtf8(TermsAcceptance::termsLinkLabel),
                    QString::fromUtf8(TermsAcceptance::conjunction), QString::fromUtf8(TermsAcceptance::privacyURL),
                    QString::fromUtf8(TermsAcceptance::privacyLinkLabel),
                    QString::fromUtf8(TermsAcceptance::trailingPeriod));
}

// The stretch pushes the footer to the bottom whatever the length of the text. Adding the footer
// to the layout also makes it a child of the page.
QWidget* makePage(QWidget* parent, const QString& title, const QStringList& paragraphs, QWidget* footer) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(36, 32, 36, 28);
    layout->setSpacing(14);
    layout->addWidget(makeLabel(title, page, 8, true));
    for (const auto& paragraph : paragraphs) layout->addWidget(makeLabel(paragraph, page));
    layout->addStretch(1);
    layout->addWidget(footer);
    return page;
}

} // namespace

// With the terms already accepted the window opens on the confirmation page, and onTermsAccepted
// is not called.
FirstLaunchWindow::FirstLaunchWindow(bool termsAlreadyAccepted, std::function<void()> onTermsAccepted,
                                     std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), onTermsAccepted_(std::move(onTermsAccepted)), onComplete_(std::move(onComplete)),
      termsAccepted_(termsAlreadyAccepted) {
    setWindowTitle(tr("Welcome to Velmora"));
    setObjectName("velmora-onboarding");
    setFixedSize(520, 480);
    // An accepted close deletes the window, so it must be created with new and its pointer not
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    pages_ = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pages_);

    // Welcome and terms.
    auto* termsFooter = new QWidget(this);
    auto* termsLayout = new QVBoxLayout(termsFooter);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    termsLayout->setSpacing(12);
    auto* sentence = makeLabel(termsSentence(), termsFooter);
    sentence->setTextFormat(Qt::RichText);
    sentence->setOpenExternalLinks(true);
    sentence->setObjectName("velmora-onboarding.terms");
    termsLayout->addWidget(sentence);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* acceptButton = new QPushButton(tr(acceptTitle), termsFooter);
    acceptButton->setObjectName("velmora-onboarding.accept");
    acceptButton->setDefault(true);
    acceptButton->setMinimumWidth(120);
    buttons->addWidget(acceptButton);
    termsLayout->addLayout(buttons);
    connect(acceptButton, &QPushButton::clicked, this, [this] { accept(); });
    pages_->addWidget(makePage(
        pages_, tr("Welcome to Velmora"),
        {tr("Velmora keeps everything you copy — text, links, images, files and code — in a history on this "
            "computer, encrypted with a key that lives in your keyring."),
         tr("Copies that look like passwords, keys and tokens are recognised and masked, and copies from password "
            "managers are not kept."),
         tr("Nothing leaves this computer unless you turn on sync later.")},
        termsFooter));

    // Confirmation.
    auto* doneFooter = new QWidget(this);
    auto* doneLayout = new QHBoxLayout(doneFooter);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->addStretch(1);
    auto* doneButton = new QPushButton(tr("Done"), doneFooter);
    doneButton->setObjectName("velmora-onboarding.done");
    doneButton->setDefault(true);
    doneButton->setMinimumWidth(120);
    doneLayout->addWidget(doneButton);
    connect(doneButton, &QPushButton::clicked, this, [this] {
        // Runs before close(), so a close guard already sees whatever the callback changed. If the
        // guard refuses, the window stays open and Done can call this again.
        if (onComplete_) onComplete_();
        close();
    });
    pages_->addWidget(makePage(pages_, tr("You're all set"),
                               {tr("Velmora is saving your copies now. It lives in the system tray; choose Quit "
                                   "there to stop it."),
                                tr("Your history stays encrypted on this computer.")},
                               doneFooter));

    // Must come after both pages are added, because the confirmation is chosen by its index.
    if (termsAccepted_) showConfirmation();
}

// Does nothing once the terms are accepted, so the callback runs at most once and not at all for a
// window built as accepted. The flag is set before the callback, so a nested call returns early
// and a close from inside it passes the window's own rule.
void FirstLaunchWindow::accept() {
    if (termsAccepted_) return;
    termsAccepted_ = true;
    if (onTermsAccepted_) onTermsAccepted_();
    showConfirmation();
}

void FirstLaunchWindow::showConfirmation() { pages_->setCurrentIndex(1); }

// A guard replaces the window's rule rather than adding to it: one that returns true lets the
// window close with the terms not accepted, and one that returns false holds it open even after
// they are.
void FirstLaunchWindow::closeEvent(QCloseEvent* event) {
    // On a first run the window stays until the terms are accepted.
    if (mayClose_ ? !mayClose_() : !termsAccepted_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace velmora
