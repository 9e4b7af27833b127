#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

// A pair of small arrow buttons, up above down. Releasing the mouse over the
// half that was pressed clicks it once; while the half is held with the
// pointer on it, it also clicks 400 ms after the press and then every 100 ms.
// It never takes the keyboard focus.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstRepeatMs = 400;
    static constexpr int RepeatMs = 100;

    enum class THalf { None, Up, Down };

    explicit TSpinButton(QWidget* parent = nullptr);

    // The half held down, None when the button is not pressed.
    THalf Pressed() const { return FPressed; }
    // Ends a press without a click, e.g. when a click failed and an error
    // box took the mouse away: no repeat must follow.
    void CancelPress();

    const QTimer& RepeatTimer() const { return FRepeatTimer; }
    // The repeat timer's handler (public so the repeat can be driven
    // without waiting for real time).
    void RepeatTimerTimer();

    QSize sizeHint() const override { return QSize(15, 19); }

signals:
    void UpClick();
    void DownClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    THalf HalfAt(const QPoint& pos) const;
    void Fire(THalf half);

    THalf FPressed = THalf::None;
    bool FPointerOn = false;  // the pointer is over the pressed half
    QTimer FRepeatTimer;
};

// Connects the halves' clicks as commands behind the error edge. A click
// that fails ends the press: the error box takes the mouse, and the arrow
// must not go on clicking behind it.
void ConnectSpinCommands(TSpinButton* spin, const QObject* context, std::function<void()> up,
                         std::function<void()> down);
