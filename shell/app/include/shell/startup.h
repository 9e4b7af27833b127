#pragma once

#include <QStringList>

#include <functional>

class QWidget;
class TApplication;

// Makes the program's windows once, in a fixed order (all but the main
// window hidden), shows the main window and runs the event loop until the
// program ends; startFiles (absolute paths) open once it is shown. shown,
// when given, is called with the main window just before it is shown (a
// start-up measurement watches it).
int RunQuarn(TApplication& app, const QStringList& startFiles = {},
             const std::function<void(QWidget& mainWindow)>& shown = {});
