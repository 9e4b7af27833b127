/*
 * Draws a button split into two halves and turns the left mouse button into UpClick and DownClick,
 * repeated while held and sent once more on release. FPressed keeps the half that took the press,
 * and FPointerOn tells whether the pointer is still over it; the timer, the mouse handlers and the
 * painting share both. CancelPress brings back the idle state.
 */
#include "frameset/ui/spin_button.h"
#include "frameset/ui/error_edge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Single shot because the first wait and the later ones have separate lengths: the press
    // starts it with FirstRepeatMs, each timeout with RepeatMs.
    FRepeatTimer.setSingleShot(true);
    connect(&FRepeatTimer, &QTimer::timeout, this, Guard(this, &TSpinButton::RepeatTimerTimer));
}

// Splits at the same row as paintEvent, with an odd row going to the lower half: at height 21,
// rows 0 to 9 are Up and 10 to 20 are Down.
TSpinButton::THalf TSpinButton::HalfAt(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return THalf::None;
    return pos.y() < height() / 2 ? THalf::Up : THalf::Down;
}

void TSpinButton::CancelPress()
{
    FRepeatTimer.stop();
    if (FPressed != THalf::None) {
        FPressed = THalf::None;
        FPointerOn = false;
        update();
    }
}

void TSpinButton::Fire(THalf half)
{
    if (half == THalf::Up)
        emit UpClick();
    else if (half == THalf::Down)
        emit DownClick();
}

// When RunGuarded returns false the press is cancelled, so a held button does not run the failed
// command again. The connections end when either the button or the context is destroyed.
void ConnectSpinCommands(TSpinButton* spin, const QObject* context, std::function<void()> up,
                         std::function<void()> down)
{
    QObject::connect(spin, &TSpinButton::UpClick, context, [spin, up = std::move(up)] {
        if (!RunGuarded(up))
            spin->CancelPress();
    });
    QObject::connect(spin, &TSpinButton::DownClick, context, [spin, down = std::move(down)] {
        if (!RunGuarded(down))
            spin->CancelPress();
    });
}

void TSpinButton::RepeatTimerTimer()
{
    if (FPressed == THalf::None)
        return;
    const THalf half = FPressed;
    // The next repeat is armed before the click, so a click that cancels the
    // press (CancelPress) also stops the repeat.
    FRepeatTimer.start(RepeatMs);
    // With the pointer off the half the timer still runs but sends nothing, so clicks resume when
    // the pointer returns.
    if (FPointerOn)
        Fire(half);
}

void TSpinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    FPressed = HalfAt(event->position().toPoint());
    FPointerOn = FPressed != THalf::None;
    if (FPressed != THalf::None)
        FRepeatTimer.start(FirstRepeatMs);
    update();
    event->accept();
}

void TSpinButton::mouseMoveEvent(QMouseEvent* event)
{
    if (FPressed == THalf::None)
        return;
    // Sliding onto the other half counts as leaving; it does not switch the press over.
    const bool on = HalfAt(event->position().toPoint()) == FPressed;
    if (on != FPointerOn) {
        FPointerOn = on;
        update();
    }
}

void TSpinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || FPressed == THalf::None)
        return;
    const THalf half = FPressed;
    const bool fire = HalfAt(event->position().toPoint()) == half;
    // Clears the press before the signal goes out, so handlers find the button idle; half and fire
    // are worked out first because this resets FPressed.
    CancelPress();
    if (fire)
        Fire(half);
}

void TSpinButton::changeEvent(QEvent* event)
{
    // A disabled widget may not receive the release, and without this the timer would go on
    // repeating.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CancelPress();
    QWidget::changeEvent(event);
}

void TSpinButton::hideEvent(QHideEvent* event)
{
    CancelPress();
    QWidget::hideEvent(event);
}

void TSpinButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h1 = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), h1), QRect(0, h1, width(), height() - h1)};
    for (int i = 0; i < 2; ++i) {
        const THalf half = i == 0 ? THalf::Up : THalf::Down;
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = halves[i];
        opt.state |= (FPressed == half && FPointerOn) ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);

        // The arrow glyph: a small filled triangle in the middle of the half.
        const QRect r = halves[i];
        const int cx = r.center().x() + ((FPressed == half && FPointerOn) ? 1 : 0);
        const int cy = r.center().y() + ((FPressed == half && FPointerOn) ? 1 : 0);
        QPolygon tri;
        if (half == THalf::Up)
            tri << QPoint(cx - 3, cy + 1) << QPoint(cx + 3, cy + 1) << QPoint(cx, cy - 2);
        else
            tri << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        const QColor c = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::ButtonText);
        p.setPen(c);
        p.setBrush(c);
        p.drawPolygon(tri);
    }
}
