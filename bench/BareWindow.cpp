// The start-up benchmark's yardstick: a bare Qt main window, built and shown
// the way the program builds and shows its own (application object, window
// at the designed size, centred, message loop), with nothing in it.
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantilex"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Main"));
    window.resize(992, 713);
    window.setMinimumSize(700, 600);
    if (QScreen* s = QGuiApplication::primaryScreen())
        window.move(s->availableGeometry().center() - QPoint(992 / 2, 713 / 2));
    window.show();
    return QApplication::exec();
}
