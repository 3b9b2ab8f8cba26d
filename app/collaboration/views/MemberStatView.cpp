/*
 * Stacks a value label over a title label, and setFace fills both from a StatTileFace, at
 * construction and on each later update.
 */
#include "app/collaboration/views/MemberStatView.hpp"

#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/design/views/DesignLabel.hpp"

#include <QVBoxLayout>

namespace velmora {

MemberStatView::MemberStatView(const StatTileFace& face, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    value_ = new DesignLabel(QString(), FontSpec::style(TextStyle::title2, FontWeight::bold));
    title_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    value_->setAlignment(Qt::AlignHCenter);
    title_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(value_);
    layout->addWidget(title_);
    // Both labels start empty and must exist before this call fills them.
    setFace(face);
}

void MemberStatView::setFace(const StatTileFace& face) {
    const DynamicColor color = MemberSheetStyle::namedColor(face.color);
    value_->setText(QString::fromStdString(face.value));
    // The colour is captured by value, so the style does not depend on the face staying alive.
    value_->setStyleSource([color](const DesignEnvironment&) { return ForegroundStyle::of(color); });
    title_->setText(MemberSheetStyle::text(face.title));
    setObjectName(QStringLiteral("members.stat.") + MemberSheetStyle::text(face.title));
    // Reads the value back from its label, so it must follow setText above; "5" under "Total" is
    // announced as "Total: 5".
    setAccessibleName(MemberSheetStyle::text(face.title) + QStringLiteral(": ") + value_->text());
}

} // namespace velmora
