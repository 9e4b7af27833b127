// Each frame list command in a real frame-set window (offscreen) on 65,536
// frames of 16 by 16, with its redraw of the tiled view, the list view's
// update and the paint that follows, against the redraw alone (RenderView
// and its paint) measured in the same run. Prints command / redraw (goal:
// at most 4). Medians of several runs; set-up between runs is not timed.
#include "frameset/childwin.h"
#include "frameset/frame_list_view.h"
#include "frameset/nodlg.h"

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
        c.FNoInRow = 256;
    }
    ~Bench() { delete window; }

    TChild& Child() { return window->Child(); }

    // A fresh set of frames in random name order, every other row selected.
    void Reset(bool sorted)
    {
        TChild& c = Child();
        FrameList& list = c.IDLB_Bitmaps;
        list.BeginUpdate();
        list.Clear();
        list.SetSorted(sorted);
        AddFrames(Frames, 1);
        for (int i = 0; i < list.Count(); i += 2)
            list.SetSelected(i, true);
        list.EndUpdate();
        c.FFrameCount = list.Count();
        c.FFrameWidth = c.FFrameHeight = Side;
        c.RenderView();
        Settle();
    }

    void AddFrames(int n, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<QString> texts;
        std::vector<std::unique_ptr<TXBitmap>> frames;
        for (int i = 0; i < n; ++i) {
            texts.push_back(QString("f%1").arg(random() % uint32_t(n), 5, 10, QChar('0')));
            auto frame = TXBitmap::CreateNamed(&Child(), texts.back());
            frame->SetSize(Side, Side, 0xFF000000u | random());
            frames.push_back(std::move(frame));
        }
        Child().IDLB_Bitmaps.AddRows(texts, frames);
    }

    // Layout and paint: what the user waits for after a command.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    double Time(const std::function<void()>& setup, const std::function<void()>& command)
    {
        std::vector<double> runs;
        for (int r = 0; r < Runs; ++r) {
            setup();
            Settle();
            const auto start = std::chrono::steady_clock::now();
            command();
            Settle();
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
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
    // An import's OK after the frames are cut: the new rows go into the
    // list, then the buttons, the redraw and the list view follow.
    const auto import = [&] {
        TChild& c = b.Child();
        c.IDLB_Bitmaps.BeginUpdate();
        b.AddFrames(Frames, 2);
        c.IDLB_Bitmaps.EndUpdate();
        c.FFrameCount = c.IDLB_Bitmaps.Count();
        c.UpdateButtons();
        c.RenderView();
    };
    const auto empty = [&](bool sorted) {
        return [&b, sorted] {
            b.Child().IDLB_Bitmaps.Clear();
            b.Child().IDLB_Bitmaps.SetSorted(sorted);
            b.Child().FFrameCount = 0;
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
        {"TMP refresh", plain, [&] { for (int i = 0; i < 40; ++i) w->IDLB_Bitmaps->Refresh(); }},
        {"TMP refresh nosel", [&] { b.Reset(false); b.Child().IDLB_Bitmaps.ClearSelection(); }, [&] { w->IDLB_Bitmaps->Refresh(); }},
        {"TMP rotate core", plain, [&] { b.Child().IDLB_Bitmaps.RotateBack(1); }},
        {"TMP buttons", plain, [&] { b.Child().UpdateButtons(); }},
        {"import sorted", empty(true), import},
    };

    b.Reset(false);
    const double redraw = b.Time([] {}, [&] { b.Child().RenderView(); });
    std::printf("redraw alone (RenderView and paint), %d frames: %.2f ms\n", Frames, redraw * 1e3);
    std::printf("%-18s %10s %10s   %s\n", "command", "ms", "redraw ms", "command / redraw (goal <= 4)");
    // A name on the command line runs that command alone (for profiling).
    const QString only = argc > 1 ? QString(argv[1]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != c.Name)
            continue;
        const double t = b.Time(c.Setup, c.Command);
        b.Reset(false);
        // The redraw again, so a noisy machine shows in both numbers alike.
        const double again = b.Time([] {}, [&] { b.Child().RenderView(); });
        const double base = std::min(redraw, again);
        std::printf("%-18s %10.2f %10.2f   %.2f\n", c.Name, t * 1e3, base * 1e3, t / base);
    }
    TNoForm::ExecHook = nullptr;
    return 0;
}
