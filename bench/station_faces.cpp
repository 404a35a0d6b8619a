// The station through its faces: a warm resolution of every call of Debian's
// MASTER.SCP through the C face and the C++ face, and one snapshot handle
// shared by threads against a handle for each thread.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {

const std::vector<std::string> &calls() {
    static const std::vector<std::string> read = [] {
        std::vector<std::string> all;
        std::ifstream master("/usr/share/hamradio-files/MASTER.SCP");
        for (std::string line; std::getline(master, line);) {
            if (const auto call = zs::call_sign(line); call && line[0] != '#') {
                all.push_back(*call);
            }
        }
        return all;
    }();
    return read;
}

zs::library &dll() {
    static zs::library loaded(ZARV_LIBRARY_PATH);
    return loaded;
}

// A snapshot handle that has answered every call once: all it needs is kept.
zarv_countries *warm_handle() {
    zarv_countries *c = zarv_countries_open_with(dll().handle(), ZARV_COUNTRIES_INDEX,
                                                 ZARV_SNAPSHOT);
    zarv_country out;
    for (const std::string &call : calls()) {
        zarv_countries_resolve(c, call.c_str(), &out);
    }
    return c;
}

bool have_calls(benchmark::State &state) {
    if (calls().empty()) {
        state.SkipWithError("no /usr/share/hamradio-files/MASTER.SCP (hamradio-files)");
        return false;
    }
    return true;
}

void BM_ResolveC(benchmark::State &state) {
    if (!have_calls(state)) {
        return;
    }
    static zarv_countries *c = warm_handle();
    const std::vector<std::string> &all = calls();
    std::size_t i = 0;
    zarv_country out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarv_countries_resolve(c, all[i].c_str(), &out));
        i = i + 1 == all.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_ResolveC);

void BM_ResolveCxx(benchmark::State &state) {
    if (!have_calls(state)) {
        return;
    }
    static zs::countries c(ZARV_COUNTRIES_INDEX, zs::mode::snapshot, &dll());
    const std::vector<std::string> &all = calls();
    for (const std::string &call : all) {
        c.resolve(call);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.resolve(all[i]));
        i = i + 1 == all.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_ResolveCxx);

// Threads resolving: one snapshot handle for all, or a handle each.
void BM_ResolveThreads(benchmark::State &state, bool shared) {
    if (!have_calls(state)) {
        return;
    }
    static zarv_countries *one = warm_handle();
    zarv_countries *c = shared ? one : warm_handle();
    const std::vector<std::string> &all = calls();
    std::size_t i = (all.size() / 8) * static_cast<std::size_t>(state.thread_index());
    zarv_country out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarv_countries_resolve(c, all[i].c_str(), &out));
        i = i + 1 == all.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
    if (!shared) {
        zarv_countries_close(c);
    }
}
BENCHMARK_CAPTURE(BM_ResolveThreads, shared, true)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResolveThreads, own, false)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
