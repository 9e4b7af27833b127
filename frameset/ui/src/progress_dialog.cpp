/*
 * Shows a small fixed-size, non-modal window with a caption and a bar while a load runs. Start
 * sets the range and brings the window up, each StepIt moves the bar by one unit, and Finish hides
 * the window. Because it is only hidden, the same object can be started again.
 */
#include "frameset/ui/progress_dialog.h"
#include "frameset/ui/fonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

TProgressDlg::TProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("ProgressDlg");
    setWindowTitle("  ");
    setFixedSize(DesignWidth, DesignHeight);
    setModal(false);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(16, 16, 184, 26);
    QFont font = ComicFont();
    font.setPixelSize(19);
    Label1->setFont(font);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(pal);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 56, 201, 16);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
}

void TProgressDlg::Start(const QString& label, int maximum)
{
    Label1->setText(label);
    // A maximum of 0 would turn the bar into a busy indicator; an empty
    // load shows an empty bar instead.
    ProgressBar->setRange(0, std::max(maximum, 1));
    ProgressBar->setValue(0);
    show();
    raise();
    repaint();
}

void TProgressDlg::StepIt()
{
    // Capped at the maximum, so surplus steps leave the bar full: with a maximum of 3, a fourth
    // call keeps the value at 3.
    ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum()));
    // The load runs without the event loop: paint the bar now.
    if (isVisible())
        ProgressBar->repaint();
}

void TProgressDlg::Finish() { hide(); }

void TProgressDlg::showEvent(QShowEvent* event)
{
    // Done on every show event, so a dialog that was moved and then hidden comes back to the
    // middle at the next Start.
    CentreOnScreen();
    QDialog::showEvent(event);
}

void TProgressDlg::CentreOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}
