/*
 * Lays out the Categories section once and then keeps its rule rows in step with the rule list.
 * Each publication of the list leads to rebuild(), which throws the old rows away and makes new
 * ones from the model. Editing runs the other way: a request goes to the model, the model calls
 * the handler set in the constructor, and presentEditor() opens a sheet for the request the model
 * now holds. When a source is missing the constructor stops early and model_ stays null, which the
 * other methods have to allow for.
 */
#include "app/settings/views/CategoryRulesSettingsSection.hpp"

#include "app/design/VLPalette.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/search/Calendar.hpp"
#include "app/settings/CategoryRulesSectionModel.hpp"
#include "app/settings/views/CategoryRuleEditorSheet.hpp"
#include "app/settings/views/CategoryRuleRow.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString sectionQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The rule rows, with a line between each two as in the rest of the section.
class CategoryRulesListPanel : public QWidget {
public:
    explicit CategoryRulesListPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // Draws a line under each row except the last. Three rows give lines after rows 0 and 1; one
    // row or none gives no line, because the loop tests i + 1 against the count.
    void paintEvent(QPaintEvent*) override {
        if (!layout()) return;
        const DesignEnvironment environment = DesignStyle::environmentOf(this);
        const WindowPalette colours = VLPalette::forScheme(environment.colorScheme, environment.contrast);
        QPainter painter(this);
        painter.setPen(QPen(DesignStyle::toQColor(colours.separator), 1));
        const int inset = DesignStyle::points(SettingsMetrics::rowHorizontalPadding);
        for (int i = 0; i + 1 < layout()->count(); ++i) {
            const QWidget* row = layout()->itemAt(i)->widget();
            if (!row || !row->isVisibleTo(this)) continue;
            // QRect::bottom() is top + height - 1, so a row at 0 with height 40 has bottom 39 and
            // its line goes at 40, the first pixel below it.
            const int y = row->geometry().bottom() + 1;
            painter.drawLine(QPoint(inset, y), QPoint(width() - 1, y));
        }
    }
};

} // namespace

CategoryRulesSettingsSection::CategoryRulesSettingsSection(Sources sources, QWidget* parent)
    : SettingsSection(sectionQString(CategoryRulesSectionModel::title), std::nullopt, parent), sources_(sources) {
    setObjectName("general.categories-section");
    CategoryRuleRow::installAccessibility();
    // All four sources are dereferenced below, so this test must come first. Returning here leaves
    // the model, the list and its layout null, and the section shows just the help text.
    if (!sources_.main || !sources_.defaults || !sources_.rules || !sources_.coordinator) {
        Logger("CategoryRulesSettingsSection").fault("The Categories section was built without its sources", {});
        auto* missing = new SettingsHelpText("Category rules are unavailable right now.");
        missing->setObjectName("general.category-rules-unavailable");
        addRow(missing);
        return;
    }
    model_ = std::make_unique<CategoryRulesSectionModel>(*sources_.main, *sources_.defaults, *sources_.rules,
                                                         *sources_.coordinator);
    // The toggle and button lambdas capture this raw pointer. model_ keeps the ownership and is
    // not reassigned after this point, so the pointer stays good as long as the model does.
    CategoryRulesSectionModel* model = model_.get();

    toggle_ = new SettingsToggleRow(
        sectionQString(CategoryRulesSectionModel::aiToggleTitle), sectionQString(CategoryRulesSectionModel::aiToggleSubtitle),
        std::nullopt, std::nullopt,
        SettingsToggleBinding([model] { return model->aiOrganizationEnabled(); },
                              [model](bool on) { model->setAiOrganizationEnabled(on); }));
    toggle_->setObjectName("general.ai-organization-toggle");
    addRow(toggle_);

    list_ = new CategoryRulesListPanel;
    list_->setObjectName("general.category-rules-list");
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    addRow(list_);
    // Set after addRow() so that the list ends up with no margins whatever the call gave it. The
    // padding belongs to the rows, which get it in rebuild(), and this lets the separator lines
    // run to the right edge.
    list_->setContentsMargins(0, 0, 0, 0);

    empty_ = new SettingsEmptyState(sectionQString(CategoryRulesSectionModel::emptySymbol),
                                    sectionQString(CategoryRulesSectionModel::emptyHeadline),
                                    sectionQString(CategoryRulesSectionModel::emptyCaption));
    empty_->setObjectName("general.category-rules-empty");
    addRow(empty_);

    auto* addRowWidget = new QWidget;
    auto* addLayout = new QHBoxLayout(addRowWidget);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addStretch(1);
    add_ = new QPushButton(sectionQString(CategoryRulesSectionModel::addRuleTitle), addRowWidget);
    add_->setObjectName("general.category-rules-add-button");
    addLayout->addWidget(add_);
    addRow(addRowWidget);
    // The click opens nothing itself. It asks the model for a new rule, and the sheet appears
    // through the editor request handler.
    connect(add_, &QPushButton::clicked, this, [model] { model->requestNewRule(); });

    footerText_ = new SettingsHelpText(sectionQString(CategoryRulesSectionModel::footerText));
    footerText_->setObjectName("general.category-rules-footer");
    setFooterWidget(footerText_);

    // The request passed in is ignored because presentEditor() reads the one in force from the
    // model.
    model_->setEditorRequestHandler([this](const CategoryRulesSectionModel::RuleEditorRequest&) { presentEditor(); });
    // The subscription delivers through the main executor, so the callback checks a QPointer in
    // case the section has been destroyed by then.
    QPointer<CategoryRulesSettingsSection> self(this);
    rulesSubscription_ = sources_.rules->rules.subscribe(*sources_.main, [self](const std::vector<CategoryRule>&) {
        if (self) self->rebuild();
    });
    // Fills the list for the first time. It must follow the creation of the list, the empty state
    // and the footer, since rebuild() uses all three.
    rebuild();
}

