/*
 * Shows the tiling, extent and frame count settings of a pending import and passes the user's
 * edits on to the child's import object. The same values live twice, in the boxes and in
 * Import().Fields, and Run keeps them in step: it copies the boxes to Fields, does the operation,
 * then copies Fields back, even after an exception. Spin clicks, Set, OK and finished boxes all go
 * that way; eventFilter decides when a box is finished. OK emits Done once no import is pending,
 * and Cancel just emits Cancelled.
 */
#include "frameset/ui/import_panel.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "frameset/ui/fonts.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TImportPanel

namespace {

constexpr int kGroupWidth = 178;
constexpr int kLabelX = 10;
constexpr int kEditX = 84;
constexpr int kEditWidth = 64;
constexpr int kRowHeight = 26;
constexpr int kFirstRowY = 18;

QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, int y)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Three pixels lower than the edit box, to line the caption up with its text; the width of 84
    // - 10 - 4 = 70 leaves a gap of 4 before the box.
    label->setGeometry(kLabelX, y + 3, kEditX - kLabelX - 4, 15);
    return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& text, int y, int width)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(kEditX, y, width, 21);
    return edit;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption, int y)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(9, y, 175, 25);
    // In a dialog, Enter clicks an auto-default button; with this off, Enter in a box stays a way
    // to finish that box.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TImportPanel::TImportPanel(TChild& child, QWidget* parent) : QWidget(parent), FChild(child)
{
    setObjectName("ImportPanel");
    setFont(FormFont());
    setFixedWidth(PanelWidth);
    // PushFields reads every box, so FormCreate has to have made them first. PushFields also
    // replaces the starting texts given there wherever Fields differ.
    FormCreate();
    PushFields();
}

