#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/error_edge.h"
#include "frameset/ui/fonts.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Every row exactly TFrameListView::RowHeight high, whatever the font says.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(TFrameListView::RowHeight);
        return size;
    }

    // The style fills the current row of a focused view as if it were
    // selected. A current row that is not selected gets only a dotted
    // outline, so nothing looks selected that is not, and the keyboard's
    // place still shows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool outlineOnly = (option.state & QStyle::State_HasFocus) && !(option.state & QStyle::State_Selected);
        if (!outlineOnly) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// The stretches of selected rows, counting no further than `limit` + 1.
int CountStretches(const FrameList& list, int limit)
{
    int stretches = 0;
    bool inside = false;
    for (int i = 0, n = list.Count(); i < n && stretches <= limit; ++i) {
        const bool selected = list.Selected(i);
        stretches += selected && !inside;
        inside = selected;
    }
    return stretches;
}

}  // namespace

// Fills its view's mirror before anything changes the selection, so that
// every change, the user's or a program's, starts from the list's
// selection and reaches the list as just that change.
class TFrameListView::TMirrorSelectionModel : public QItemSelectionModel {
public:
    TMirrorSelectionModel(QAbstractItemModel* model, TFrameListView* view) : QItemSelectionModel(model, view), FView(view) {}
    // The view is going; its children may still change the selection.
    void Detach() { FView = nullptr; }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (FView && command != NoUpdate && !FView->Mirrored())
            RunGuarded([this] { FView->Mirror(); });
        QItemSelectionModel::select(selection, command);
    }

private:
    TFrameListView* FView;
};

int TFrameListView::ItemAtY(int count, int y, int topIndex)
{
    if (y < 0)
        return -1;
    const int index = topIndex + y / RowHeight;
    return index < count ? index : -1;
}

void TFrameListModel::SetList(const FrameList* list)
{
    beginResetModel();
    FList = list;
    endResetModel();
}

void TFrameListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

int TFrameListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FList)
        return 0;
    return FList->Count();
}

// As QAbstractListModel's, without asking the virtual row and column
// counts: laying the rows out asks for every row's index.
QModelIndex TFrameListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!FList || parent.isValid() || column != 0 || row < 0 || row >= FList->Count())
        return {};
    return createIndex(row, 0);
}

QVariant TFrameListModel::data(const QModelIndex& index, int role) const
{
    if (!FList || !index.isValid() || index.row() >= FList->Count())
        return {};
    if (role == Qt::DisplayRole)
        return FList->Text(index.row());
    return {};
}

TFrameListView::TFrameListView(QWidget* parent) : QListView(parent), FModel(new TFrameListModel(this))
{
    setObjectName("IDLB_Bitmaps");
    QFont font = ComicFont();
    font.setPointSize(8);
    setFont(font);
    setItemDelegate(new TRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setModel(FModel);
    QItemSelectionModel* own = selectionModel();
    FSelection = new TMirrorSelectionModel(FModel, this);
    setSelectionModel(FSelection);
    delete own;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, Guard(this, &TFrameListView::SelectionChanged));
    FAccessible = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
}

TFrameListView::~TFrameListView()
{
    QAccessible::removeActivationObserver(this);
    SetList(nullptr);
    FSelection->Detach();
}

void TFrameListView::SetList(const FrameList* list)
{
    disconnect(FListConnection);
    FList = list;
    FModel->SetList(list);
    if (FList) {
        FListConnection = connect(&FList->Notifier(), &TChangeNotifier::Changed, this, Guard([this] {
            // A change written back from this view is already on screen;
            // resetting now would break the click that made it.
            if (!FSyncing)
                Refresh();
        }));
        Refresh();
    }
}

void TFrameListView::Refresh()
{
    const bool wasSyncing = FSyncing;
    FSyncing = true;
    const int scroll = verticalScrollBar()->value();
    const int current = currentIndex().row();
    // The reset empties the selection model.
    FMirrorPending = false;
    FModel->Reset();
    // Lay the rows out now, so the scroll range is right before the old
    // position goes back.
    executeDelayedItemsLayout();
    if (FList) {
        const int n = FList->Count();
        if (FAccessible || QAccessible::isActive() || CountStretches(*FList, MirroredStretches) <= MirroredStretches) {
            SelectFromList();
        } else {
            // The first stretch alone: the model still has a selection, as
            // the list has, so that clearing it reaches the list too.
            int first = 0;
            while (first < n && !FList->Selected(first))
                ++first;
            int last = first;
            while (last + 1 < n && FList->Selected(last + 1))
                ++last;
            selectionModel()->select(QItemSelection(FModel->index(first), FModel->index(last)),
                                     QItemSelectionModel::Select);
            FMirrorPending = true;
        }
        if (current >= 0 && current < n)
            selectionModel()->setCurrentIndex(FModel->index(current), QItemSelectionModel::NoUpdate);
    }
    verticalScrollBar()->setValue(scroll);
    FSyncing = wasSyncing;
}

void TFrameListView::Mirror()
{
    if (!FMirrorPending)
        return;
    FMirrorPending = false;
    if (!FList)
        return;
    const bool wasSyncing = FSyncing;
    FSyncing = true;
    const auto synced = qScopeGuard([&] { FSyncing = wasSyncing; });
    try {
        SelectFromList();
    } catch (...) {
        // Whatever the model got, the next reader starts it over.
        FMirrorPending = true;
        throw;
    }
}

