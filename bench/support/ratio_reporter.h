#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Console output as usual, and the real seconds per iteration of each
// benchmark by function name, so a program can print ratios of this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                Seconds[run.run_name.function_name + Arg(run)] = run.real_accumulated_time / double(run.iterations);
    }
    bool Has(const std::string& name) const { return Seconds.count(name) > 0; }
    double Ratio(const std::string& a, const std::string& b) const
    {
        return Has(a) && Has(b) && Seconds.at(b) > 0 ? Seconds.at(a) / Seconds.at(b) : 0.0;
    }

    std::map<std::string, double> Seconds;

private:
    // "/0", "/1" ... for benchmarks registered with arguments.
    static std::string Arg(const Run& run)
    {
        return run.run_name.args.empty() ? std::string() : "/" + run.run_name.args;
    }
};
