// The document's undo stack behaves as Qt Gui's QUndoStack, which the
// program was built on: random runs of pushes, merges, undo, redo, clean
// marks, clears and nested groups on both stacks side by side must leave
// the same state, run the same steps in the same order and emit the same
// index signals. The named cases below spell out what the program relies on.
#include "frameset/undo_stack.h"

#include <QStringList>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

namespace {

// What happened, in order, on one stack: steps run and signals emitted.
struct TTrace {
    QStringList Events;
    int Alive = 0;  // probes not yet deleted
};

// A step that writes each redo and undo to the trace. Merging joins the
// names; a probe made with `accepts` false refuses to be merged in.
template <class Base>
class TProbe : public Base {
public:
    TProbe(TTrace& trace, const QString& name, int id, bool accepts = true)
        : FTrace(trace), FNames{name}, FId(id), FAccepts(accepts)
    {
        this->setText(name);
        ++FTrace.Alive;
    }
    ~TProbe() override { --FTrace.Alive; }
    void redo() override { FTrace.Events << "do " + FNames.join('+'); }
    void undo() override { FTrace.Events << "undo " + FNames.join('+'); }
    int id() const override { return FId; }
    bool mergeWith(const Base* other) override
    {
        const auto* next = static_cast<const TProbe*>(other);
        if (!next->FAccepts)
            return false;
        FNames += next->FNames;
        this->setText(FNames.join('+'));
        return true;
    }

private:
    TTrace& FTrace;
    QStringList FNames;
    int FId;
    bool FAccepts;
};

// A step and the groups around it, as text: "G[a b+c H[]]".
template <class Step>
QString Shape(const Step* step)
{
    QString s = step->text();
    if (step->childCount() > 0 || s.startsWith('G')) {
        QStringList children;
        for (int i = 0; i < step->childCount(); ++i)
            children << Shape(step->child(i));
        s += '[' + children.join(' ') + ']';
    }
    return s;
}

// One stack with its trace; Stack is TUndoStack or QUndoStack.
template <class Stack, class Step>
struct TSide {
    TSide()
    {
        QObject::connect(&S, &Stack::indexChanged, &S,
                         [this](int i) { Trace.Events << QString("index %1").arg(i); });
    }

    void Push(const QString& name, int id, bool accepts)
    {
        auto step = std::make_unique<TProbe<Step>>(Trace, name, id, accepts);
        if constexpr (std::is_same_v<Stack, QUndoStack>)
            S.push(step.release());
        else
            S.push(std::move(step));
    }

    // Everything the program reads from a stack.
    QString State() const
    {
        QStringList steps;
        for (int i = 0; i < S.count(); ++i)
            steps << Shape(S.command(i));
        return QString("index %1 count %2 clean %3/%4 undo %5 '%6' redo %7 '%8' alive %9 steps {%10}")
            .arg(S.index())
            .arg(S.count())
            .arg(S.cleanIndex())
            .arg(S.isClean())
            .arg(S.canUndo())
            .arg(S.undoText())
            .arg(S.canRedo())
            .arg(S.redoText())
            .arg(Trace.Alive)
            .arg(steps.join(' '));
    }

    TTrace Trace;  // outlives the steps
    Stack S;
};

using TOurs = TSide<TUndoStack, TUndoStep>;
using TQts = TSide<QUndoStack, QUndoCommand>;

// Qt warns about every refused undo, redo and clean mark inside a group;
// the random runs ask for many.
struct TQuietWarnings {
    TQuietWarnings() : Previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}))
    {
    }
    ~TQuietWarnings() { qInstallMessageHandler(Previous); }
    QtMessageHandler Previous;
};

TEST(UndoStack, RandomRunsMatchQtsStack)
{
    const TQuietWarnings quiet;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return int(random() % 100) < percent; };
        TOurs ours;
        TQts qts;
        QStringList done;  // the run so far, for the failure message
        int depth = 0, names = 0;
        for (int op = 0; op < 80; ++op) {
            const int kind = int(random() % 100);
            QString what;
            if (kind < 40) {
                // Ids 1 and 2 merge with their own kind, -1 never.
                const int ids[] = {-1, 1, 2};
                const int id = ids[random() % 3];
                const bool accepts = chance(80);
                const QString name = QString("s%1").arg(++names);
                what = QString("push %1 id %2%3").arg(name).arg(id).arg(accepts ? "" : " refusing");
                ours.Push(name, id, accepts);
                qts.Push(name, id, accepts);
            } else if (kind < 60) {
                what = "undo";
                ours.S.undo();
                qts.S.undo();
            } else if (kind < 75) {
                what = "redo";
                ours.S.redo();
                qts.S.redo();
            } else if (kind < 83) {
                what = "setClean";
                ours.S.setClean();
                qts.S.setClean();
            } else if (kind < 86) {
                what = "clear";
                ours.S.clear();
                qts.S.clear();
                depth = 0;
            } else if (kind < 93 && depth < 3) {
                const QString name = QString("G%1").arg(++names);
                what = "beginMacro " + name;
                ours.S.beginMacro(name);
                qts.S.beginMacro(name);
                ++depth;
            } else if (depth > 0) {
                what = "endMacro";
                ours.S.endMacro();
                qts.S.endMacro();
                --depth;
            } else {
                continue;
            }
            done << what;
            ASSERT_EQ(ours.State(), qts.State()) << "seed " << seed << ": " << done.join(", ").toStdString();
            ASSERT_EQ(ours.Trace.Events, qts.Trace.Events)
                << "seed " << seed << ": " << done.join(", ").toStdString();
        }
    }
}

