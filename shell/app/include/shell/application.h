#pragma once

#include "frameset/ui/error_edge.h"

#include <QApplication>

// The program's application object. Handlers run guarded (RunGuarded), so
// nothing should reach its notify(); it catches what still does, as a last
// edge: the error box shows it and the event loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
