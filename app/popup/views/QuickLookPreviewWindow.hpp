#pragma once

#include "app/popup/QuickLookManager.hpp"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace velmora {

class DesignLabel;
class QtMainExecutor;
class QuickLookPicture;
class ThreadPool;
struct QuickLookLoadedFile;

// The in-app previewer ("Quick Look") for the files behind a file clip: a
// picture, the first page of a PDF or the beginning of a text file, one file
// at a time with arrows between them. It opens regular files only, within a
// size cap, and says plainly why it shows nothing for anything else.
// Files are looked at, read and rendered on a thread of the window's own, so a
// large picture or a slow disk never holds up the event loop; the answer for a
// file the user has already moved on from is dropped.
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
    // The shown file is still being read or rendered.
    bool isLoading() const { return loadingGeneration_ != 0; }
    void showFile(int index);
    // What the window shows now, for tests: "picture", "text", "message".
    QString shownPage() const;
    QString messageText() const;
    QString fileNameText() const;
    QString shownText() const;
    QSize pictureSize() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadCurrent();
    void showLoaded(const QuickLookLoadedFile& loaded);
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
    // Counts the files asked for; the one whose answer is awaited, if any.
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t loadingGeneration_ = 0;
    // Declared in this order so the loader is joined before the executor that its
    // answers are posted to goes.
    std::unique_ptr<QtMainExecutor> main_;
    std::unique_ptr<ThreadPool> loader_;
};

} // namespace velmora
