// Each frame list command in a real frame-set window (offscreen) on 65,536
// frames of 16 by 16, with its redraw of the tiled view, the list view's
// update and the paint that follows, against the redraw alone (RenderView
// and its paint) of the set the command left, measured right after it in
// the same run. Prints command / redraw (goal: at most 4), and against the
// redraw of a fresh set in allocation order. Medians of several runs;
// set-up between runs is not timed.
#include "frameset/ui/child_window.h"
#include "tests/support/child_test_access.h"
#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/steps_dialog.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 65536;
constexpr int Side = 16;
constexpr int Runs = 5;

class Owner : public ChildWindowOwner {};

struct Bench {
    Owner owner;
    TEnvironment env;
    TChildWindow* window = nullptr;

    Bench()
    {
        env.ConfirmOnDelete = false;
        window = new TChildWindow(&owner, &env, "bench");
        window->resize(900, 700);
        window->show();
        TChild& c = window->Child();
        Internals(c).FNoInRow = 256;
    }
    ~Bench() { delete window; }

    TChild& Child() { return window->Child(); }

    // A fresh set of frames in random name order, every other row selected.
    void Reset(bool sorted, int n = Frames)
    {
        TChild& c = Child();
        FrameList& list = Internals(c).FList;
        list.BeginUpdate();
        list.Clear();
        list.SetSorted(sorted);
        AddFrames(n, 1);
        for (int i = 0; i < list.Count(); i += 2)
            list.SetSelected(i, true);
        list.EndUpdate();
        Internals(c).FFrameCount = list.Count();
        Internals(c).FFrameWidth = Internals(c).FFrameHeight = Side;
        c.RenderView();
        Settle();
    }

    void AddFrames(int n, uint32_t seed)
    {
        CutFrames(n, seed, "f");
        Internals(Child()).FList.AddRows(PendingFrames);
    }
    // Frames as an import cuts them, waiting to go into the list.
    void CutFrames(int n, uint32_t seed, const char* prefix)
    {
        std::mt19937 random(seed);
        PendingFrames.clear();
        for (int i = 0; i < n; ++i) {
            const QString name = QString("%1%2").arg(prefix).arg(random() % uint32_t(n), 5, 10, QChar('0'));
            auto frame = TXBitmap::CreateNamed(&Child(), name);
            frame->SetSize(Side, Side, 0xFF000000u | random());
            PendingFrames.push_back(std::move(frame));
        }
    }
    std::vector<std::unique_ptr<TXBitmap>> PendingFrames;

    // Layout and paint: what the user waits for after a command.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    struct Times {
        double Command;
        // RenderView and its paint again, on the set as the command left it:
        // a new order draws the frames from other places in memory.
        double Redraw;
    };
    Times Time(const std::function<void()>& setup, const std::function<void()>& command)
    {
        std::vector<double> commands, redraws;
        for (int r = 0; r < Runs; ++r) {
            setup();
            Settle();
            const auto start = std::chrono::steady_clock::now();
            command();
            Settle();
            const auto done = std::chrono::steady_clock::now();
            Child().RenderView();
            Settle();
            const auto redrawn = std::chrono::steady_clock::now();
            commands.push_back(std::chrono::duration<double>(done - start).count());
            redraws.push_back(std::chrono::duration<double>(redrawn - done).count());
        }
        return {Median(commands), Median(redraws)};
    }
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench b;
    TNoForm::ExecHook = [](TNoForm& form) {
        form.IDED_NoSteps->setText(QString::number(Frames / 3));
        return TModalResult::Ok;
    };
    TChildWindow* w = b.window;
    const auto plain = [&] { b.Reset(false); };
    // The drag: press on a selected row, hover an unselected row below,
    // release there.
    const auto drag = [&] {
        w->IDLB_BitmapsMouseDown(Qt::RightButton, 0);
        w->IDLB_BitmapsMouseMove(Qt::RightButton, Frames / 2 + 1);
        w->IDLB_BitmapsMouseUp(Qt::RightButton, Frames / 2 + 1);
    };
    // An import's OK once its frames are cut (the cut is the retile's
    // business, timed elsewhere): the rows go into the list, then the
    // buttons, the redraw and the list view follow.
    const auto import = [&] {
        TChild& c = b.Child();
        Internals(c).FList.AddRows(b.PendingFrames);
        Internals(c).FFrameCount = c.List().Count();
        c.UpdateButtons();
        c.RenderView();
    };
    const auto empty = [&](bool sorted) {
        return [&b, sorted] {
            Internals(b.Child()).FList.Clear();
            b.Child().SetAutoSort(sorted);
            Internals(b.Child()).FFrameCount = 0;
            b.CutFrames(Frames, 2, "sheet-");
        };
    };
    // Adding files to a set of as many frames, with the files already
    // read: the same path as an import into a set that has frames.
    const auto half = [&](bool sorted) {
        return [&b, sorted] {
            b.Reset(sorted, Frames / 2);
            b.CutFrames(Frames / 2, 3, "a");
        };
    };
    struct Case {
        const char* Name;
        std::function<void()> Setup;
        std::function<void()> Command;
    };
    const Case cases[] = {
        {"reverse", plain, [&] { w->IDTB_ReverseClick(); }},
        {"delete selected", plain, [&] { w->IDTB_DeleteClick(); }},
        {"back one", plain, [&] { w->IDTB_BackOneClick(); }},
        {"forward one", plain, [&] { w->IDTB_ForwardOneClick(); }},
        {"back x", plain, [&] { w->IDTB_BackXClick(); }},
        {"forward x", plain, [&] { w->IDTB_ForwardXClick(); }},
        {"drag move", plain, drag},
        {"clear selection", plain, [&] { w->IDTB_ClearSelectionClick(); }},
        {"sort", plain, [&] { w->IDTB_SortClick(); }},
        {"import", empty(false), import},
        {"import sorted", empty(true), import},
        {"add to a set", half(false), import},
        {"add sorted", half(true), import},
    };

    b.Reset(false);
    const double fresh = b.Time([] {}, [&] { b.Child().RenderView(); }).Command;
    std::printf("redraw alone (RenderView and paint) of a fresh set of %d frames: %.2f ms\n", Frames, fresh * 1e3);
    std::printf("%-18s %10s %10s   %-30s %s\n", "command", "ms", "redraw ms", "command / redraw (goal <= 4)",
                "command / fresh redraw");
    // A name on the command line runs that command alone (for profiling).
    const QString only = argc > 1 ? QString(argv[1]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != c.Name)
            continue;
        // QUARN_BENCH_REPEAT=N runs the command N times on one set up and
        // nothing else, so a profile sees little but the command.
        if (const int repeat = qEnvironmentVariableIntValue("QUARN_BENCH_REPEAT"); repeat > 0) {
            c.Setup();
            Bench::Settle();
            for (int i = 0; i < repeat; ++i) {
                c.Command();
                Bench::Settle();
            }
            continue;
        }
        const Bench::Times t = b.Time(c.Setup, c.Command);
        std::printf("%-18s %10.2f %10.2f   %-30.2f %.2f\n", c.Name, t.Command * 1e3, t.Redraw * 1e3,
                    t.Command / t.Redraw, t.Command / fresh);
    }
    TNoForm::ExecHook = nullptr;
    return 0;
}
