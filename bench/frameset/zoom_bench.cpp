// Paints a 1600 by 1000 part of a 4096 by 4096 view shown at 16 times (a
// picture control of 65,536 by 65,536 screen pixels) through the control's
// own paint, at a new scroll position every time, against a plain copy of
// the same 1600 by 1000 screen pixels from a picture of the same size
// (goal: at most 4 times), and against the same part shown at 1 time.
#include "frameset/bitmap.h"
#include "frameset/ui/picture_view.h"

#include "bench/support/ratio_reporter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Side = 4096;
constexpr int ViewW = 1600, ViewH = 1000;

struct Fixture {
    Bitmap Picture;
    std::unique_ptr<TChildView> View;
    QImage Target{ViewW, ViewH, QImage::Format_ARGB32_Premultiplied};
    Fixture()
    {
        Picture = Bitmap::FromRows(Side, Side, [](int y, uint32_t* row) {
            for (int x = 0; x < Side; ++x)
                row[x] = 0xFF000000u | (uint32_t(x * 2654435761u ^ uint32_t(y) * 40503u) & 0xFFFFFFu);
        });
        View = std::make_unique<TChildView>();
        View->SetImage(&Picture);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// Scroll positions that walk over the whole view, so no run paints from a
// cache the previous one filled.
QPoint Place(int64_t i, int zoom)
{
    const int64_t w = int64_t(Side) * zoom - ViewW, h = int64_t(Side) * zoom - ViewH;
    return QPoint(int((i * 7919 * 131) % std::max<int64_t>(w, 1)), int((i * 104729 * 37) % std::max<int64_t>(h, 1)));
}

void PaintView(benchmark::State& state, int zoom)
{
    Fixture& f = Shared();
    f.View->SetZoom(zoom);
    int64_t i = 0;
    for (auto _ : state) {
        const QPoint at = Place(i++, zoom);
        // What the scroll box asks of the control: the visible part only.
        f.View->render(&f.Target, QPoint(), QRegion(QRect(at, QSize(ViewW, ViewH))), QWidget::RenderFlags());
        benchmark::DoNotOptimize(f.Target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * ViewW * ViewH);
}

void BM_ViewAt16(benchmark::State& state) { PaintView(state, 16); }
void BM_ViewAt1(benchmark::State& state) { PaintView(state, 1); }

void BM_PlainCopy(benchmark::State& state)
{
    Fixture& f = Shared();
    const QImage source(reinterpret_cast<const uchar*>(f.Picture.ScanLine(0)), Side, Side, qsizetype(Side) * 4,
                        QImage::Format_ARGB32);
    int64_t i = 0;
    for (auto _ : state) {
        const QPoint at = Place(i++, 1);
        QPainter p(&f.Target);
        p.drawImage(QPoint(0, 0), source, QRect(at, QSize(ViewW, ViewH)));
        p.end();
        benchmark::DoNotOptimize(f.Target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * ViewW * ViewH);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewAt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewAt16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratio view at 16x / plain copy: %.2f (goal <= 4)\n", reporter.Ratio("BM_ViewAt16", "BM_PlainCopy"));
    std::printf("ratio view at 1x  / plain copy: %.2f\n", reporter.Ratio("BM_ViewAt1", "BM_PlainCopy"));
    return 0;
}