void TImportPanel::FormCreate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 0);
    layout->setSpacing(4);

    GroupBox2 = new QGroupBox("Tiling Information:", this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFixedSize(kGroupWidth, kFirstRowY + 2 * kRowHeight + 4);
    Label3 = AddLabel(GroupBox2, "Label3", "No in row:", kFirstRowY);
    IDED_NoInRow = AddEdit(GroupBox2, "IDED_NoInRow", "8", kFirstRowY, kEditWidth + 15);
    Label6 = AddLabel(GroupBox2, "Label6", "No of rows:", kFirstRowY + kRowHeight);
    IDED_NoOfRows = AddEdit(GroupBox2, "IDED_NoOfRows", "3", kFirstRowY + kRowHeight, kEditWidth + 15);

    GroupBox1 = new QGroupBox("Image Extents:", this);
    GroupBox1->setObjectName("GroupBox1");
    // Four rows: 18 + 4 * 26 + 4 = 126 pixels. A new row needs the multiplier raised, or it is
    // clipped by the box.
    GroupBox1->setFixedSize(kGroupWidth, kFirstRowY + 4 * kRowHeight + 4);
    // Each row of the table names the member pointers to fill, so the loop below makes the label,
    // box and spin button of one extent together and stores them.
    struct Extent {
        const char* Label;
        const char* LabelName;
        const char* EditName;
        const char* SpinName;
        QString Text;
        QLabel** LabelField;
        QLineEdit** EditField;
        TSpinButton** SpinField;
        TImportSpin Spin;
    };
    const Extent extents[] = {
        {"X:", "Label1", "IDED_X", "IDSB_X", "0", &Label1, &IDED_X, &IDSB_X, TImportSpin::X},
        {"Y:", "Label2", "IDED_Y", "IDSB_Y", "0", &Label2, &IDED_Y, &IDSB_Y, TImportSpin::Y},
        {"Width:", "Label4", "IDED_Width", "IDSB_Width", "1", &Label4, &IDED_Width, &IDSB_Width, TImportSpin::Width},
        {"Height:", "Label5", "IDED_Height", "IDSB_Height", "1", &Label5, &IDED_Height, &IDSB_Height,
         TImportSpin::Height},
    };
    int y = kFirstRowY;
    for (const Extent& e : extents) {
        *e.LabelField = AddLabel(GroupBox1, e.LabelName, e.Label, y);
        *e.EditField = AddEdit(GroupBox1, e.EditName, e.Text, y, kEditWidth);
        auto* spin = new TSpinButton(GroupBox1);
        spin->setObjectName(e.SpinName);
        spin->move(kEditX + kEditWidth, y + 1);
        // Copied because the lambdas outlive both the table and the loop variable.
        const TImportSpin which = e.Spin;
        ConnectSpinCommands(
            spin, this, [this, which] { SpinClick(which, true); }, [this, which] { SpinClick(which, false); });
        *e.SpinField = spin;
        y += kRowHeight;
    }

    GroupBox3 = new QGroupBox("Max Number of Frames: ", this);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setFixedSize(kGroupWidth, kFirstRowY + 2 * kRowHeight + 4);
    IDCH_ImportLetQuarnCalculate = new QCheckBox("Let Quarn calculate", GroupBox3);
    IDCH_ImportLetQuarnCalculate->setObjectName("IDCH_ImportLetQuarnCalculate");
    IDCH_ImportLetQuarnCalculate->setGeometry(kLabelX, kFirstRowY, kGroupWidth - 2 * kLabelX, 21);
    // Ticked before the signal is connected, so no handler runs yet; that is why the count box is
    // disabled by hand below.
    IDCH_ImportLetQuarnCalculate->setChecked(true);
    Label7 = AddLabel(GroupBox3, "Label7", "No Frames:", kFirstRowY + kRowHeight);
    IDED_ImportNoOfFrames =
        AddEdit(GroupBox3, "IDED_ImportNoOfFrames", "0", kFirstRowY + kRowHeight, kEditWidth + 15);
    IDED_ImportNoOfFrames->setEnabled(false);
    connect(IDCH_ImportLetQuarnCalculate, &QCheckBox::toggled, this,
            Guard([this] { IDCH_ImportLetQuarnCalculateClick(); }));

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    // Three buttons 25 high with four gaps of 4 make 91: they start at 4, 33 and 62, and the last
    // ends at 87.
    Panel1->setFixedSize(PanelWidth, 3 * 25 + 4 * 4);
    IDPB_SetImportValues = AddButton(Panel1, "IDPB_SetImportValues", "&Set", 4);
    IDED_ImportOK = AddButton(Panel1, "IDED_ImportOK", "&OK", 33);
    IDED_CancelImport = AddButton(Panel1, "IDED_CancelImport", "&Cancel", 62);
    connect(IDPB_SetImportValues, &QPushButton::clicked, this, Guard([this] { IDPB_SetImportValuesClick(); }));
    connect(IDED_ImportOK, &QPushButton::clicked, this, Guard([this] { IDED_ImportOKClick(); }));
    connect(IDED_CancelImport, &QPushButton::clicked, this, Guard([this] { IDED_CancelImportClick(); }));

    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox3);
    layout->addStretch(1);
    layout->addWidget(Panel1);
    layout->setAlignment(Panel1, Qt::AlignHCenter);

    QWidget* order[] = {IDED_NoInRow, IDED_NoOfRows, IDED_X, IDED_Y, IDED_Width, IDED_Height,
                        IDCH_ImportLetQuarnCalculate, IDED_ImportNoOfFrames, IDPB_SetImportValues, IDED_ImportOK,
                        IDED_CancelImport};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The same seven fields are listed in eventFilter; a field missing from either list would not
    // react to Enter or to being left.
    for (TImportField f : {TImportField::NoInRow, TImportField::NoOfRows, TImportField::X, TImportField::Y,
                           TImportField::Width, TImportField::Height, TImportField::NoOfFrames})
        Edit(f)->installEventFilter(this);
}

QLineEdit* TImportPanel::Edit(TImportField field) const
{
    switch (field) {
    case TImportField::NoInRow: return IDED_NoInRow;
    case TImportField::NoOfRows: return IDED_NoOfRows;
    case TImportField::X: return IDED_X;
    case TImportField::Y: return IDED_Y;
    case TImportField::Width: return IDED_Width;
    case TImportField::Height: return IDED_Height;
    case TImportField::NoOfFrames: return IDED_ImportNoOfFrames;
    }
    return nullptr;
}

TSpinButton* TImportPanel::SpinButton(TImportSpin which) const
{
    switch (which) {
    case TImportSpin::X: return IDSB_X;
    case TImportSpin::Y: return IDSB_Y;
    case TImportSpin::Width: return IDSB_Width;
    case TImportSpin::Height: return IDSB_Height;
    }
    return nullptr;
}

// ---------------------------------------------------------------- texts

