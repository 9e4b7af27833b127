#pragma once

#include <QObject>

// A Qt signal for a core object that is not a QObject itself: its views
// connect to Changed() and are disconnected when either side goes.
class TChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void Changed();
};
