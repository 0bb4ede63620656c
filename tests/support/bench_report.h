// The benchmarks' one reporter: the console's output, and the median run of every
// benchmark (its time and counters) for the ratios and tables printed after the run.
// The machines are shared and noisy: only figures measured side by side are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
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
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions > 1))
                continue;
            medians[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            median_runs[run.run_name.str()] = run;
        }
    }

    // Prints each ratio as the baseline's median time over the measured one's
    // (above 1: the measured benchmark is faster).
    void print_ratios(const std::vector<BenchRatio>& ratios) const
    {
        std::printf("\nRatios of median times in this run (baseline / measured)\n");
        for (const BenchRatio& r : ratios) {
            const auto m = medians.find(r.measured);
            const auto b = medians.find(r.baseline);
            if (m == medians.end() || b == medians.end())
                continue;
            std::printf("  %-58s %8.2fx   (%s vs %s)\n", r.label.c_str(), b->second / m->second, r.measured.c_str(),
                        r.baseline.c_str());
        }
    }

    std::map<std::string, double> medians;  // seconds, by full benchmark name
    std::map<std::string, Run> median_runs;
};

// The command line less "--images=DIR", which sets images: the rest is Google Benchmark's.
inline std::vector<char*> bench_arguments(int argc, char** argv, std::string& images)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--images=", 9) == 0)
            images = argv[i] + 9;
        else
            args.push_back(argv[i]);
    }
    return args;
}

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
