#pragma once

#include "app/popup/detail/DetailPaneServices.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class DetailPaneElidedText;

class DetailActionButton;
class DetailTypedContentView;
class PaneEditSectionView;
class PaneScreenObscuredNotice;
class PaneSelectableText;
struct DetailPreviewPanel;

// The detail pane beside the popup's list: the heading with its Edit and Close
// buttons, the clip's content (masked, typed or hidden while the screen is
// observed) or the open inline edit, the note, and the metadata rows. Built
// once; every render hands it a fresh `DetailPreviewPanel` and it re-applies the
// values to the widgets it keeps, so the typed view keeps its identity while the
// selection moves.
class DetailPreviewPanelView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int paneWidth = 365;
    static constexpr const char* identifier = "velmora-popup.detail-panel";

    explicit DetailPreviewPanelView(DetailPaneServices services, QWidget* parent = nullptr);
    ~DetailPreviewPanelView() override;

    // Given before the pane first shows a clip; later changes are ignored.
    void setServices(DetailPaneServices services);
    void present(const DetailPreviewPanel& panel);
    // The pane's Escape action: cancels an open edit, else closes the pane.
    void performEscape();
    // The corner radius of the window the pane closes on the right.
    void setTrailingCornerRadius(double radius);

    // What the pane shows now (for the popup and tests).
    const DetailPreviewPanel* panel() const { return panel_.get(); }
    QWidget* headerRow() const { return header_; }
    QToolButton* editButton() const { return editButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* editNoteButton() const { return editNoteButton_; }
    DetailActionButton* maskedRevealButton() const { return maskedReveal_; }
    DetailActionButton* hideValueButton() const { return hideValue_; }
    QWidget* maskedView() const { return masked_; }
    DetailTypedContentView* typedView() const { return typed_; }
    PaneScreenObscuredNotice* obscuredNotice() const { return obscured_; }
    PaneEditSectionView* editSection() const { return editSection_; }
    QWidget* noteSection() const { return noteSection_; }
    QWidget* metadataBlock() const { return metadata_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildContent();
    QWidget* buildNote();
    QToolButton* iconButton(const char* title, const char* symbol, const char* help, const char* id);
    void applyHeader();
    void applyContent();
    void applyNote();
    void applyMetadata();
    void restyle();
    void ensureTypedView();

    DetailPaneServices services_;
    std::unique_ptr<DetailPreviewPanel> panel_;
    double trailingRadius_ = 0;

    QWidget* header_ = nullptr;
    class Disc;
    Disc* disc_ = nullptr;
    DetailPaneElidedText* title_ = nullptr;
    DetailPaneElidedText* date_ = nullptr;
    DetailPaneElidedText* caption_ = nullptr;
    QLabel* pin_ = nullptr;
    QLabel* lock_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;

    PaneEditSectionView* editSection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* contentColumn_ = nullptr;
    QWidget* masked_ = nullptr;
    QLabel* maskedIcon_ = nullptr;
    QLabel* maskedText_ = nullptr;
    DetailActionButton* maskedReveal_ = nullptr;
    DetailActionButton* hideValue_ = nullptr;
    DetailTypedContentView* typed_ = nullptr;
    PaneScreenObscuredNotice* obscured_ = nullptr;

    QWidget* noteDivider_ = nullptr;
    QWidget* noteSection_ = nullptr;
    QLabel* noteIcon_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QToolButton* editNoteButton_ = nullptr;
    PaneSelectableText* noteText_ = nullptr;

    QWidget* metadata_ = nullptr;
    QVBoxLayout* metadataColumn_ = nullptr;
    QWidget* informationDivider_ = nullptr;
    QLabel* informationHeading_ = nullptr;
    std::vector<QWidget*> metadataRows_;
    std::vector<QWidget*> informationRows_;

    // The trimmed and masked texts of the clip last shown, worked out once per content.
    std::string trimmedContent_;
    std::optional<std::string> maskedContent_;
};

} // namespace velmora
