/*
 * Shows a small non-modal window with one hint at a time, starting at a random one. Each show by
 * the program runs FormShow, which reloads the check box from the environment, draws an index and
 * steps on through the Next handler, so the text is filled by the same path as a click. FHintIndex
 * is the shared state: FormShow and both buttons keep it from 0 to HintCount - 1, and ShowHint
 * turns it into text. The check box reaches the environment only through OK.
 */
#include "shell/hints_dialog.h"
#include "frameset/ui/error_edge.h"

#include "frameset/environment.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>

namespace {

// A green check mark for the OK button.
QIcon CheckMarkIcon()
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined pixels, so it must be cleared before the mark is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0, 128, 0), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF mark[] = {{3, 8.5}, {6.5, 12}, {13, 4}};
    p.drawPolyline(mark, 3);
    return QIcon(pixmap);
}

// Seeds a fresh generator on each call. The cast keeps the low 32 bits of the clock, the ones that
// change from one start to the next; bounded() gives 0 to HintCount - 1.
int ClockSeededDraw()
{
    // Braces: with parentheses clang reads a function declaration here.
    QRandomGenerator generator{quint32(QDateTime::currentMSecsSinceEpoch())};
    return int(generator.bounded(quint32(THintDlg::HintCount)));
}

}  // namespace

