/*
 * Builds the About dialog once, in its constructor, and leaves the costly banner picture to the
 * first showEvent. The constructor stacks banner, framed panel and OK button in a vertical layout,
 * arranges the panel's labels and credits in a grid, and calls FormCreate last because that fills
 * a label made on the way. Showing the box centres it, and OK hides it again. The widgets hang on
 * their Qt parents, which delete them.
 */
#include "shell/about_box.h"
#include "frameset/ui/error_edge.h"

#include "shell/shell_icons.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Each string becomes a grid row of its own. The box has a fixed size, so an added notice takes
// its height from the credits below.
const char* const kNotices[] = {
    "Copyright (C) 2026 the Quarn developers.",
    "Freeware: use it and pass it on freely.",
    "Made for people who draw sprites.",
    "Questions: see Help in the Help menu.",
};

const char* const kCredits =
    "Thanks to everybody who tried the early versions, sent bitmaps that broke them, "
    "and asked for the features that are now in the toolbox.\n\n"
    "Special thanks to the testers of the animation playback and of the tiled import, "
    "and to the pixel artists whose walk cycles served as test frames.";
}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("About Quarn"));
    setFixedSize(296, 367);  // fixed dialog border

    auto* outer = new QVBoxLayout(this);
    // The side margins leave 296 - 2 * 7 = 282 pixels, just enough for the banner's 281.
    outer->setContentsMargins(7, 7, 7, 7);

    Image1 = new QLabel(this);  // the banner is drawn when the box is first shown
    Image1->setFixedSize(281, 25);
    outer->addWidget(Image1, 0, Qt::AlignHCenter);

    // Raised inner and lowered outer bevel.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    auto* inner = new QFrame(panel);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(inner);
    outer->addWidget(panel, 1);

    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(2);

    ProgramIcon = new QLabel(inner);
    ProgramIcon->setPixmap(ShellIcons::AboutProgramIcon());
    ProgramIcon->setFixedSize(65, 46);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);

    ProductName = new QLabel(QStringLiteral("QUARN"), inner);
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    ProductName->setFont(big);
    grid->addWidget(ProductName, 0, 1, Qt::AlignBottom | Qt::AlignLeft);

    Version = new QLabel(inner);
    grid->addWidget(Version, 1, 1, Qt::AlignTop | Qt::AlignLeft);

    Image2 = new QLabel(inner);
    Image2->setPixmap(ShellIcons::AboutSmallIcon());
    Image2->setFixedSize(32, 32);
    grid->addWidget(Image2, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignRight);

    // Rows 0 and 1 hold the heading. The four notices take rows 2 to 5, Label2 row 6 and the
    // credits row 7.
    int row = 2;
    for (const char* text : kNotices) {
        auto* notice = new QLabel(QString::fromUtf8(text), inner);
        notice->setWordWrap(true);
        grid->addWidget(notice, row++, 0, 1, 3);
    }

    Label2 = new QLabel(QStringLiteral("Information and special thanx:"), inner);
    grid->addWidget(Label2, row++, 0, 1, 3);

    RichEdit1 = new QTextEdit(inner);
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setStyleSheet(QStringLiteral("QTextEdit { background: black; color: blue; }"));
    RichEdit1->setPlainText(QString::fromUtf8(kCredits));
    grid->addWidget(RichEdit1, row++, 0, 1, 3);
    // row has already stepped past the credits and is 8 here, so row - 1 gives the spare height to
    // the credits in row 7.
    grid->setRowStretch(row - 1, 1);
    grid->setColumnStretch(1, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, Guard(this, &TAboutBox::OKButtonClick));
    outer->addWidget(OKButton, 0, Qt::AlignHCenter);

    FormCreate();
}

void TAboutBox::FormCreate()
{
    Version->setText(QStringLiteral("Version 2.00."));
}

// Centred on the screen, not on the main window.
void TAboutBox::showEvent(QShowEvent* event)
{
    // Drawing the banner costs more than making the box, which is made at
    // start-up and seldom shown.
    if (Image1->pixmap().isNull())
        Image1->setPixmap(ShellIcons::AboutBanner());
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored; centring then would undo a move made by the user.
    if (!event->spontaneous())
        if (QScreen* s = screen())
            {
            // move() places the frame, title bar included, so the centring has to work on
            // frameGeometry() and not on geometry().
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    QDialog::showEvent(event);
}

void TAboutBox::OKButtonClick()
{
    accept();
}
