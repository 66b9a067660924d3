// Timing shared by the benchmarks: the performance counter, best-of-rounds runs, the load average.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The machine's load averages as Linux gives them (through Wine's Z: drive), "?" where there is none.
inline std::string load_average() {
    FILE* f = std::fopen("Z:\\proc\\loadavg", "r");
    char text[64] = "?";
    if (f) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The configurations of a command line's "512x10,512x100,..." (clients x datums), or the defaults without one.
inline std::vector<std::pair<int, int>> client_configs(const char* text, std::vector<std::pair<int, int>> defaults) {
    if (!text) return defaults;
    std::vector<std::pair<int, int>> configs;
    for (const char* at = text; *at;) {
        int clients = 0, datums = 0, used = 0;
        if (std::sscanf(at, "%dx%d%n", &clients, &datums, &used) != 2) break;
        configs.push_back({clients, datums});
        at += used;
        if (*at == ',') ++at;
    }
    return configs;
}

inline double now_ns() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds per run of `body`, best of `rounds` rounds of `runs` runs.
template <typename Body>
double measure(int runs, Body body, int rounds = 5) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = now_ns();
        for (int i = 0; i < runs; ++i) body();
        const double each = (now_ns() - start) / runs;
        if (each < best) best = each;
    }
    return best;
}

// Milliseconds of one run of `body`, best of `rounds`.
template <typename Body>
double best_of_ms(int rounds, Body body) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = now_ns();
        body();
        const double took = (now_ns() - start) / 1e6;
        if (took < best) best = took;
    }
    return best;
}

}  // namespace bench