void TImportPanel::PullFields()
{
    TImportFields& f = FChild.Import().Fields;
    f.NoInRow = IDED_NoInRow->text();
    f.NoOfRows = IDED_NoOfRows->text();
    f.X = IDED_X->text();
    f.Y = IDED_Y->text();
    f.Width = IDED_Width->text();
    f.Height = IDED_Height->text();
    f.LetQuarnCalculate = IDCH_ImportLetQuarnCalculate->isChecked();
    f.NoOfFrames = IDED_ImportNoOfFrames->text();
}

void TImportPanel::PushFields()
{
    const TImportFields& f = FChild.Import().Fields;
    // Only changed texts are set, so the caret stays where the user left it.
    auto set = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    set(IDED_NoInRow, f.NoInRow);
    set(IDED_NoOfRows, f.NoOfRows);
    set(IDED_X, f.X);
    set(IDED_Y, f.Y);
    set(IDED_Width, f.Width);
    set(IDED_Height, f.Height);
    set(IDED_ImportNoOfFrames, f.NoOfFrames);
    // A changed tick emits toggled, so the click handler runs inside this call and enables or
    // disables the count box.
    if (IDCH_ImportLetQuarnCalculate->isChecked() != f.LetQuarnCalculate)
        IDCH_ImportLetQuarnCalculate->setChecked(f.LetQuarnCalculate);
}

template <class F>
void TImportPanel::Run(F&& operation)
{
    // Pulled first so the operation works on what is typed now, including a box not yet left. Both
    // ways out push, because the operation may have changed Fields before it threw.
    PullFields();
    try {
        operation();
    } catch (...) {
        PushFields();
        throw;
    }
    PushFields();
}

// ---------------------------------------------------------------- handlers

void TImportPanel::BeginImport(const QString& path)
{
    Run([&] { FChild.Import().BeginImport(path); });
}

void TImportPanel::FieldExit(TImportField field)
{
    Run([&] { FChild.Import().FieldDone(field); });
}

void TImportPanel::SpinClick(TImportSpin which, bool up)
{
    Run([&] { FChild.Import().Spin(which, up); });
}

void TImportPanel::IDCH_ImportLetQuarnCalculateClick()
{
    const bool checked = IDCH_ImportLetQuarnCalculate->isChecked();
    // PushFields can bring us here through setChecked, so just this flag is stored; going through
    // Run would pull and push all boxes again in the middle of that push.
    FChild.Import().Fields.LetQuarnCalculate = checked;
    IDED_ImportNoOfFrames->setEnabled(!checked);
}

void TImportPanel::IDPB_SetImportValuesClick()
{
    Run([&] { FChild.Import().ApplyImportValues(); });
}

void TImportPanel::IDED_ImportOKClick()
{
    // Done is held back while the import is still pending after Confirm. It goes out after Run's
    // last push, so a receiver that closes the panel does not pull the boxes away from under it.
    auto finish = [this] {
        if (!Pending())
            emit Done();
    };
    try {
        Run([&] { FChild.Import().Confirm(); });
    } catch (...) {
        // A failure after the frames were cut still ends the import.
        finish();
        throw;
    }
    finish();
}

void TImportPanel::IDED_CancelImportClick()
{
    // Neither the boxes nor Fields are touched; ending the import is up to whoever receives the
    // signal.
    emit Cancelled();
}

bool TImportPanel::eventFilter(QObject* watched, QEvent* event)
{
    bool done = false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the keypad's; either finishes the box.
        done = key == Qt::Key_Return || key == Qt::Key_Enter;
    } else if (event->type() == QEvent::FocusOut) {
        // Only the user moving on counts as leaving the field: not another
        // window or an error box taking the focus, nor the panel hiding.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus moved by code carries OtherFocusReason and a context menu PopupFocusReason, so
        // neither finishes the box. Where buttons take focus on a click, pressing Set or OK
        // finishes the box before the button's own handler runs.
        done = (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) &&
               isVisible();
    }
    if (!done)
        return QWidget::eventFilter(watched, event);
    for (TImportField f : {TImportField::NoInRow, TImportField::NoOfRows, TImportField::X, TImportField::Y,
                           TImportField::Width, TImportField::Height, TImportField::NoOfFrames}) {
        // With no import pending, Enter and leaving go on to the box as ordinary events and
        // FieldExit is not called.
        if (watched == Edit(f) && Pending()) {
            FieldExit(f);
            // Enter is the field's own; leaving goes on as usual.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TImportPanel::Pending() const { return FChild.ImportPending(); }
