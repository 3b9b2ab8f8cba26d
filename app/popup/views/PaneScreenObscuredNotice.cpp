/*
 * Builds a small left-aligned column, a lock symbol above a row of bullets, with nothing in it
 * taken from a clip. The constructor does all the work: it takes no content, and the layout and
 * both children belong to the widget through Qt's parent ownership.
 */
#include "app/popup/views/PaneScreenObscuredNotice.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <QVBoxLayout>

namespace velmora {

namespace {

ForegroundStyle obscuredNoticeSecondary(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{}.resolve(environment);
}

} // namespace

PaneScreenObscuredNotice::PaneScreenObscuredNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detail-panel.screen-obscured"));
    setAccessibleName(QString::fromUtf8(PaneEditSectionModel::obscuredLabel));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    FontSpec lockFont;
    lockFont.fixedPointSize = 28;
    lockFont.weight = FontWeight::medium;
    auto* lock = new SymbolView("lock.fill", lockFont, obscuredNoticeSecondary, this, 0.9);
    lock->setGlyphAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* bullets = new DesignLabel(QString::fromUtf8(PaneEditSectionModel::bullets),
                                    FontSpec::style(TextStyle::callout).withMonospaced(), obscuredNoticeSecondary, this);
    // Assistive tools are given the same label as the whole notice here, rather than a run of
    // bullet characters.
    bullets->setAccessibleName(QString::fromUtf8(PaneEditSectionModel::obscuredLabel));
    stack->addWidget(lock, 0, Qt::AlignLeft);
    stack->addWidget(bullets, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace velmora
