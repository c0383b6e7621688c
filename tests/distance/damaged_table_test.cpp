// A distance table whose cells are damaged (not a number, random bytes, a
// magnitude no table holds), or its header given as its matrix, is refused:
// the replayed export to dBASE and the replayed gravity model fail, name the
// file and write nothing, where the sound table runs through.
#include "fixture.h"

#include <cmath>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace qv {
namespace {

class DamagedTable : public test::DistanceTest {
protected:
    // Three zones with the origin and destination totals of a model.
    void zones()
    {
        dbase::TableWriter w(workspace.file("ZONES001.DBF"),
                             {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                              dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                              dbase::numeric_field("D", 8, 0)});
        w.append({std::string("A"), 0.0, 0.0, 10.0, 20.0});
        w.append({std::string("B"), 3.0, 4.0, 20.0, 10.0});
        w.append({std::string("C"), 6.0, 0.0, 30.0, 30.0});
        w.commit();
    }
    int replay(const char* log)
    {
        return test::replay_program(workspace, "damaged.flg", test::fixture_log(log, workspace));
    }
    std::string report() { return bytes("damaged_run.txt"); }
};

TEST_F(DamagedTable, ExportAndModelRefuseItNamingTheMatrix)
{
    zones();
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string sound = bytes("ZONES.011");
    ASSERT_EQ(sound.size(), 11u * 8);

    const struct {
        const char* log;
        const char* output;
    } commands[] = {{"damaged_export.flg", "PAIRS.DBF"}, {"damaged_model.flg", "FIXED.013"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(replay(c.log), 0) << report();
        EXPECT_TRUE(fs::exists(workspace.file(c.output)));
        fs::remove(workspace.file(c.output));
    }

    // The header given where the matrix belongs.
    for (const auto& c : commands) {
        SCOPED_TRACE(std::string("header as matrix in ") + c.log);
        std::string log = test::fixture_log(c.log, workspace);
        for (std::size_t at = log.find("ZONES.011"); at != std::string::npos; at = log.find("ZONES.011"))
            log.replace(at, 9, "ZONES.010");
        EXPECT_EQ(test::replay_program(workspace, "damaged.flg", log), 1) << report();
        EXPECT_NE(report().find("ZONES.010 is no distance table matrix;"), std::string::npos) << report();
        EXPECT_FALSE(fs::exists(workspace.file(c.output)));
    }

    std::string random = sound;
    std::mt19937 bits(67);
    for (std::size_t at = 16; at < random.size(); ++at)
        random[at] = static_cast<char>(bits() & 0xFF);
    const auto cell = [&](std::size_t k, double value) {
        std::string damaged = sound;
        std::memcpy(damaged.data() + 16 + 8 * k, &value, 8);
        return damaged;
    };
    const struct {
        const char* name;
        std::string matrix;
    } damages[] = {
        {"not a number", cell(4, std::nan(""))},
        {"random bytes", random},
        {"far below any distance", cell(7, -1e30)},
    };
    for (const auto& d : damages) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(d.name) + " in " + c.log);
            test::write_file(workspace.file("ZONES.011"), d.matrix);
            EXPECT_EQ(replay(c.log), 1) << report();
            EXPECT_NE(report().find("Distance table " + workspace.file("ZONES.011") + " is damaged"), std::string::npos)
                << report();
            EXPECT_EQ(report().find("Programming error"), std::string::npos) << report();
            EXPECT_FALSE(fs::exists(workspace.file(c.output)));
        }
    }
}

} // namespace
} // namespace qv
