#pragma once

#include <QWidget>

class QPushButton;

namespace velmora {

class DesignLabel;

// The collaboration encryption page: how shared content is encrypted, as fixed rows, and "Rotate
// Keys Now", which starts nothing in this version and says so under itself.
class EncryptionSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit EncryptionSettingsView(QWidget* parent = nullptr);

    QPushButton* rotateKeysButton() const { return rotate_; }
    DesignLabel* rotateKeysNotice() const { return notice_; }

private:
    QPushButton* rotate_ = nullptr;
    DesignLabel* notice_ = nullptr;
};

} // namespace velmora
