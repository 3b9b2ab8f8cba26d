// A small application for the end-to-end tests: one window with one text
// field. It says on standard output when it has the keyboard ("focused <id>")
// and every text its field holds ("text: …", a line feed written as "\n"),
// so a test can read what was pasted into it.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("velmora-paste-target");

    QWidget window;
    window.setWindowTitle("Paste target");
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName("field");
    field->setMinimumWidth(420);
    layout->addWidget(field);

    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        // One line per text: a line feed pasted into the field is written as "\n".
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::printf("text: %s\n", shown.toUtf8().constData());
        std::fflush(stdout);
    });
    // Tells the test once the window is active and the field has the keyboard.
    bool saidFocused = false;
    QObject::connect(&application, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now == field && !saidFocused) {
            saidFocused = true;
            std::printf("focused %llu\n", static_cast<unsigned long long>(window.winId()));
            std::fflush(stdout);
        }
    });

    window.move(200, 200);
    window.show();
    window.raise();
    window.activateWindow();
    field->setFocus();
    return QApplication::exec();
}
