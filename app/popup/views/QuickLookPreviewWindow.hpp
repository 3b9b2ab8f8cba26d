#pragma once

#include "app/popup/QuickLookManager.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace velmora {

class DesignLabel;
class QuickLookPicture;

// The in-app previewer ("Quick Look") for the files behind a file clip: a
// picture, the first page of a PDF or the beginning of a text file, one file
// at a time with arrows between them. It opens regular files only, within a
// size cap, and says plainly why it shows nothing for anything else.
// Esc asks the manager to close it (which also clears what previews left behind).
class QuickLookPreviewWindow final : public QWidget, public QuickLookPreviewer {
    Q_OBJECT
public:
    // The longer side of a rendered picture or page, in pixels.
    static constexpr int renderedSide = 1600;

    explicit QuickLookPreviewWindow(QWidget* parent = nullptr);
    ~QuickLookPreviewWindow() override;

    // Esc; none set: the window just closes.
    std::function<void()> onEscape;

    bool isShowing() const override { return QWidget::isVisible(); }
    void present(const std::vector<std::filesystem::path>& files) override;
    void reload(const std::vector<std::filesystem::path>& files) override;
    void dismiss() override { QWidget::close(); }

    int currentIndex() const { return index_; }
    void showFile(int index);
    // What the window shows now, for tests: "picture", "text", "message".
    QString shownPage() const;
    QString messageText() const;
    QString shownText() const;
    QSize pictureSize() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadCurrent();
    void showMessage(const QString& title, const QString& message);
    void refreshArrowIcons();

    std::vector<std::filesystem::path> files_;
    int index_ = 0;
    DesignLabel* nameLabel_ = nullptr;
    DesignLabel* detailLabel_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QuickLookPicture* picture_ = nullptr;
    QWidget* textPage_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    DesignLabel* textNote_ = nullptr;
    QWidget* messagePage_ = nullptr;
    DesignLabel* messageTitle_ = nullptr;
    DesignLabel* messageBody_ = nullptr;
};

} // namespace velmora
