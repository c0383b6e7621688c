// The optimum of a location problem over a distance matrix, solved as an
// integer program by an installed linear optimiser (glpsol or cbc): the
// p-median (least weighted distance), the maximal covering (most weight
// within a reach) and the set covering problem (fewest sites with every
// client within the reach). Tests skip when no optimiser is installed.
#pragma once

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test_optimum {

enum class Problem { median, covering, set_covering };

inline std::string solver()
{
    for (const char* path : {"/usr/bin/glpsol", "/usr/bin/cbc"})
        if (std::ifstream(path).good())
            return path;
    return {};
}

// `distance[i][j]` from client i to site j; p is ignored by the set
// covering problem.
inline double optimum(const std::vector<std::vector<double>>& distance, const std::vector<double>& weight,
                      Problem problem, int p, double reach, const test::TempFolder& folder)
{
    const std::size_t n = weight.size();
    std::ostringstream lp;
    lp.precision(10);
    const auto y = [](std::size_t j) { return "y" + std::to_string(j); };
    if (problem == Problem::median) {
        lp << "Minimize\n obj:";
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                lp << " + " << weight[i] * distance[i][j] << " x" << i << "_" << j;
        lp << "\nSubject To\n";
        for (std::size_t i = 0; i < n; ++i) {
            lp << " a" << i << ":";
            for (std::size_t j = 0; j < n; ++j)
                lp << " + x" << i << "_" << j;
            lp << " = 1\n";
            for (std::size_t j = 0; j < n; ++j)
                lp << " b" << i << "_" << j << ": x" << i << "_" << j << " - " << y(j) << " <= 0\n";
        }
    } else if (problem == Problem::covering) {
        lp << "Maximize\n obj:";
        for (std::size_t i = 0; i < n; ++i)
            lp << " + " << weight[i] << " z" << i;
        lp << "\nSubject To\n";
        for (std::size_t i = 0; i < n; ++i) {
            lp << " c" << i << ": z" << i;
            for (std::size_t j = 0; j < n; ++j)
                if (distance[i][j] <= reach)
                    lp << " - " << y(j);
            lp << " <= 0\n";
        }
    } else {
        lp << "Minimize\n obj:";
        for (std::size_t j = 0; j < n; ++j)
            lp << " + " << y(j);
        lp << "\nSubject To\n";
        for (std::size_t i = 0; i < n; ++i) {
            lp << " c" << i << ":";
            for (std::size_t j = 0; j < n; ++j)
                if (distance[i][j] <= reach)
                    lp << " + " << y(j);
            lp << " >= 1\n";
        }
    }
    if (problem != Problem::set_covering) {
        lp << " p:";
        for (std::size_t j = 0; j < n; ++j)
            lp << " + " << y(j);
        lp << " = " << p << "\n";
    }
    lp << "Bounds\n";
    if (problem == Problem::covering)
        for (std::size_t i = 0; i < n; ++i)
            lp << " 0 <= z" << i << " <= 1\n";
    lp << "Binary\n";
    for (std::size_t j = 0; j < n; ++j)
        lp << " " << y(j) << "\n";
    lp << "End\n";
    const std::string file = folder.file("problem.lp"), out = folder.file("solution.txt");
    test::write_file(file, lp.str());
    const std::string s = solver();
    const bool glpk = s.find("glpsol") != std::string::npos;
    const std::string command = glpk ? s + " --lp " + file + " -o " + out + " > /dev/null 2>&1"
                                     : s + " " + file + " solve solu " + out + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream text(out);
    std::string line;
    while (std::getline(text, line)) {
        // "Objective:  obj = 123.4 (MINimum)" or "Optimal - objective value 123.4"
        const auto at = glpk ? line.find("obj = ") : line.find("objective value ");
        if (at != std::string::npos && (glpk ? line.rfind("Objective:", 0) == 0 : true))
            return std::stod(line.substr(at + (glpk ? 6 : 16)));
    }
    ADD_FAILURE() << "no objective in " << out;
    return 0;
}

} // namespace qv::test_optimum
