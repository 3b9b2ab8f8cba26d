/*
 * Shows a heading and a grid of permission tags whose column count follows the widget's width.
 * setContent rebuilds the tag widgets and forces a reflow, while resizeEvent asks for one that
 * does nothing unless the column count changes. The tags, the content they were built from and the
 * last column count are kept between calls.
 */
#include "app/collaboration/views/PermissionsPreviewView.hpp"

#include "app/collaboration/views/CollaborationCardFrame.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

constexpr double tagRadius = 8;
constexpr double tagPadding = 8;
constexpr double rowSpacing = 8;

QWidget* makeTag(const PermissionsPreviewContent::Tag& tag, QWidget* parent) {
    auto* frame = new CollaborationCardFrame(SystemColor::green.opacity(0.1), tagRadius, parent);
    frame->setObjectName(QStringLiteral("collaboration.permission-tag"));
    frame->setAccessibleName(QString::fromStdString(tag.label));
    auto* row = new QHBoxLayout(frame);
    const int padding = DesignStyle::points(tagPadding);
    row->setContentsMargins(padding, padding, padding, padding);
    const FontSpec caption = FontSpec::style(TextStyle::caption);
    row->addWidget(new SymbolView(
        PermissionsPreviewContent::tagSymbolName, caption,
        [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::green); }, frame));
    auto* label = new DesignLabel(QString::fromStdString(tag.label), caption, {}, frame);
    label->setObjectName(QStringLiteral("collaboration.permission-tag.label"));
    row->addWidget(label);
    // The stretch takes up the spare width, keeping symbol and text at the left of a wide tag.
    row->addStretch(1);
    return frame;
}

} // namespace

PermissionsPreviewView::PermissionsPreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName("collaboration.permissions-preview");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignStyle::points(8));
    heading_ = new DesignLabel(QString::fromUtf8(PermissionsPreviewContent::heading),
                               FontSpec::style(TextStyle::headline), {}, this);
    column->addWidget(heading_);
    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setVerticalSpacing(DesignStyle::points(rowSpacing));
    column->addLayout(grid_);
}

void PermissionsPreviewView::setContent(const PermissionsPreviewContent& content) {
    // Equal content is skipped only once tags exist, so a first call always gets through.
    if (content == content_ && !tags_.empty()) return;
    content_ = content;
    // Deleting a widget also takes it out of its layout, so the grid holds no stale entries.
    for (QWidget* tag : tags_) delete tag;
    tags_.clear();
    for (const auto& tag : content_.tags) tags_.push_back(makeTag(tag, this));
    // Forced because the new tags are not in the grid yet, even if the column count is unchanged.
    reflow(true);
}

QStringList PermissionsPreviewView::tagLabels() const {
    QStringList labels;
    for (const auto& tag : content_.tags) labels << QString::fromStdString(tag.label);
    return labels;
}

void PermissionsPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reflow(false);
}

// As many columns of at least the minimum width as fit, never fewer than one.
void PermissionsPreviewView::reflow(bool force) {
    const int minimum = DesignStyle::points(PermissionsPreviewContent::minimumColumnWidth);
    // A negative answer means the grid has no single spacing to report, and 8 points stand in.
    const int spacing = grid_->horizontalSpacing() < 0 ? DesignStyle::points(8) : grid_->horizontalSpacing();
    const int available = std::max(width(), minimum);
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width makes this a
    // plain division. With a minimum of 140 and a spacing of 8, a width of 440 gives 448 / 148 = 3
    // columns, and 435 gives 2.
    const int columns = std::max(1, (available + spacing) / (minimum + spacing));
    if (!force && columns == columns_) return;
    columns_ = columns;
    for (QWidget* tag : tags_) grid_->removeWidget(tag);
    // A grid layout never lowers its column count, so columns left over from a wider layout must
    // lose their stretch or they would still claim width.
    for (int column = 0; column < grid_->columnCount(); ++column) grid_->setColumnStretch(column, 0);
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const int index = static_cast<int>(i);
        // Fills row by row: with 3 columns the tag at index 4 lands in row 1, column 1.
        grid_->addWidget(tags_[i], index / columns, index % columns);
    }
    for (int column = 0; column < columns; ++column) grid_->setColumnStretch(column, 1);
    // Another column count can mean another height, so the parent layout is told to ask again.
    updateGeometry();
}

} // namespace velmora
