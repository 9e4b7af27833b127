#include "frameset/ui/steps_dialog.h"
#include "frameset/ui/error_edge.h"
#include "frameset/ui/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TNoForm* TNoForm::FInstance = nullptr;
QPointer<QWidget> TNoForm::FInstanceParent;
std::function<TModalResult(TNoForm&)> TNoForm::ExecHook;

TNoForm::TNoForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("NoForm");
    setFont(FormFont());
    setFixedSize(DesignWidth, DesignHeight);
    setModal(true);

    Label1 = new QLabel("Number of steps:", this);
    Label1->setObjectName("Label1");
    Label1->move(8, 24);
    Label1->adjustSize();

    IDED_NoSteps = new QLineEdit(this);
    IDED_NoSteps->setObjectName("IDED_NoSteps");
    IDED_NoSteps->setGeometry(96, 16, 73, 21);
    IDED_NoSteps->installEventFilter(this);

    BitBtn1 = new QPushButton("OK", this);  // icons when first shown
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(8, 56, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, Guard([this] { accept(); }));

    // Esc rejects a QDialog by itself; the button does the same.
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(96, 56, 75, 25);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn2, &QPushButton::clicked, this, Guard([this] { reject(); }));

    if (!FInstance)
        FInstance = this;
}

TNoForm::~TNoForm()
{
    if (FInstance == this)
        FInstance = nullptr;
}

TNoForm& TNoForm::Instance()
{
    if (!FInstance && FInstanceParent) {
        new TNoForm(FInstanceParent);
    } else if (!FInstance) {
        auto* form = new TNoForm;
        // Top-level widgets must go before the application does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
    }
    return *FInstance;
}

void TNoForm::SetInstanceParent(QWidget* parent) { FInstanceParent = parent; }

TModalResult TNoForm::ShowModal()
{
    if (ExecHook)
        return ExecHook(*this);
    return exec() == QDialog::Accepted ? TModalResult::Ok : TModalResult::Cancel;
}

void TNoForm::showEvent(QShowEvent* event)
{
    // The style looks its standard icons up in the icon theme, which costs
    // more than making the dialog, and the dialog is shown rarely.
    if (BitBtn1->icon().isNull()) {
        BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    QDialog::showEvent(event);
    IDED_NoSteps->setFocus();
}

bool TNoForm::eventFilter(QObject* watched, QEvent* event)
{
    // The whole count is selected on entry, so typing replaces it.
    if (watched == IDED_NoSteps && event->type() == QEvent::FocusIn)
        IDED_NoSteps->selectAll();
    return QDialog::eventFilter(watched, event);
}
