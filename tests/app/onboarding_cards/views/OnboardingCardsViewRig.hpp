#pragma once

#include "app/onboarding/OnboardingFlowRig.hpp"
#include "app/onboarding_look/views/OnboardingLookViewSupport.hpp"

#include "app/onboarding/views/OnboardingStepScreen.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace velmora::testing {

// One step screen over a real flow model (in-memory settings, manual executor, a login item in
// memory) in a window of the step area's size, refreshed after every change as the window does.
template <typename Screen>
struct CardsScreenRig {
    OnboardingFlowRig flow;
    std::unique_ptr<QWidget> window;
    Screen* screen = nullptr;

    // `step` is where the window opens; the rig's options may be changed before.
    Screen& open(OnboardingStep step, const OnboardingPalette& palette = OnboardingPalette::light()) {
        flow.options.initialStep = step;
        OnboardingFlowModel& model = flow.open();
        window = std::make_unique<QWidget>();
        window->resize(448, 420);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The step area scrolls, as in the window, so a screen always gets its natural height.
        auto* area = new QScrollArea(window.get());
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        screen = new Screen(model, palette);
        area->setWidget(screen);
        layout->addWidget(area);
        model.setChangeObserver([this] { screen->refresh(); });
        return *screen;
    }
    OnboardingFlowModel& model() { return *flow.model; }
    void show() {
        showActive(*window);
        QApplication::processEvents();
    }
};

inline void clickWidget(QWidget& widget) {
    const QPointF centre = QRectF(widget.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// A key pressed and let go on whatever has the keyboard focus.
inline void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) return;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    if (QWidget* still = QApplication::focusWidget()) QApplication::sendEvent(still, &release);
    QApplication::processEvents();
}

// The widgets Tab visits from the first focusable one in `window`, by object name, until the
// focus comes round again.
inline std::vector<std::string> tabOrder(QWidget& window) {
    std::vector<std::string> names;
    window.setFocus();
    QWidget* first = nullptr;
    for (int i = 0; i < 30; ++i) {
        typeKey(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == first) break;
        if (first == nullptr) first = now;
        names.push_back(now->objectName().toStdString());
    }
    return names;
}

} // namespace velmora::testing
