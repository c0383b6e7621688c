// A calibrated doubly constrained exponential model matches its observed
// mean trip length; its beta is then the maximum-likelihood estimate of a
// Poisson regression with origin and destination effects and distance as
// covariate, computed here by iteratively reweighted least squares.
#include "models/gravmod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {
namespace {

// Solves a x = b in place (Gaussian elimination with partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    // Both arguments are copies, so the elimination may overwrite them while the caller's matrix
    // stays as it was. The matrix must be square and non-singular, since each pivot is divided by.
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The row with the largest absolute entry in column c comes up as pivot, and b is swapped
        // along with it so that each equation keeps its right side.
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double k = a[r][c] / a[c][c];
            for (std::size_t q = c; q < n; ++q)
                a[r][q] -= k * a[c][q];
            b[r] -= k * b[c];
        }
    }
    std::vector<double> x(n);
    // The test comes before the decrement, so c runs from n - 1 down to 0 and the unsigned counter
    // never wraps inside the body.
    for (std::size_t c = n; c-- > 0;) {
        double s = b[c];
        for (std::size_t q = c + 1; q < n; ++q)
            s -= a[c][q] * x[q];
        x[c] = s / a[c][c];
    }
    return x;
}

// Beta of log E[y_ij] = a_i + b_j - beta d_ij (b_0 fixed at 0).
double poisson_beta(int n, const std::vector<double>& y, const std::vector<double>& d)
{
    // For n = 30 this makes 60 columns: 0 to 29 origins, 30 to 58 destinations 1 to 29, and 59 the
    // distance.
    const std::size_t k = static_cast<std::size_t>(2 * n); // n origins, n - 1 destinations, distance
    auto row = [&](int i, int j) {
        std::vector<double> x(k, 0);
        x[static_cast<std::size_t>(i)] = 1;
        // Destination 0 gets no column. With all n, the origin columns and the destination columns
        // would both add up to one in each row, and the normal equations would be singular.
        if (j > 0)
            x[static_cast<std::size_t>(n + j - 1)] = 1;
        x[k - 1] = d[static_cast<std::size_t>(i * n + j)];
        return x;
    };
    std::vector<double> eta(y.size());
    // Observations may round to zero, and the added 1 keeps the starting logarithm finite.
    for (std::size_t c = 0; c < y.size(); ++c)
        eta[c] = std::log(y[c] + 1);
    std::vector<double> beta(k, 0);
    for (int iteration = 0; iteration < 50; ++iteration) {
        std::vector<std::vector<double>> xtwx(k, std::vector<double>(k, 0));
        std::vector<double> xtwz(k, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const std::size_t c = static_cast<std::size_t>(i * n + j);
                const double mu = std::exp(eta[c]);
                // Linearised response around the current fit, weighted by mu below. With y = 3 and
                // mu = 2 it is log 2 + 0.5.
                const double z = eta[c] + (y[c] - mu) / mu;
                const auto x = row(i, j);
                for (std::size_t p = 0; p < k; ++p) {
                    // A row has at most three non-zero entries, so skipping zeros spares most of
                    // the inner loops.
                    if (x[p] == 0)
                        continue;
                    xtwz[p] += x[p] * mu * z;
                    for (std::size_t q = 0; q < k; ++q)
                        xtwx[p][q] += x[p] * mu * x[q];
                }
            }
        const auto next = solve(xtwx, xtwz);
        double change = 0;
        for (std::size_t p = 0; p < k; ++p)
            change = std::max(change, std::fabs(next[p] - beta[p]));
        beta = next;
        // The next pass takes its weights from eta, so eta has to be rebuilt from the new
        // coefficients first.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const auto x = row(i, j);
                double e = 0;
                for (std::size_t p = 0; p < k; ++p)
                    e += x[p] * beta[p];
                eta[static_cast<std::size_t>(i * n + j)] = e;
            }
        if (change < 1e-12)
            break;
    }
    // The column holds plus d, so its coefficient is minus beta.
    return -beta[k - 1];
}

TEST(Regression, CalibratedBetaOfThirtyGeneratedZones)
{
    const int n = 30;
    // The fixed seed and the fixed order of calls make the data the same in each run; the upper 24
    // bits over 2^24 give values from 0 up to but not including 1.
    std::uint32_t seed = 12345;
    auto uniform = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    std::vector<double> x(n), yv(n), mass(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 100 * uniform();
        yv[i] = 100 * uniform();
        mass[i] = 10 + 90 * uniform();
    }
    std::vector<double> d(n * n), obs(n * n);
    std::vector<float> cells(n * n);
    double total = 0, sum_d = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double dist = i == j ? 5 : std::hypot(x[i] - x[j], yv[i] - yv[j]);
            // Cells are singles: the regression sees the distances the model reads.
            cells[i * n + j] = static_cast<float>(dist);
            d[i * n + j] = cells[i * n + j];
            // Masses 50 and 40 at distance 25 with a noise factor of 1 give 2000 * exp(-1) / 10 =
            // 73.6, rounded to 74. The factor lies between 0.5 and 1.5, so 0.04 remains the
            // underlying decay.
            obs[i * n + j] = std::round(mass[i] * mass[j] * std::exp(-0.04 * dist) * (0.5 + uniform()) / 10);
            total += obs[i * n + j];
            sum_d += obs[i * n + j] * d[i * n + j];
        }
    const double expected = poisson_beta(n, obs, d);

    model = ModelState{};
    model.matrix = MatrixCells{n, n, {cells.begin(), cells.end()}};
    model.disttable_minimum = 5;
    model.disttable_diameter = *std::max_element(cells.begin(), cells.end());
    model.origin_balancing.assign(n, {});
    model.destination_balancing.assign(n, {});
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            model.origin_balancing[i].value += static_cast<float>(obs[i * n + j]);
            model.destination_balancing[j].value += static_cast<float>(obs[i * n + j]);
        }
    model.decay_function = 'E';
    model.model_type = 6;
    model.convergence_criterion = 1;
    model.model_flags[0] = 255;
    // The start lies well away from the generating rate of 0.04, so a calibration that left beta
    // alone would fail the comparison below.
    model.beta = 0.1f;
    model.target_mtl = static_cast<float>(sum_d / total);
    ASSERT_TRUE(gravmod_effe());
    // The criterion of 0.1 % on the mean trip length bounds beta loosely.
    EXPECT_NEAR(model.beta, expected, 0.003 * expected) << "regression beta " << expected;
    // Checks the regression itself against the rate that generated the data, so that two equally
    // wrong results cannot pass by agreeing.
    EXPECT_NEAR(expected, 0.04, 0.01);
}

} // namespace
} // namespace qv
