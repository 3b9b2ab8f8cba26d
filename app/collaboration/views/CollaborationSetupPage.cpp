/*
 * Builds a scrolling form whose fields and switches edit a shared onboarding model. Data runs both
 * ways: user edits go straight to the model through signal and flip handlers, and `refresh` brings
 * the model's values back into the widgets. Colours take a separate path: construction records the
 * labels in lists by role, and `setOnboardingPalette` recolours the page from those lists. The
 * page keeps only a reference to the model, so the model must outlive it.
 */
#include "app/collaboration/views/CollaborationSetupPage.hpp"

#include "app/collaboration/CollaborationOnboardingModel.hpp"
#include "app/collaboration/views/CollaborationPageScroll.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr const char* pageTitle = "Let's Get Started";
// The constructor makes one label per entry, so a line can be added or removed here without
// touching the layout or the recolouring.
constexpr const char* noticeLines[] = {"\u2022 Your data is encrypted end-to-end",
                                       "\u2022 We never have access to your content",
                                       "\u2022 You can delete your data at any time"};

// Sets font and wrapping but no colour. A label made here must also be stored in a member that
// `setOnboardingPalette` walks, or it keeps the default text colour when the palette changes.
QLabel* formText(const QString& text, double size, FontWeight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(onboardingTextFont(size, weight));
    return label;
}