// Called with FSyncing set: the list's own selection goes into the model
// and back to no one.
void TFrameListView::SelectFromList()
{
    QItemSelection selection;
    const int n = FList->Count();
    for (int i = 0; i < n;) {
        if (!FList->Selected(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && FList->Selected(j + 1))
            ++j;
        selection.select(FModel->index(i), FModel->index(j));
        i = j + 1;
    }
    // Clearing first: comparing an old selection with the new one, range
    // by range, takes the model time that grows with their product.
    selectionModel()->clearSelection();
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

void TFrameListView::MirrorForQt()
{
    if (FMirrorPending)
        RunGuarded([this] { Mirror(); });
}

void TFrameListView::accessibilityActiveChanged(bool active)
{
    FAccessible = active;
    if (active)
        MirrorForQt();
}

// A refresh sets the whole selection at once: one repaint of the rows
// instead of working out the region of every selected stretch.
void TFrameListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (FSyncing) {
        viewport()->update();
        return;
    }
    QListView::selectionChanged(selected, deselected);
}

// Qt's list asks its selection model about every row it paints, and the
// model looks through every selected stretch for each row: with tens of
// thousands of stretches the repaint after a command cost more than the
// command. The list's own flags say the same (the user's changes reach
// the list before SelectionEdited returns, a refresh sets the model from
// the list), so the rows are drawn here as QListView draws them in this
// view's mode, asking the list. Modes this view never uses go to QListView.
void TFrameListView::paintEvent(QPaintEvent* event)
{
    if (!FList || !itemDelegate() || viewMode() != ListMode || flow() != TopToBottom || isWrapping() ||
        alternatingRowColors() || isSelectionRectVisible() || state() == DraggingState) {
        MirrorForQt();
        QListView::paintEvent(event);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const bool editing = this->state() == EditingState;
    const int maxWidth = qMax(viewport()->width(), contentsSize().width()) - 2 * spacing();
    const QRect area = event->rect();
    const int count = std::min(FList->Count(), FModel->rowCount());
    const QModelIndex top = indexAt(QPoint(0, std::max(area.top(), 0)));
    for (int row = top.isValid() ? top.row() : count; row < count; ++row) {
        const QModelIndex index = FModel->index(row);
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        option.rect.setWidth(qMin(maxWidth, option.rect.width()));
        option.state = state;
        if (FList->Selected(row))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            if (!(FModel->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            } else {
                option.palette.setCurrentColorGroup(QPalette::Normal);
            }
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (editing)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, FHover.isValid() && index == FHover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

bool TFrameListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        FHover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        FHover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void TFrameListView::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (FSyncing || !FList)
        return;
    {
        FSyncing = true;
        const auto synced = qScopeGuard([this] { FSyncing = false; });
        emit SelectionEdited(selected, deselected);
    }
    emit UserSelection();
}

void TFrameListView::keyPressEvent(QKeyEvent* event)
{
    // Keys would change the rows being carried (Delete, selection keys).
    if (FRightHeld) {
        event->accept();
        return;
    }
    // Every Delete key counts: the keypad's comes with KeypadModifier, and
    // Shift+Delete is still Delete to the user.
    if (event->key() == Qt::Key_Delete) {
        emit DeleteKey();
        event->accept();
        return;
    }
    MirrorForQt();
    QListView::keyPressEvent(event);
}

int TFrameListView::RowAt(QPoint pos) const
{
    if (!FList || !viewport()->rect().contains(pos))
        return -1;
    // Any x inside the viewport belongs to the row at that height.
    const QModelIndex index = indexAt(QPoint(0, pos.y()));
    return index.isValid() && index.row() < FList->Count() ? index.row() : -1;
}

void TFrameListView::SetDragCursor(bool on)
{
    if (on)
        viewport()->setCursor(Qt::DragMoveCursor);
    else
        viewport()->unsetCursor();
}

// The right button belongs to moving frames, not to selecting them.
void TFrameListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        FRightHeld = true;
        event->accept();
        emit MouseDown(Qt::RightButton, RowAt(pos));
        return;
    }
    if (FRightHeld) {
        event->accept();
        return;
    }
    MirrorForQt();
    QListView::mousePressEvent(event);
    emit MouseDown(event->button(), RowAt(pos));
}

void TFrameListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (!FRightHeld)
            return;
        FRightHeld = false;
        emit MouseUp(Qt::RightButton, RowAt(pos));
        return;
    }
    if (FRightHeld) {
        event->accept();
        return;
    }
    MirrorForQt();
    QListView::mouseReleaseEvent(event);
    emit MouseUp(event->button(), RowAt(pos));
}

void TFrameListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::RightButton) {
        event->accept();
        if (FRightHeld)
            emit MouseMove(event->buttons(), RowAt(pos));
        return;
    }
    // Hovering reads no selection; a held button may select.
    if (event->buttons() != Qt::NoButton)
        MirrorForQt();
    QListView::mouseMoveEvent(event);
    emit MouseMove(event->buttons(), RowAt(pos));
}

// A quick second right press is a press like any other.
void TFrameListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || FRightHeld) {
        mousePressEvent(event);
        return;
    }
    MirrorForQt();
    QListView::mouseDoubleClickEvent(event);
}

void TFrameListView::LoseMouse()
{
    if (!FRightHeld)
        return;
    FRightHeld = false;
    // Unbound from its list (its window is going), the view reports nothing.
    if (FList)
        emit MouseLost();
}

void TFrameListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        LoseMouse();
    QListView::changeEvent(event);
}

void TFrameListView::hideEvent(QHideEvent* event)
{
    LoseMouse();
    QListView::hideEvent(event);
}
