// A console reporter that also keeps the median time of every benchmark and,
// after the run, prints named ratios between benchmarks of the same run. The
// machines are shared and noisy: only figures measured side by side are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct BenchRatio {
    std::string label;
    std::string measured;  // benchmark name, without the aggregate suffix
    std::string baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median aggregate counts; a single run counts as itself.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            medians[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Prints "label: measured / baseline" as a speed ratio (baseline time over
    // measured time: above 1 means faster than the baseline).
    void print_ratios(const std::vector<BenchRatio>& ratios) const
    {
        std::printf("\nRatios of median times in this run (above 1: faster than the baseline)\n");
        for (const BenchRatio& r : ratios) {
            const auto m = medians.find(r.measured);
            const auto b = medians.find(r.baseline);
            if (m == medians.end() || b == medians.end())
                continue;
            std::printf("  %-58s %8.2fx   (%s vs %s)\n", r.label.c_str(), b->second / m->second, r.measured.c_str(),
                        r.baseline.c_str());
        }
    }

    std::map<std::string, double> medians;
};

// Runs the registered benchmarks with 9 repetitions (medians) unless the
// command line asks otherwise, then prints the ratios.
inline int bench_main_with_ratios(int argc, char** argv, const std::vector<BenchRatio>& ratios)
{
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (int i = 1; i < argc; ++i)
        repetitions_given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    static char repetitions[] = "--benchmark_repetitions=9";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions_given) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(ratios);
    benchmark::Shutdown();
    return 0;
}
