#pragma once

#include <QTimer>
#include <utility>

// A message-loop timer with the semantics the frame sets rely on: it can be
// enabled with an interval of 0 (or less), and then simply never fires.
// Changing the interval of a running timer restarts it at the new period.
class TTimer {
public:
    TTimer() { FTimer.setTimerType(Qt::PreciseTimer); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on)
    {
        FEnabled = on;
        Apply();
    }
    int Interval() const { return FInterval; }
    void SetInterval(int ms)
    {
        FInterval = ms;
        Apply();
    }
    // True when ticks actually come (enabled with a positive interval).
    bool Running() const { return FTimer.isActive(); }

    // The ticks, as Qt's timeout signal: the connection ends with the
    // timer or with context.
    template <class F> QMetaObject::Connection ConnectTimeout(const QObject* context, F handler)
    {
        return QObject::connect(&FTimer, &QTimer::timeout, context, std::move(handler));
    }

private:
    void Apply()
    {
        if (FEnabled && FInterval > 0)
            FTimer.start(FInterval);
        else
            FTimer.stop();
    }

    QTimer FTimer;
    bool FEnabled = false;
    int FInterval = 25;
};
