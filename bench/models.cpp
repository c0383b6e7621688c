// A calibrated doubly constrained exponential model on n generated zones
// (n x n cells held in memory), against numpy's Furness balancing inside
// scipy's brentq root search for the beta of the same mean trip length on
// the same matrix; the ratio is the counter "vs_scipy" (0 when scipy is not
// installed).
#include "models/gravmod.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The one input of both programs: cells holds the n x n distances row by row, mass one total per
// zone. Both are floats, which the script reads back as float32.
struct Zones {
    std::vector<float> cells;
    std::vector<float> mass;
};

// Spreads the zones by remainders instead of random numbers, so a given n yields the same matrix
// each time. Zone 1 lies at x = 7919, y = 104729 % 9973 = 4999 and has mass 41. k * 104729 fits an
// int up to k = 20505, beyond the 3000 zones used.
Zones generate(int n)
{
    Zones z;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k * 7919) % 10007;
        y[k] = (k * 104729) % 9973;
        z.mass.push_back(static_cast<float>(10 + (k * 31) % 90));
    }
    // The cast widens the product before it is formed. On the diagonal a zone gets distance 50 to
    // itself, equal to the disttable_minimum set below, not 0.
    z.cells.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            z.cells[static_cast<std::size_t>(i) * n + j] =
                i == j ? 50.f : static_cast<float>(std::hypot(x[i] - x[j], y[i] - y[j]));
    return z;
}

// scipy's seconds for the same calibration, or 0 without scipy.
double scipy_seconds(const Zones& z, int n, float target)
{
    const auto folder = std::filesystem::temp_directory_path() / "quorvan-bench-models";
    std::filesystem::create_directories(folder);
    const std::string cells = (folder / "cells.bin").string(), mass = (folder / "mass.bin").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before Python opens it.
    std::ofstream(cells, std::ios::binary)
        .write(reinterpret_cast<const char*>(z.cells.data()), static_cast<std::streamsize>(z.cells.size() * 4));
    std::ofstream(mass, std::ios::binary)
        .write(reinterpret_cast<const char*>(z.mass.data()), static_cast<std::streamsize>(z.mass.size() * 4));
    const std::string script = (folder / "calib.py").string();
    // mtl(b) balances A and B until no B moves by more than a thousandth, then returns the mean
    // trip length minus the target; brentq looks for its root between 1e-6 and 0.05. The clock
    // covers that search, not the imports or the reading of the files.
    std::ofstream(script) << "import sys,time\ntry:\n import numpy as np\n from scipy.optimize import brentq\n"
                             "except ImportError:\n print(0); sys.exit()\n"
                             "n="
                          << n << "\ntarget=" << target << "\nd=np.fromfile('" << cells
                          << "',dtype=np.float32).reshape(n,n).astype(np.float64)\n"
                          << "m=np.fromfile('" << mass << "',dtype=np.float32).astype(np.float64)\n"
                          << "def mtl(b):\n"
                             " f=np.exp(-b*d); B=np.ones(n)\n"
                             " for _ in range(10000):\n"
                             "  A=1/(f@(B*m)); Bn=1/((A*m)@f)\n"
                             "  if np.all(np.abs(Bn-B)<=1e-3*B): B=Bn; break\n"
                             "  B=Bn\n"
                             " T=(A*m)[:,None]*f*(B*m)[None,:]\n"
                             " return (T*d).sum()/T.sum()-target\n"
                             "t=time.perf_counter()\nb=brentq(mtl,1e-6,0.05,rtol=1e-3)\n"
                             "print(time.perf_counter()-t)\n";
    FILE* p = popen(("/usr/bin/python3 " + script + " 2>/dev/null").c_str(), "r");
    double s = 0;
    if (!p)
        return 0;
    // Output without a number counts as no scipy, and the caller then reports a ratio of 0.
    if (std::fscanf(p, "%lf", &s) != 1)
        s = 0;
    pclose(p);
    std::filesystem::remove_all(folder);
    return s;
}

void BM_CalibratedDoublyConstrained(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Zones z = generate(n);
    const float target = 2000;
    double seconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        // A fresh ModelState keeps the beta and balancing factors of an earlier run out of this
        // one.
        qv::model = qv::ModelState{};
        // The cells are copied, so z stays as generated for scipy afterwards.
        qv::model.matrix = qv::MatrixCells{n, n, {z.cells.begin(), z.cells.end()}};
        qv::model.disttable_minimum = 50;
        // An upper bound: coordinates reach at most 10006 and 9972, so no distance exceeds about
        // 14127.
        qv::model.disttable_diameter = 14143;
        qv::model.origin_balancing.assign(n, {});
        qv::model.destination_balancing.assign(n, {});
        // Origins and destinations get the same masses, so their totals agree, as a doubly
        // constrained model requires.
        for (int k = 0; k < n; ++k)
            qv::model.origin_balancing[k].value = qv::model.destination_balancing[k].value = z.mass[k];
        qv::model.decay_function = 'E';
        qv::model.model_type = 6;
        qv::model.convergence_criterion = 1;
        qv::model.model_flags[0] = 255;
        // The beta before calibration; the counter after the loop reads the same field once
        // gravmod_effe has run.
        qv::model.beta = 0.001f;
        qv::model.target_mtl = target;
        const auto start = std::chrono::steady_clock::now();
        if (!qv::gravmod_effe())
            state.SkipWithError("the calibration did not converge");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        iterations = qv::model.calibration_iteration;
    }
    // Run after the loop, so scipy's time stays out of the benchmark's own.
    const double scipy = scipy_seconds(z, n, target);
    state.counters["beta"] = qv::model.beta;
    state.counters["iterations"] = iterations;
    state.counters["vs_scipy"] = scipy > 0 ? seconds / scipy : 0;
}
// With one iteration, the seconds, the iteration count and beta all belong to the same
// calibration.
BENCHMARK(BM_CalibratedDoublyConstrained)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
