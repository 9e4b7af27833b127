#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// One step on a TUndoStack. A step that is a group (a macro) holds its
// steps as children: undoing it undoes them newest first, redoing it
// redoes them in order. When a child throws, the children already undone
// are redone again (or those redone undone), and the group throws: it is
// done or undone as a whole, as far as those put-backs succeed.
class TUndoStep {
public:
    explicit TUndoStep(const QString& text = QString()) : FText(text) {}
    virtual ~TUndoStep();
    TUndoStep(const TUndoStep&) = delete;
    TUndoStep& operator=(const TUndoStep&) = delete;

    virtual void redo();
    virtual void undo();
    // Steps with the same id other than -1 may merge: when pushed after a
    // step with its id, the earlier one's mergeWith may take it in.
    virtual int id() const { return -1; }
    virtual bool mergeWith(const TUndoStep* other);

    QString text() const { return FText; }
    void setText(const QString& text) { FText = text; }
    int childCount() const { return int(FChildren.size()); }
    const TUndoStep* child(int index) const;

private:
    friend class TUndoStack;
    QString FText;
    std::vector<std::unique_ptr<TUndoStep>> FChildren;
};

// The changes a user can take back, on Qt Core alone. Steps [0, index())
// are done, those above the index undone; a push drops the undone ones.
// The clean index marks the saved state (-1 once the steps back to it are
// dropped). While a group is open (beginMacro), pushed steps go into it,
// and nothing can be undone or redone until its endMacro.
//
// A step that throws from redo or undo leaves the index where it was, and
// a pushed step whose redo throws is not kept.
class TUndoStack : public QObject {
    Q_OBJECT
public:
    TUndoStack();
    ~TUndoStack() override;

    // Runs the step's redo and keeps it, merged into the step before it
    // where both allow. Taken only once there is room for it: when that
    // fails (no memory), the caller still holds the step.
    void push(std::unique_ptr<TUndoStep>&& step);
    void undo();
    void redo();
    // Deletes every step: the index and the clean index go back to 0.
    void clear();

    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    int count() const { return int(FSteps.size()); }
    int index() const { return FIndex; }
    // Step i, or null when there is none.
    const TUndoStep* command(int i) const;

    void setClean();
    bool isClean() const;
    int cleanIndex() const { return FCleanIndex; }

    // The steps pushed until the matching endMacro become one step named
    // `text`; an inner group becomes one step of the outer one.
    void beginMacro(const QString& text);
    void endMacro();

signals:
    // The index moved, a step merged into the one below it, or the stack
    // was cleared.
    void indexChanged(int index);

private:
    // Drops the undone steps above the index, and with them the clean
    // state when it lay there.
    void DropRedoSteps();
    void SetIndex(int index);

    std::vector<std::unique_ptr<TUndoStep>> FSteps;
    std::vector<TUndoStep*> FOpenGroups;  // innermost last, owned by FSteps
    int FIndex = 0;
    int FCleanIndex = 0;
};