CategoryRuleEditorSheet* CategoryRulesSettingsSection::editor() const {
    return editor_.data();
}

// The sheet is a child of window(), not of this section, so destroying the section would leave it
// open. The QPointer is null if the sheet has already gone.
CategoryRulesSettingsSection::~CategoryRulesSettingsSection() {
    // The editor's window outlives nothing of ours: it holds the model's coordinator only.
    if (editor_) editor_->deleteLater();
}

QList<CategoryRuleRow*> CategoryRulesSettingsSection::ruleRows() const {
    QList<CategoryRuleRow*> rows;
    // There is no layout when the section was built without its sources, so the result is then
    // empty.
    if (!listLayout_) return rows;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (auto* row = qobject_cast<CategoryRuleRow*>(listLayout_->itemAt(i)->widget())) rows.append(row);
    }
    return rows;
}

void CategoryRulesSettingsSection::rebuild() {
    if (!model_) return;
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The row is hidden at once because deleteLater() keeps it alive until control
    // returns to the event loop. That delay also lets a row finish an event it is still handling
    // when the list changes.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto calendar = Calendar::current();
    const int horizontal = DesignStyle::points(SettingsMetrics::rowHorizontalPadding);
    const int vertical = DesignStyle::points(SettingsMetrics::rowVerticalPadding);
    // Each widget takes over its own row value. It does not follow later changes to the rule; the
    // next rebuild replaces it.
    for (auto& row : model_->rows(*calendar)) {
        auto* widget = new CategoryRuleRow(std::move(row), *model_, list_);
        widget->setContentsMargins(horizontal, vertical, horizontal, vertical);
        listLayout_->addWidget(widget);
    }
    // The list and the empty state swap places: exactly one of them is set visible. The footer
    // follows its own rule in the model.
    const bool empty = model_->showsEmptyState();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    footerText_->setVisible(model_->showsFooter());
    panel()->update();
}

void CategoryRulesSettingsSection::presentEditor() {
    if (!model_ || !model_->ruleEditor()) return;
    // By now the model already holds the new request. Dismissing the old sheet must not clear it,
    // or the reads of ruleEditor() below would have nothing to read; the id check in onDismiss
    // prevents that.
    if (editor_) {
        // A new request replaces the sheet on screen with a fresh one.
        editor_->dismissWithoutSaving();
    }
    CategoryRulesSectionModel* model = model_.get();
    // The id is copied so that the callback remembers which request its sheet was opened for. If
    // sheet A is on screen when request B arrives, A's callback finds B's id in the model, sees
    // that it differs and leaves B alone.
    const Uuid requestID = model_->ruleEditor()->id;
    QPointer<CategoryRulesSettingsSection> self(this);
    // Only the sheet of the request in force clears it.
    auto onDismiss = [self, model, requestID] {
        if (!self || !self->model_) return;
        if (model->ruleEditor() && model->ruleEditor()->id == requestID) model->dismissEditor();
    };
    auto* sheet =
        new CategoryRuleEditorSheet(model_->ruleEditor()->draft, *sources_.coordinator, std::move(onDismiss), window());
    editor_ = sheet;
    // open() returns at once, so the end of the editing is learned through onDismiss and not from
    // a result here.
    sheet->open();
}

} // namespace velmora
