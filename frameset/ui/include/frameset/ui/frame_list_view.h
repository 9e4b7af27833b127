#pragma once

#include "frameset/frame_list.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QListView>

// Rows of a FrameList for Qt's item views. Holds no state of its own: the
// FrameList is the truth, and Reset re-reads it.
class TFrameListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TFrameListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void SetList(const FrameList* list);
    const FrameList* List() const { return FList; }
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const FrameList* FList = nullptr;
};

// The frame list control of a frame-set window: a multi-selection list,
// rows 15 pixels high. The selection lives in the FrameList; the view
// mirrors it in its selection model and reports the user's changes
// (SelectionEdited), which its window writes into the document.
//
// A selection of many separate stretches costs the selection model far
// more to hold than a command on the list (a pair of persistent indexes
// per stretch, made at each change and dropped at each reset), while the
// view itself paints from the list. So past MirroredStretches stretches
// the model gets the first stretch at once and the rest only when
// something needs it: before the user's mouse and keys reach Qt's
// handling, before any change to the model's selection, before a paint
// Qt does itself, and while accessibility is on. Mirror() fills it for
// any other reader.
class TFrameListView : public QListView, public QAccessible::ActivationObserver {
    Q_OBJECT
public:
    static constexpr int RowHeight = 15;
    // Row under client y of a list of `count` rows, given the first visible
    // row; -1 past the last row.
    static int ItemAtY(int count, int y, int topIndex = 0);

    explicit TFrameListView(QWidget* parent = nullptr);
    ~TFrameListView() override;

    // Binds the view to a list (or none) and follows its changes.
    void SetList(const FrameList* list);
    const FrameList* List() const { return FList; }

    // Re-reads rows and selection, keeping the scroll position.
    void Refresh();
    // Selections of up to this many stretches go into the selection
    // model at once.
    static constexpr int MirroredStretches = 256;
    // Makes the selection model hold the list's selection now.
    void Mirror();
    // Whether the selection model holds the list's selection.
    bool Mirrored() const { return !FMirrorPending; }

    // Row under a point of the viewport; -1 outside it or past the last row.
    int RowAt(QPoint pos) const;
    // The drag-and-drop arrow over the rows, or the default cursor.
    void SetDragCursor(bool on);

signals:
    // The user changed the selection (click, keys, rubber band): these rows
    // lost it and these gained it. The list must take the change before
    // the signal returns; the view does not re-read the list for it.
    void SelectionEdited(const QItemSelection& selected, const QItemSelection& deselected);
    // After SelectionEdited, once the list holds the change.
    void UserSelection();
    // The Delete key was pressed in the list.
    void DeleteKey();

    // Mouse events for moving frames: the button (or the buttons held, for
    // a move) and the row under the pointer, -1 where there is none. While
    // the right button is held, other buttons and keys do nothing here.
    void MouseDown(Qt::MouseButton button, int row);
    void MouseMove(Qt::MouseButtons buttons, int row);
    void MouseUp(Qt::MouseButton button, int row);
    // The right button's release will not come (window deactivated, list
    // hidden).
    void MouseLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void accessibilityActiveChanged(bool active) override;

private:
    class TMirrorSelectionModel;

    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void SelectFromList();
    // Mirror() where Qt calls in: a failure shows its box and stops here.
    void MirrorForQt();
    void LoseMouse();

    const FrameList* FList = nullptr;
    TFrameListModel* FModel;
    TMirrorSelectionModel* FSelection;
    QMetaObject::Connection FListConnection;
    // The row under the pointer, as Qt's list tracks it for painting.
    QPersistentModelIndex FHover;
    bool FSyncing = false;
    bool FRightHeld = false;
    // The list's selection is not yet in the selection model (which then
    // holds only its first stretch).
    bool FMirrorPending = false;
    // Assistive tools are on, as last told.
    bool FAccessible = false;
};