// The box under the form: `chipFill` in a continuous rounded rectangle of radius 12 with a
// 1-point `cardLine` border inside it.
class NoticeBox : public QWidget {
public:
    explicit NoticeBox(QWidget* parent) : QWidget(parent) {}
    // Both colours are invalid until this runs, so it has to be called before the first paint; the
    // page's constructor does so.
    void setOnboardingPalette(const OnboardingPalette& palette) {
        fill_ = OnboardingViewSupport::qColor(palette.chipFill);
        line_ = OnboardingViewSupport::qColor(palette.cardLine);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        painter.fillPath(OnboardingViewSupport::continuousRoundedRect(bounds, 12), fill_);
        painter.setPen(QPen(line_, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-point pen straddles its path, so the path is inset by half a point to keep the whole
        // stroke inside the widget: at a width of 200 it runs from 0.5 to 199.5 and the stroke
        // covers 0 to 200. The radius shrinks by the same half point, 12 to 11.5, so that the
        // border stays concentric with the fill.
        painter.drawPath(OnboardingViewSupport::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }

private:
    QColor fill_;
    QColor line_;
};

} // namespace

// The member pointers have no initial values, so every widget must exist before the closing calls
// to `setOnboardingPalette` and `refresh`, which dereference them.
CollaborationSetupPage::CollaborationSetupPage(CollaborationOnboardingModel& model, const OnboardingPalette& palette,
                                               QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("collaboration-onboarding.page.setup"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(20);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(pageTitle), OnboardingTextStyle::screenTitle, palette, content);
    column->addWidget(title_, 0, Qt::AlignHCenter);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(36, 0, 36, 12);
    form->setSpacing(18);
    column->addLayout(form);
    // Takes up spare height when the page is taller than the form, so the form stays at the top
    // instead of spreading out.
    column->addStretch(1);

    // Adds one heading, edit and hint group to the form and returns the edit for the caller to
    // keep. Groups appear in call order. It captures locals by reference, so it must not be used
    // after the constructor returns.
    const auto field = [&](const char* heading, const char* placeholder, const char* hint, const char* name) {
        auto* group = new QVBoxLayout;
        group->setSpacing(6);
        QLabel* label = formText(QString::fromUtf8(heading), 14, FontWeight::semibold, content);
        auto* edit = new QLineEdit(content);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        edit->setAccessibleName(QString::fromUtf8(heading));
        vlRoundedTextFieldStyle(*edit);
        // A plain-text label with a buddy treats "&" as a shortcut marker, so a heading that
        // should show one needs "&&".
        label->setBuddy(edit);
        QLabel* under = formText(QString::fromUtf8(hint), 12, FontWeight::regular, content);
        group->addWidget(label);
        group->addWidget(edit);
        group->addWidget(under);
        form->addLayout(group);
        headings_.push_back(label);
        hints_.push_back(under);
        return edit;
    };
    name_ = field("Your Name", "Enter your name", "This is how you'll appear to team members",
                  "collaboration-onboarding.name");
    email_ = field("Email Address", "Enter your email", "Used for invitations and account recovery",
                   "collaboration-onboarding.email");
    // `textEdited` fires for user edits but not for `setText`, so `refresh` can fill the fields
    // without writing the same text back to the model. With `textChanged` it would loop back.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setUserName(text.toStdString()); });
    connect(email_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setUserEmail(text.toStdString()); });

    auto* preferences = new QVBoxLayout;
    preferences->setSpacing(12);
    QLabel* preferencesHeading = formText(QStringLiteral("Preferences"), 14, FontWeight::semibold, content);
    headings_.push_back(preferencesHeading);
    preferences->addWidget(preferencesHeading);
    const auto toggle = [&](const char* text, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* control = new VLSwitch(content);
        control->setObjectName(QString::fromUtf8(name));
        control->setAccessibleName(QString::fromUtf8(text));
        QLabel* label = formText(QString::fromUtf8(text), 13, FontWeight::regular, content);
        label->setBuddy(control);
        row->addWidget(control, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        preferences->addLayout(row);
        toggleLabels_.push_back(label);
        return control;
    };
    notifications_ = toggle("Enable collaboration notifications", "collaboration-onboarding.notifications");
    terms_ = toggle("I agree to the terms of service and privacy policy", "collaboration-onboarding.terms");
    // The switch reads its value from the model through this callback, which is why `refresh`
    // pushes no value into it and only calls `update`.
    notifications_->setValueSource([this] { return model_.enableNotifications(); });
    notifications_->setUserFlipHandler([this](bool on) { model_.setEnableNotifications(on); });
    terms_->setValueSource([this] { return model_.agreeToTerms(); });
    terms_->setUserFlipHandler([this](bool on) { model_.setAgreeToTerms(on); });
    form->addLayout(preferences);

    auto* notice = new NoticeBox(content);
    notice->setObjectName(QStringLiteral("collaboration-onboarding.notice"));
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(14, 14, 14, 14);
    noticeLayout->setSpacing(6);
    important_ = formText(QStringLiteral("Important:"), 12, FontWeight::semibold, notice);
    noticeLayout->addWidget(important_);
    for (const char* line : noticeLines) {
        QLabel* label = formText(QString::fromUtf8(line), 12, FontWeight::regular, notice);
        noticeLayout->addWidget(label);
        noticeLines_.push_back(label);
    }
    // Stored as a plain `QWidget*` because `NoticeBox` is local to this source and the header
    // cannot name it; `setOnboardingPalette` casts it back.
    notice_ = notice;
    form->addWidget(notice);

    auto* scroll = makeCollaborationPageScroll(content, this);
    scroll->setObjectName(QStringLiteral("collaboration-onboarding.setup-scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Runs after the label lists are filled, since labels added later would miss this first
    // colouring.
    setOnboardingPalette(palette);
    refresh();
}

void CollaborationSetupPage::refresh() {
    const QString name = QString::fromStdString(model_.userName());
    const QString email = QString::fromStdString(model_.userEmail());
    // `setText` moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches. If the user inserts a letter mid-word and the model holds that same
    // text, a refresh leaves the caret where it was.
    if (name_->text() != name) name_->setText(name);
    if (email_->text() != email) email_->setText(email);
    notifications_->update();
    terms_->update();
}

// Can be called again at any time to change the palette; it touches colours and the title's style,
// never the entered values.
void CollaborationSetupPage::setOnboardingPalette(const OnboardingPalette& palette) {
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    for (QLabel* label : headings_) setOnboardingTextColour(label, palette.heading);
    for (QLabel* label : hints_) setOnboardingTextColour(label, palette.muted);
    for (QLabel* label : toggleLabels_) setOnboardingTextColour(label, palette.bodyText);
    setOnboardingTextColour(important_, palette.heading);
    for (QLabel* label : noticeLines_) setOnboardingTextColour(label, palette.muted);
    const QColor accent = OnboardingViewSupport::qColor(palette.accent);
    notifications_->setTint(accent);
    terms_->setTint(accent);
    // Valid only while `notice_` points to the `NoticeBox` made in the constructor; assigning
    // another widget type there would make this cast undefined behaviour.
    static_cast<NoticeBox*>(notice_)->setOnboardingPalette(palette);
}

} // namespace velmora
