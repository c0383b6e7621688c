// Three locations stored C, A, B at x = 0, 1, 3 (out of label order), used
// as origins and destinations, with their square airline table (shortest
// distance .5), the flows A>B 6, B>A 4, C>C 8, A>C 5 and X>A 3 (X is no
// location) and an expected flow table written in file order:
//        C  A  B
//   C  [ 7, 1, 0 ]
//   A  [ 6, 0, 5 ]
//   B  [ 0, 4, 0 ]
#pragma once

#include "distance/airmatrix.h"
#include "platform/outputpass.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "flowstats_test_support.h"
#include "mapfiles/distancefile.h"
#include "project/state.h"
#include "shell/paths.h"
#include "shell/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {

// The location table: LABEL, X, Y and the capacity CAP (C 0, A 1, B 2).
inline void write_trip_zones(const std::string& path)
{
    const HeldRewrite out_as_another_program(path);
    dbase::TableWriter out(path, {dbase::character_field("LABEL", 12), dbase::numeric_field("X", 8, 2),
                                  dbase::numeric_field("Y", 8, 2), dbase::numeric_field("CAP", 8, 0)});
    out.append({std::string("C"), 0.0, 0.0, 0.0});
    out.append({std::string("A"), 1.0, 0.0, 1.0});
    out.append({std::string("B"), 3.0, 0.0, 2.0});
    out.commit();
}

class TripFixture : public ProgramTest {
public:
    static std::vector<Flow> default_flows()
    {
        return {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}};
    }

protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        write_trip_zones(workspace.file("ZONES001.DBF"));
        write_flows(workspace.file("FLOWS002.DBF"), default_flows());
        load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
        shell.abort_flag = 0;
        distance.network_shortest_distance = .5f;
        distance.disttable_impunit = "Meters";
        shell.result_file_path = workspace.file("AIR.010");
        ui.queue_reply(reply::yes);
        airmatrix_effe();
        ASSERT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(mapfiles.distance_table_path, workspace.file("AIR.011"));
        mapfiles.flow_table_path = workspace.file("PRED.013");
        write_expected({7, 1, 0, 6, 0, 5, 0, 4, 0});
        distance.observed_total = 23;
        mapfiles.flow_total = 26;
    }
    // The expected flows, nine cells in file order.
    void write_expected(const std::vector<float>& cells)
    {
        const HeldRewrite m_as_another_program(mapfiles.flow_table_path);
        distfile::MatrixFile m(mapfiles.flow_table_path, distfile::RecordFile::create, matrix_cellsize(3, 3) == 4);
        m.put(1, 3);
        m.put(2, 3);
        for (std::size_t k = 0; k < cells.size(); ++k)
            m.put(static_cast<std::int64_t>(k) + 3, cells[k]);
        m.close();
    }
    // Puts one distance into the airline table (origin, destination by
    // place in the file, from 1).
    void put_distance(int row, int col, float d)
    {
        distfile::MatrixFile m(mapfiles.distance_table_path, distfile::RecordFile::update, matrix_cellsize(3, 3) == 4);
        m.put(distfile::cell_record(row, col, 3), d);
        m.close();
        // A cell put in place by hand: the header no longer vouches for it.
        test::forget_member_records(extension_strip(mapfiles.distance_table_path) + ".010");
    }
    std::string last_message() const
    {
        const auto m = ui.events(UiEvent::Kind::message);
        return m.empty() ? std::string("<none>") : m.back().text;
    }
};

} // namespace qv::test