// A stack of our own with a trace, for the named cases.
struct UndoStackCase : ::testing::Test {
    void Push(const QString& name, int id = -1) { Side.Push(name, id, true); }
    QStringList Events()
    {
        QStringList e = Side.Trace.Events;
        Side.Trace.Events.clear();
        return e;
    }
    TOurs Side;
    TUndoStack& S = Side.S;
};

TEST_F(UndoStackCase, APushBelowTheTopDropsTheUndoneStepsAndTheCleanStateAmongThem)
{
    Push("a");
    Push("b");
    Push("c");
    S.setClean();
    S.undo();
    S.undo();
    EXPECT_EQ(S.redoText(), "b");
    EXPECT_EQ(S.cleanIndex(), 3);
    Events();

    Push("d");
    EXPECT_EQ(Events(), QStringList({"do d", "index 2"}));
    EXPECT_EQ(S.count(), 2);
    EXPECT_EQ(Side.Trace.Alive, 2) << "b and c are deleted";
    EXPECT_EQ(S.undoText(), "d");
    EXPECT_FALSE(S.canRedo());
    EXPECT_EQ(S.cleanIndex(), -1) << "the saved state can no longer be reached";
    S.undo();
    S.undo();
    EXPECT_FALSE(S.isClean());
}

TEST_F(UndoStackCase, StepsWithOneIdMergeExceptIntoTheSavedStep)
{
    Push("a", 1);
    Events();
    Push("b", 1);
    EXPECT_EQ(Events(), QStringList({"do b", "index 1"})) << "the menus learn of the new text";
    EXPECT_EQ(S.count(), 1);
    EXPECT_EQ(S.undoText(), "a+b");
    Push("c", 2);
    EXPECT_EQ(S.count(), 2) << "another id";

    S.setClean();
    Events();
    Push("d", 2);
    EXPECT_EQ(S.count(), 3) << "the saved state stays one step";
    S.undo();
    EXPECT_TRUE(S.isClean());
    S.undo();
    EXPECT_EQ(Events(), QStringList({"do d", "index 3", "undo d", "index 2", "undo c", "index 1"}));
}

TEST_F(UndoStackCase, AGroupIsOneStepItsStepsUndoneNewestFirst)
{
    Push("a");
    S.beginMacro("G");
    Push("b", 1);
    Push("c", 1);  // merges inside the group
    S.beginMacro("H");
    Push("d");
    EXPECT_FALSE(S.canUndo());
    EXPECT_FALSE(S.canRedo());
    EXPECT_TRUE(S.undoText().isEmpty());
    EXPECT_FALSE(S.isClean());
    S.undo();
    S.setClean();
    S.endMacro();
    S.redo();
    EXPECT_EQ(S.index(), 1) << "still open";
    S.endMacro();
    EXPECT_EQ(S.index(), 2);
    EXPECT_EQ(S.cleanIndex(), 0) << "no clean mark inside a group";
    EXPECT_EQ(S.undoText(), "G");
    ASSERT_EQ(S.command(1)->childCount(), 2);
    EXPECT_EQ(S.command(1)->child(0)->text(), "b+c");
    EXPECT_EQ(Shape(S.command(1)), "G[b+c H[d]]");
    Events();

    S.undo();
    S.redo();
    EXPECT_EQ(Events(), QStringList({"undo d", "undo b+c", "index 1", "do b+c", "do d", "index 2"}));
}

TEST_F(UndoStackCase, AnEmptyGroupIsAStepThatChangesNothing)
{
    S.beginMacro("G");
    S.endMacro();
    EXPECT_EQ(S.count(), 1);
    EXPECT_EQ(S.undoText(), "G");
    S.undo();
    EXPECT_EQ(S.redoText(), "G");
    EXPECT_EQ(Events(), QStringList({"index 1", "index 0"}));
}

