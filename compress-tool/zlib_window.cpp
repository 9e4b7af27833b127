/*
 * Lays out a fixed-size window with two path boxes and three buttons, and turns the outcome of
 * each compress or restore into silence or one message box. Both commands read the paths from the
 * boxes at click time, so typed text counts, while FFileName keeps only the last name from the
 * dialog or command line. Failures arrive in two ways: thrown exceptions are caught in Run,
 * returned zlib codes are worded by ReportZlibCode, and both end in FDialogs.ShowError. FormLoad
 * creates FZlib, so it has to run before either command.
 */
#include "zlib_window.h"

#include "tool_command_line.h"
#include "tool_dialogs.h"
#include "zlib_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <zlib.h>

#include <new>

const QString frmMain::Caption = QStringLiteral("ZLib Kompression");

namespace {

// The layout is given in twips; at 15 twips per pixel.
QRect Twips(int left, int top, int width, int height)
{
    // Integer division drops any remainder: a row height of 255 becomes 17 pixels, 285 becomes 19.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Level 1 is zlib's fastest compression. Restoring takes no level, so files written with another
// value stay readable.
const int CompressionLevel = 1;

// The buttons are narrow for their captions; shrink the buttons' font until
// every caption fits inside its frame rather than cutting one off.
void FitCaptions(std::initializer_list<QPushButton*> buttons)
{
    // The first button's font stands for all of them, so the list must not be empty.
    QFont f = (*buttons.begin())->font();
    // Six pixels of each width are kept free for the frame: a button 89 pixels wide has room for
    // 83 pixels of text.
    const auto fits = [&] {
        for (QPushButton* b : buttons)
            if (QFontMetrics(f).horizontalAdvance(b->text()) > b->width() - 6)
                return false;
        return true;
    };
    // Needs a font sized in pixels, because pixelSize() is -1 for one sized in points and the loop
    // would not run. It stops at 8 even if a caption is still too wide.
    while (f.pixelSize() > 8 && !fits())
        f.setPixelSize(f.pixelSize() - 1);
    for (QPushButton* b : buttons)
        b->setFont(f);
}

} // namespace

frmMain::frmMain(IToolDialogs& Dialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FDialogs(Dialogs)
{
    setObjectName(QStringLiteral("frmMain"));
    // The window is the program: closing it ends it, though Qt does not let
    // tool windows do so by default.
    setAttribute(Qt::WA_QuitOnClose);
    setWindowTitle(Caption);
    setFixedSize(8625 / 15, 1635 / 15);

    // A small dialog font, so that the texts fit the 17- and 19-pixel rows.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    Label1 = new QLabel(QStringLiteral("Quelldatei:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Twips(120, 120, 4335, 255));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips(120, 360, 8415, 285));
    Label1->setBuddy(Text1);

    Label2 = new QLabel(QStringLiteral("Zieldatei:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(Twips(120, 720, 4335, 255));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(Twips(120, 960, 8415, 285));
    Label2->setBuddy(Text2);

    Command3 = new QPushButton(QString::fromUtf8("Öffnen"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(Twips(120, 1320, 1575, 255));
    Command1 = new QPushButton(QStringLiteral("Komprimieren"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips(5880, 1320, 1335, 255));
    Command2 = new QPushButton(QStringLiteral("Dekomprimieren"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(Twips(7200, 1320, 1335, 255));
    for (QPushButton* button : {Command3, Command1, Command2})
        button->setAutoDefault(false);
    // Measures captions against widths, so it must follow the setGeometry calls.
    FitCaptions({Command3, Command1, Command2});

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);

    connect(Command3, &QPushButton::clicked, this, [this] { Command3Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2Click(); });

    FormLoad();
}

frmMain::~frmMain() = default;

void frmMain::FormLoad()
{
    FZlib = std::make_unique<clsZlibWrapper>();
    FInitDir = FirstDialogFolder(QCoreApplication::applicationDirPath(), QDir::homePath());
}

void frmMain::OpenFromCommandLine(const QString& path)
{
    // As if chosen with "Öffnen": both boxes, and the dialog's next proposal.
    FFileName = path;
    Text1->setText(FFileName);
    Text2->setText(FFileName);
}

void frmMain::Command3Click()
{
    // After a cancel both boxes get the name the dialog held before.
    QString name = FFileName;
    // The dialog works on a copy, so whatever a cancelled one leaves in name never reaches
    // FFileName.
    if (FDialogs.OpenFile(this, QString::fromUtf8("Öffnen"), QStringLiteral("Alle Dateien"), FInitDir, name))
        FFileName = name;
    Text1->setText(FFileName);
    Text2->setText(FFileName);
}

void frmMain::Command1Click()
{
    // If CompressFile throws, ReportZlibCode is not entered and Run shows the message instead.
    Run([this] { ReportZlibCode(FZlib->CompressFile(Text1->text(), Text2->text(), CompressionLevel), false); });
}

void frmMain::Command2Click()
{
    Run([this] { ReportZlibCode(FZlib->DecompressFile(Text1->text(), Text2->text()), true); });
}

void frmMain::Run(const std::function<void()>& command)
{
    QString message;
    // The two specific types derive from std::exception, so their handlers must stand before the
    // general one or they would never be reached.
    try {
        command();
        return;
    } catch (const ZlibToolError& e) {
        message = e.Message();
    } catch (const std::bad_alloc&) {
        message = QString::fromUtf8("Nicht genug Arbeitsspeicher für diesen Vorgang.");
    } catch (const std::exception& e) {
        message = QString::fromUtf8("Unerwarteter Fehler: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    FDialogs.ShowError(this, Caption, message);
}

void frmMain::ReportZlibCode(int code, bool decompressing)
{
    if (code == Z_OK)
        return; // success stays silent
    const QString source = Text1->text();
    // Holds because the file operations return an error code only before their Commit. The leading
    // space separates it from the sentence it is appended to.
    const QString untouched = QString::fromUtf8(" Die Zieldatei bleibt unverändert.");
    QString message;
    // Only restoring tells codes apart. Z_BUF_ERROR there means the output filled the allowed
    // capacity, which lies slightly above the stored length: for 100 it is 113 bytes. Input that
    // ends early comes back as Z_DATA_ERROR and gets the last text.
    if (!decompressing)
        message = QString::fromUtf8("Die Quelldatei „%1“ konnte nicht komprimiert werden (zlib-Fehler %2).")
                      .arg(source)
                      .arg(code);
    else if (code == Z_BUF_ERROR)
        message = QString::fromUtf8("Die Datei „%1“ lässt sich nicht dekomprimieren: Die gespeicherte Länge "
                                    "ist kleiner als die Daten.")
                      .arg(source);
    else if (code == Z_MEM_ERROR)
        message = QString::fromUtf8("Nicht genug Arbeitsspeicher, um „%1“ zu dekomprimieren.").arg(source);
    else
        message = QString::fromUtf8("Die Datei „%1“ ist keine gültige komprimierte Datei oder ist beschädigt.")
                      .arg(source);
    FDialogs.ShowError(this, Caption, message + untouched);
}
