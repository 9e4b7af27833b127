// The baseline of the start-up benchmark: a Qt Widgets hello-world with a
// maximized main window, built the same way as the program.
#include "shown_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Hello");
    window.setCentralWidget(new QLabel("Hello, world"));
    new ShownProbe(window);
    window.showMaximized();
    return app.exec();
}