TEST_F(UndoStackCase, ClearDeletesEveryStepAndStartsClean)
{
    Push("a");
    S.undo();
    S.setClean();
    Push("b");
    S.beginMacro("G");
    Push("c");
    Events();
    S.clear();
    EXPECT_EQ(Side.Trace.Alive, 0);
    EXPECT_EQ(Events(), QStringList({"index 0"}));
    EXPECT_EQ(S.count(), 0);
    EXPECT_EQ(S.cleanIndex(), 0);
    EXPECT_TRUE(S.isClean());
    Push("d");
    EXPECT_EQ(S.index(), 1) << "the group is gone with the steps";
    S.clear();
    S.clear();
    EXPECT_EQ(Events(), QStringList({"do d", "index 1", "index 0"})) << "an empty stack stays silent";
}

// A step that fails where the stack calls it.
class TFailingStep : public TUndoStep {
public:
    TFailingStep(bool failRedo, bool failUndo) : TUndoStep("f"), FFailRedo(failRedo), FFailUndo(failUndo) {}
    void redo() override
    {
        if (FFailRedo)
            throw std::runtime_error("redo");
    }
    void undo() override
    {
        if (FFailUndo)
            throw std::runtime_error("undo");
    }

private:
    bool FFailRedo, FFailUndo;
};

TEST_F(UndoStackCase, AStepThatThrowsLeavesTheIndexWhereItWas)
{
    Push("a");
    Events();
    EXPECT_THROW(S.push(std::make_unique<TFailingStep>(true, false)), std::runtime_error);
    EXPECT_EQ(S.count(), 1) << "a push that fails keeps nothing";
    S.push(std::make_unique<TFailingStep>(false, true));
    EXPECT_THROW(S.undo(), std::runtime_error);
    EXPECT_EQ(S.index(), 2);
    EXPECT_EQ(Events(), QStringList({"index 2"}));
}

// A step that fails when told to, and tells when it runs.
class TFlakyStep : public TUndoStep {
public:
    struct TFails {
        bool Redo = false, Undo = false;
    };
    TFlakyStep(QStringList& events, const QString& name, const TFails& fails)
        : TUndoStep(name), FEvents(events), FFails(fails)
    {
    }
    void redo() override
    {
        if (FFails.Redo)
            throw std::runtime_error(("redo " + text()).toStdString());
        FEvents << "do " + text();
    }
    void undo() override
    {
        if (FFails.Undo)
            throw std::runtime_error(("undo " + text()).toStdString());
        FEvents << "undo " + text();
    }

private:
    QStringList& FEvents;
    const TFails& FFails;
};

// A group whose child fails puts back the children it already ran and
// throws that child's error: the group is done or undone as a whole, the
// index where it was. A put-back that fails too is passed over.
TEST_F(UndoStackCase, AGroupIsUndoneOrRedoneWhollyOrNotAtAll)
{
    QStringList events;
    TFlakyStep::TFails a, b, c;
    S.beginMacro("g");
    S.push(std::make_unique<TFlakyStep>(events, "a", a));
    S.push(std::make_unique<TFlakyStep>(events, "b", b));
    S.push(std::make_unique<TFlakyStep>(events, "c", c));
    S.endMacro();
    events.clear();
    Events();
    auto failure = [&](bool redo) {
        try {
            redo ? S.redo() : S.undo();
        } catch (const std::runtime_error& e) {
            return QString(e.what());
        }
        return QString();
    };

    b.Undo = true;
    EXPECT_EQ(failure(false), "undo b");
    EXPECT_EQ(events, QStringList({"undo c", "do c"}));
    EXPECT_EQ(S.index(), 1);
    EXPECT_EQ(S.undoText(), "g");
    b.Undo = false;
    events.clear();
    S.undo();
    EXPECT_EQ(events, QStringList({"undo c", "undo b", "undo a"}));
    EXPECT_EQ(Events(), QStringList({"index 0"}));

    c.Redo = true;
    events.clear();
    EXPECT_EQ(failure(true), "redo c");
    EXPECT_EQ(events, QStringList({"do a", "do b", "undo b", "undo a"}));
    EXPECT_EQ(S.index(), 0);
    EXPECT_EQ(S.redoText(), "g");

    b.Undo = true;
    events.clear();
    EXPECT_EQ(failure(true), "redo c") << "the first failure is the one thrown";
    EXPECT_EQ(events, QStringList({"do a", "do b", "undo a"}));
    EXPECT_EQ(Events(), QStringList()) << "no index moved since the plain undo";
}

}  // namespace
