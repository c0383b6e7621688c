// What the distance table tests share: two small location files, a build
// of an airline table as the menu runs it, and readers of the members.
#pragma once

#include "distance/airmatrix.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

// 4-byte cells for its life.
struct SingleCells {
    SingleCells() { distfile::force_single_cells(true); }
    ~SingleCells() { distfile::force_single_cells(false); }
};

inline void locations(const std::string& path, const std::vector<std::pair<double, double>>& points)
{
    // Written as another program would, whatever the project holds.
    const HeldRewrite elsewhere(path);
    dbase::TableWriter w(
        path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    char label = 'A';
    for (const auto& [x, y] : points)
        w.append({std::string(1, label++), x, y});
    w.commit();
}

constexpr const char* full_header = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n";

// The bytes of a table of three zones whose coordinates are text, as the
// program's own location tables hold them, with B's X given.
inline std::string text_places(const std::string& x_of_b)
{
    TempFolder aside;
    dbase::TableWriter w(aside.file("T.DBF"), {dbase::character_field("LABEL", 8), dbase::character_field("XCOORD", 13),
                                               dbase::character_field("YCOORD", 13)});
    w.append({std::string("A"), std::string("0"), std::string("0")});
    w.append({std::string("B"), x_of_b, std::string("4")});
    w.append({std::string("C"), std::string("6"), std::string("0")});
    w.commit();
    return read_file(aside.file("T.DBF"));
}

// Three zones at `path` with the origin and destination totals of a model,
// and the origins' totals once more as text.
inline void model_zones(const std::string& path)
{
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                                dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                                dbase::numeric_field("D", 8, 0), dbase::character_field("OTEXT", 8)});
    w.append({std::string("A"), 0.0, 0.0, 10.0, 20.0, std::string("10")});
    w.append({std::string("B"), 3.0, 4.0, 20.0, 10.0, std::string("20")});
    w.append({std::string("C"), 6.0, 0.0, 30.0, 30.0, std::string("30")});
    w.commit();
}

// A Full log's FILE OPEN section opening `file` of `folder`.
inline std::string open_section(const std::string& option, const std::string& file, const std::string& folder)
{
    return "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        " + option +
           "\r\n     # FILE NAME:\r\n        " + file + "\r\n     # FOLDER NAME:\r\n        " + folder +
           "/\r\n# END FILE OPEN SECTION\r\n";
}

class DistanceTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        locations(workspace.file("ORIGS001.DBF"), {{0, 0}, {3, 4}});
        locations(workspace.file("DESTS001.DBF"), {{0, 0}, {6, 8}, {3, 0}});
    }
    // An airline table from origins to destinations with the shortest
    // distance .5, in the unit Meters, saved as `name`.
    void build(const std::string& origins, const std::string& destinations, const std::string& name, int reply,
               bool answered = true, float shortest = .5f, const char* unit = "Meters")
    {
        shell.abort_flag = 0;
        mapfiles.origin_file_path = origins;
        mapfiles.destination_file_path = destinations;
        distance.network_shortest_distance = shortest;
        distance.disttable_impunit = unit;
        shell.result_file_path = workspace.file(name);
        if (answered)
            ui.queue_reply(reply);
        airmatrix_effe();
    }
    std::string bytes(const std::string& member) { return read_file(workspace.file(member)); }
    template <class T> std::vector<T> values(const std::string& member)
    {
        const std::string b = bytes(member);
        std::vector<T> v(b.size() / sizeof(T));
        std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
        return v;
    }
    std::vector<double> doubles(const std::string& member) { return values<double>(member); }
    std::vector<float> singles(const std::string& member) { return values<float>(member); }
    std::vector<std::int32_t> longs(const std::string& member) { return values<std::int32_t>(member); }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    void log_open()
    {
        project.log_file_name = workspace.file("distance.flg");
        write_file(project.log_file_name, full_header);
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::append);
        shell.io_mode = io::logging;
    }
    std::string log_close()
    {
        file_close(project.log_file_number);
        project.log_file_number = 0;
        shell.io_mode = io::interactive;
        return read_file(project.log_file_name);
    }
    void replay_log(const std::string& log)
    {
        const std::string path = workspace.file("batch.flg");
        write_file(path, log);
        shell.input_file_path = path;
        shell.io_mode = io::batch_menu;
        batchfile_set();
        shell.io_mode = io::interactive;
    }
};

} // namespace qv::test