// The environment is held by reference and must outlive the dialog. DrawIndex starts as the clock
// draw but can be replaced, which makes the first hint predictable.
THintDlg::THintDlg(TEnvironment& environment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      DrawIndex(ClockSeededDraw),
      FEnvironment(environment)
{
    setObjectName(QStringLiteral("HintDlg"));
    setWindowTitle(QStringLiteral("Hint"));
    setFixedSize(367, 167);  // fixed dialog border
    setModal(false);

    Label1 = new QLabel(QStringLiteral("Did you know that you can:"), this);
    QFont heading(QStringLiteral("Lucida Sans Unicode"));
    heading.setFamilies({QStringLiteral("Lucida Sans Unicode"), QStringLiteral("Lucida Sans"),
                         QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    // A pixel size, as the label has a fixed height of 26 pixels; a point size would grow with the
    // screen's resolution.
    heading.setPixelSize(19);
    Label1->setFont(heading);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(blue);
    Label1->setGeometry(8, 8, 268, 26);

    IDMM_Hint = new QPlainTextEdit(this);
    IDMM_Hint->setReadOnly(true);
    IDMM_Hint->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    IDMM_Hint->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Everything is placed by hand with gaps of 8: the text ends at 8 + 268 = 276, the buttons
    // start at 284 and end at 359, and the window is 367 wide. A change of one width has to be
    // carried through the others.
    IDMM_Hint->setGeometry(8, 40, 268, 90);
    // Lets eventFilter pass the focus on to Next when the text box receives it.
    IDMM_Hint->installEventFilter(this);

    IDCH_ShowHints = new QCheckBox(QStringLiteral("Show hints at startup"), this);
    IDCH_ShowHints->setGeometry(8, 140, 180, 17);

    IDPB_Next = new QPushButton(QStringLiteral("&Next"), this);
    IDPB_Next->setGeometry(284, 8, 75, 25);
    IDPB_Previous = new QPushButton(QStringLiteral("&Previous"), this);
    IDPB_Previous->setGeometry(284, 40, 75, 25);
    IDPB_Ok = new QPushButton(CheckMarkIcon(), QStringLiteral("&OK"), this);
    IDPB_Ok->setGeometry(284, 134, 75, 25);
    IDPB_Ok->setDefault(true);

    // OK first, then the rest in the order of the layout.
    setTabOrder(IDPB_Ok, IDPB_Next);
    setTabOrder(IDPB_Next, IDPB_Previous);
    setTabOrder(IDPB_Previous, IDCH_ShowHints);

    connect(IDPB_Next, &QPushButton::clicked, this, Guard(this, &THintDlg::IDPB_NextClick));
    connect(IDPB_Previous, &QPushButton::clicked, this, Guard(this, &THintDlg::IDPB_PreviousClick));
    connect(IDPB_Ok, &QPushButton::clicked, this, Guard(this, &THintDlg::IDPB_OkClick));
}

// The list and HintCount must agree in length. A smaller HintCount would leave the last hints out
// of reach, a larger one would show an empty box for the indexes past the end.
QStringList THintDlg::Hints()
{
    return {
        QStringLiteral("drag 'n' drop files with Quarn 2.0."),
        QStringLiteral("move bitmaps in the listbox by selecting them with the left mouse button and dragging "
                       "them with the right."),
        QStringLiteral("outline and edit the cropping rectangle with the mouse."),
        QStringLiteral("quickly move your image around by clicking on it with the left mouse button and then "
                       "dragging it."),
        QStringLiteral("sort and rearrange the order of your bitmaps with the buttons above the list box."),
        QStringLiteral("also view these hints after startup in the Help/Hints menu."),
        QStringLiteral("choose wich bitmap to use when outlining the cropping rectangle by first selecting it in "
                       "the list box."),
        QStringLiteral("delete bitmaps by selecting them in the listbox and pressing the delete key or pushing "
                       "the rightmost button above the list box."),
        QStringLiteral("make the toolbox stay on top by clicking on it with the right mouse button and selecting "
                       "\"Stay On Top\"."),
        QStringLiteral("change the cropping rectangle while the animation is running."),
        QStringLiteral("strike enter while editing the crop rectangle to set the new value."),
        QStringLiteral("choose which bitmaps to exclude from the animation by simply selecting them in the list "
                       "box."),
        QStringLiteral("import an already tiled sprite or animation by selecting File/Import."),
        QStringLiteral("have Quarn save your desktop on exit by checking 'Save desktop on exit' in the "
                       "Environment Settings."),
    };
}

void THintDlg::showEvent(QShowEvent* event)
{
    // A restore by the window system is spontaneous and must neither move the window nor draw
    // another hint.
    if (!event->spontaneous()) {
        if (QScreen* s = screen())
            {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

void THintDlg::FormShow()
{
    IDCH_ShowHints->setChecked(FEnvironment.ShowHints);
    FHints = Hints();
    // Whatever the draw returns, the index stays in range.
    const int drawn = DrawIndex ? DrawIndex() : 0;
    // The second remainder is for negative draws: with 14 hints, -3 % 14 is -3, and adding 14
    // gives 11.
    FHintIndex = ((drawn % HintCount) + HintCount) % HintCount;
    // Steps on before showing, so the hint seen is the one after the draw: 11 shows index 12, and
    // 13 wraps to 0.
    IDPB_NextClick();
    IDPB_Ok->setFocus();
    // The window is not modal, so it has to ask for activation for the focus on OK to take effect.
    activateWindow();
}

// Clears first, so an index outside the list leaves the box empty instead of showing the previous
// hint.
void THintDlg::ShowHint()
{
    IDMM_Hint->clear();
    if (FHintIndex >= 0 && FHintIndex < FHints.size())
        IDMM_Hint->setPlainText(FHints[FHintIndex]);
}

void THintDlg::IDPB_NextClick()
{
    FHintIndex = (FHintIndex + 1) % HintCount;
    ShowHint();
}

void THintDlg::IDPB_PreviousClick()
{
    // The first hint is the end: Previous does not wrap round.
    FHintIndex = std::max(FHintIndex - 1, 0);
    ShowHint();
}

// Closing the window by its title bar or with Escape does not come here, so a changed check mark
// is then dropped and the next show restores the stored setting.
void THintDlg::IDPB_OkClick()
{
    FEnvironment.ShowHints = IDCH_ShowHints->isChecked();
    accept();
}

void THintDlg::IDMM_HintEnter() { IDPB_Next->setFocus(Qt::OtherFocusReason); }

bool THintDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == IDMM_Hint && event->type() == QEvent::FocusIn)
        IDMM_HintEnter();
    // The focus event is passed on and not swallowed, so the text box still does its own handling
    // of it.
    return QDialog::eventFilter(watched, event);
}
