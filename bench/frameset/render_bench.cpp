// Renders 10,000 frames of 32 by 32 in each view mode, and copies the same
// number of pixel bytes with memcpy in the same run as the baseline.
#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"

#include <benchmark/benchmark.h>
#include "bench/support/ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int Frames = 10000;
constexpr int Side = 32;

// child takes the addresses of host and env, so it must stay declared after them: it is then built
// last and destroyed first.
struct Fixture {
    ChildHost host;
    TEnvironment env;
    TChild child{&host, &env, "bench"};
    Fixture()
    {
        Internals(child).FFrameWidth = Internals(child).FFrameHeight = Side;
        Internals(child).FNoInRow = 100;
        Internals(child).FBorder = 4;
        Internals(child).FList.BeginUpdate();
        for (int i = 0; i < Frames; ++i) {
            auto frame = TXBitmap::CreateNamed(&child, QString::number(i));
            // The index is the colour, so no two frames look alike: frame 300 is filled with
            // 0xFF00012C.
            frame->SetSize(Side, Side, 0xFF000000u | uint32_t(i));
            Internals(child).FList.Add(std::move(frame));
        }
        Internals(child).FList.EndUpdate();
        Internals(child).FFrameCount = Frames;
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}


void BM_MemcpyBaseline(benchmark::State& state)
{
    // Multiplies as size_t from the first factor on, giving 40,960,000 bytes.
    const size_t bytes = size_t(Frames) * Side * Side * 4;
    // Both buffers are filled here, so their pages are already mapped when the timing starts.
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_RenderView(benchmark::State& state)
{
    TChild& c = Shared().child;
    // The child is shared by all three modes, so each run sets its own before the timing starts.
    Internals(c).FViewMode = uint8_t(state.range(0));
    for (auto _ : state) {
        c.RenderView();
        benchmark::DoNotOptimize(c.Image().Bits());
    }
    state.SetLabel(state.range(0) == 0 ? "uncropped" : state.range(0) == 1 ? "cropped" : "preview");
}

}  // namespace

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
// Each Arg becomes a suffix of the name, such as BM_RenderView/1, which main uses to look up the
// times.
BENCHMARK(BM_RenderView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"uncropped", "cropped", "preview"};
    for (int m = 0; m < 3; ++m)
        std::printf("ratio render %-9s / memcpy: %.2f (goal <= 3)\n", names[m],
                    reporter.Ratio("BM_RenderView/" + std::to_string(m), "BM_MemcpyBaseline"));
    benchmark::Shutdown();
    return 0;
}
