// Decoding a 4096x4096 24-bit BMP against copying the same bytes with
// memcpy in the same run. Prints decode time / memcpy time (goal: within 4).
#include "frameset/bmp_codec.h"

#include <benchmark/benchmark.h>
#include "bench/support/ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds one synthetic image file in memory and times decoding it and copying it. File24 makes the
// bytes on its first call and hands the same ones to both benchmarks; main makes that call before
// the run, then divides the two times the reporter gathered under the benchmarks' names.
constexpr int Side = 4096;

const std::vector<uint8_t>& File24()
{
    static const std::vector<uint8_t> file = [] {
        const size_t stride = size_t(Side) * 3; // already a multiple of 4
        const size_t pixels = stride * Side;
        std::vector<uint8_t> out(54 + pixels);
        // Stores a value lowest byte first, as BMP requires: 54 becomes 36 00 00 00.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        out[0] = 'B';
        out[1] = 'M';
        put32(2, uint32_t(out.size()));
        // The pixels start after the 14-byte file header and the 40-byte info header. Fields not
        // set here stay 0 from the vector, among them the compression field, where 0 means
        // uncompressed.
        put32(10, 54);
        put32(14, 40);
        put32(18, Side);
        put32(22, Side);
        out[26] = 1;
        out[28] = 24;
        put32(34, uint32_t(pixels));
        // The fixed seed gives the same pixels in every run.
        uint32_t seed = 12345;
        for (size_t i = 54; i < out.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = uint8_t(seed >> 16);
        }
        return out;
    }();
    return file;
}

void BM_DecodeBmp24(benchmark::State& state)
{
    const std::vector<uint8_t>& file = File24();
    for (auto _ : state) {
        Bitmap image = DecodeBmp(file.data(), file.size());
        benchmark::DoNotOptimize(image.Bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);

void BM_MemcpyBmp24(benchmark::State& state)
{
    const std::vector<uint8_t>& file = File24();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_MemcpyBmp24)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    File24(); // build the input outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto decode = reporter.Seconds.find("BM_DecodeBmp24");
    const auto copy = reporter.Seconds.find("BM_MemcpyBmp24");
    // A benchmark filter can leave either entry out, and then no ratio is printed.
    if (decode != reporter.Seconds.end() && copy != reporter.Seconds.end() && copy->second > 0)
        std::printf("BMP decode 4096x4096x24 / memcpy of its %zu bytes: %.2f (goal <= 4)\n", File24().size(),
                    decode->second / copy->second);
    return 0;
}
