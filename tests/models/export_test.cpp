// Storing a calibrated run: the interaction matrix family with its beta,
// the table of pairs, and the refusals that leave every file as it was.
#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/export.h"
#include "models/gravmod.h"
#include "models/lowry.h"
#include "models/models.h"
#include "models/oclm.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/scripted_ui.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/kill_points.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace {

class Export : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        model = ModelState{};
        // Four zones at (0,0), (3,0), (0,4), (6,8), intrazonal 1.
        const double p[4][2] = {{0, 0}, {3, 0}, {0, 4}, {6, 8}};
        const std::string path = workspace.file("zones.011");
        {
            const HeldRewrite m_as_another_program(path);
            distfile::MatrixFile m(path, distfile::RecordFile::create, false);
            m.put(1, 4);
            m.put(2, 4);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    m.put(distfile::cell_record(i + 1, j + 1, 4),
                          i == j ? 1.f : static_cast<float>(std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1])));
        }
        mapfiles.distance_table_path = path;
        mapfiles.origin_count = 4;
        mapfiles.destination_count = 4;
        mapfiles.origin_file_path = "zones.dbf";
        mapfiles.destination_file_path = "zones.dbf";
        distance.matrix_is_single = 0;
        distance.disttable_minimum = 1;
        distance.disttable_diameter = 10;
        distance.disttable_intrazonal_source = "1";
        load_model_matrix();
        const float o[] = {90, 80, 60, 44}, d[] = {89, 78, 64, 43};
        model.origin_balancing.resize(4);
        model.destination_balancing.resize(4);
        for (int k = 0; k < 4; ++k) {
            model.origin_balancing[k].value = o[k];
            model.destination_balancing[k].value = d[k];
        }
        model.decay_function = 'E';
        model.model_type = 6;
        model.convergence_criterion = 1;
        model.model_flags[0] = 255;
        model.beta = 0.5f;
        model.target_mtl = 2.9072f;
        tables.result_field_flags = {};
        tables.result_field_names[2] = "GvViz.dbf";
        tables.result_field_names[3] = "GrvViz";
        model.model_type_text = "Doubly constrained";
        model.decay_function_text = "Exponential";
        tables.model_origin_field = "O";
        tables.model_destination_field = "D";
    }
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Export, CalibratedMatrixAndPairs)
{
    EXPECT_EQ(model.matrix.at(3, 2), std::hypot(6.f, 4.f));
    tables.result_field_flags[2] = -1;
    tables.result_field_flags[3] = -1;
    ASSERT_TRUE(gravmod_run());

    distfile::MatrixFile m(workspace.file("GrvViz.013"), distfile::RecordFile::read_only, false);
    EXPECT_EQ(m.get(1), 4);
    EXPECT_EQ(m.get(2), 4);
    double total = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(m.get(distfile::cell_record(i + 1, j + 1, 4)), predicted_flow(i, j));
            total += m.get(distfile::cell_record(i + 1, j + 1, 4));
        }
    EXPECT_NEAR(total, 274, 0.5);
    std::string header = bytes(workspace.file("GrvViz.010"));
    // The paths of this run's folder are not part of what must stay the same.
    for (std::size_t at; (at = header.find(workspace.str())) != std::string::npos;)
        header.replace(at, workspace.str().size(), "<workspace>");
    // What the table records of its members follows the keys of the format
    // (its location files are not there, so it records no locations).
    std::vector<std::string> records;
    EXPECT_TRUE(test::matches_golden_file(test::header_without_records(header, &records),
                                          test::fixture_path("models/grvviz.010")));
    EXPECT_EQ(records, std::vector<std::string>{"member013"});

    dbase::Table pairs(workspace.file("GvViz.dbf"));
    EXPECT_EQ(pairs.record_count(), 16);
    EXPECT_EQ(pairs.field_index("LABEL2"), 2);
    EXPECT_EQ(std::get<std::string>(pairs.value(0, 0)).find_first_not_of(' ') != std::string::npos, true);
}

TEST_F(Export, RefusesToOverwriteTheDistanceTable)
{
    const std::string before = bytes(mapfiles.distance_table_path);
    tables.result_field_flags[3] = -1;
    tables.result_field_names[3] = " zones ";
    EXPECT_FALSE(gravmod_run());
    EXPECT_NE(ui.events(UiEvent::Kind::message).back().text.find("active distance table"), std::string::npos);
    EXPECT_EQ(bytes(mapfiles.distance_table_path), before);
    EXPECT_FALSE(fs::exists(workspace.file("zones.013")));
}

// The pairs table named as the model's own location table is refused in
// words that name it, before any question and before anything is written.
TEST_F(Export, APairsTableNamedAsTheLocationTableIsRefusedAndWritesNothing)
{
    {
        const HeldRewrite as_another_program(workspace.file("zones.dbf"));
        dbase::TableWriter w(workspace.file("zones.dbf"), {dbase::character_field("LABEL", 8)});
        for (const char* label : {"A", "B", "C", "D"})
            w.append({std::string(label)});
        w.commit();
    }
    const auto before = test::folder_files(workspace.str());
    for (const char* name : {"zones.dbf", "ZONES"}) {
        SCOPED_TRACE(name);
        tables.result_field_flags[2] = -1;
        tables.result_field_names[2] = name;
        ui.clear_transcript();
        EXPECT_FALSE(gravmod_run());
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().text.find("it would replace " + workspace.file("zones.dbf") +
                                            ", the project's open Origin File"),
                  std::string::npos)
            << messages.back().text;
        EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty());
        test::expect_files_as_they_were(workspace.str(), before, [](const std::string&) { return false; });
    }
}

TEST_F(Export, AbortedRunWritesNothing)
{
    model.progress = [](int) { model.abort_flag = true; };
    tables.result_field_flags[2] = -1;
    tables.result_field_flags[3] = -1;
    EXPECT_FALSE(gravmod_run());
    EXPECT_EQ(model.report.at(model.report.size() - 2), msg_user_aborted);
    EXPECT_FALSE(fs::exists(workspace.file("GrvViz.013")));
    EXPECT_FALSE(fs::exists(workspace.file("GvViz.dbf")));
}

TEST_F(Export, FieldsAndTablesOfARunAreCommittedTogether)
{
    {
        dbase::TableWriter w(workspace.file("zones.dbf"), {dbase::character_field("LABEL", 8)});
        for (const char* label : {"A", "B", "C", "D"})
            w.append({std::string(label)});
        w.commit();
    }
    mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("zones.dbf");
    tables.result_field_flags = {-1, -1, -1, -1};
    tables.result_field_names[0] = "OATT";
    tables.result_field_names[1] = "DATT";
    const auto run = [&](float beta) {
        model.beta = beta;
        shell.abort_flag = 0;
        for (int slot = 0; slot < 4; ++slot)
            tables.result_field_flags[static_cast<std::size_t>(slot)] = -1;
        return gravmod_run();
    };
    // The user's files, without work files, journals and markers.
    const auto files = [&] {
        auto found = test::folder_files(workspace.str());
        std::erase_if(found, [](const auto& e) { return e.first.starts_with(".~"); });
        return found;
    };
    ASSERT_TRUE(run(0.5f));
    const auto before = files();
    ASSERT_TRUE(run(0.25f));
    const auto after = files();
    for (const char* output : {"zones.dbf", "GvViz.dbf", "GrvViz.013", "GrvViz.010"})
        ASSERT_NE(after.at(output), before.at(output)) << output;

    // The journal, then the backup, the location table, the pairs, the
    // matrix and its header; the open of any of them finishes a commit
    // that a kill left.
    const std::vector<std::function<void()>> opens = {
        [&] { dbase::Table(workspace.file("zones.dbf")); },
        [&] { dbase::Table(workspace.file("GvViz.dbf")); },
        [&] { distfile::header_read(workspace.file("GrvViz.010")); },
        [&] { distfile::MatrixFile(workspace.file("GrvViz.013"), distfile::RecordFile::read_only, false); },
    };
    for (long nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE("kill before rename " + std::to_string(nth));
        test::restore_files(workspace, before);
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { run(0.25f); }));
        if (nth <= 2) {
            EXPECT_EQ(files(), before);
        }
        opens[static_cast<std::size_t>(nth) % opens.size()]();
        EXPECT_EQ(files(), nth == 1 ? before : after);
        // A marker whose journal never came is dropped at its file's open.
        for (const auto& open : opens)
            open();
        for (const auto& [name, b] : test::folder_files(workspace.str()))
            EXPECT_FALSE(name.starts_with(".~") && !name.ends_with(".tyd")) << "a journal is left: " << name;
    }
    test::restore_files(workspace, before);
    ASSERT_FALSE(test::killed_at(FaultPoint::commit_rename, 7, [&] { run(0.25f); }));
    EXPECT_EQ(files(), after);
}

// A journal lost after a kill (`rm .~*`, or a copy that skips hidden files)
// leaves each output whole, old or new, as the kill left it. The fields and
// the table of pairs carry no prints of the run, so they are read beside the
// flow table of the run before; only a matrix and header of two runs are
// refused, by the print the header keeps of its matrix. The same run again
// mends the set.
TEST_F(Export, AJournalLostAfterAKillLeavesEachOutputOldOrNewUntilTheRunIsRepeated)
{
    {
        dbase::TableWriter w(
            workspace.file("zones.dbf"),
            {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 6, 1), dbase::numeric_field("Y", 6, 1)});
        const double p[4][2] = {{0, 0}, {3, 0}, {0, 4}, {6, 8}};
        for (int k = 0; k < 4; ++k)
            w.append({std::string(1, static_cast<char>('A' + k)), p[k][0], p[k][1]});
        w.commit();
    }
    mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("zones.dbf");
    tables.result_field_names[0] = "OATT";
    tables.result_field_names[1] = "DATT";
    const auto run = [&](float beta) {
        model.beta = beta;
        shell.abort_flag = 0;
        tables.result_field_flags = {-1, -1, -1, -1};
        return gravmod_run();
    };
    ASSERT_TRUE(run(0.5f));
    const auto before = test::folder_files(workspace.str());
    ASSERT_TRUE(run(0.25f));
    const auto after = test::folder_files(workspace.str());
    const std::vector<std::string> outputs = {"zones.BAK", "zones.dbf", "GvViz.dbf", "GrvViz.013", "GrvViz.010"};

    // The journal, then the outputs in the order above.
    for (long nth = 3; nth <= 6; ++nth) {
        SCOPED_TRACE("kill before rename " + std::to_string(nth));
        test::restore_files(workspace, before);
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { run(0.25f); }));
        for (const auto& [name, bytes] : test::folder_files(workspace.str()))
            if (name.starts_with(".~"))
                fs::remove(workspace.file(name));
        const auto left = test::folder_files(workspace.str());
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_EQ(left.at(outputs[k]), (static_cast<long>(k) < nth - 2 ? after : before).at(outputs[k]))
                << outputs[k];

        EXPECT_EQ(dbase::Table(workspace.file("zones.dbf")).field_index("OATT"), 3);
        EXPECT_EQ(flow_table_fits(workspace.file("GrvViz.013")), nth != 6);
        if (nth == 6) {
            const std::string refusal = ui.events(UiEvent::Kind::message).back().text;
            EXPECT_NE(refusal.find("GRVVIZ.013 is damaged or another table's"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("rebuild the table"), std::string::npos) << refusal;
        }
        EXPECT_EQ(test::folder_files(workspace.str()), left) << "the reads change nothing";

        // The backup keeps the table as the kill left it.
        ASSERT_TRUE(run(0.25f));
        auto mended = after;
        mended.at("zones.BAK") = left.at("zones.dbf");
        EXPECT_EQ(test::folder_files(workspace.str()), mended);
    }
}

// The flow table's rows go out from every core at once: the table and its
// header (extremes and total) are the same bytes on 1, 3 and 8 cores, and
// the header says the table's own least, greatest and summed cell.
TEST_F(Export, TheFlowTableIsTheSameBytesOnOneThreeAndEightCores)
{
    // Rows enough for several parts of the writing pass.
    const int n = 300;
    {
        const HeldRewrite m_as_another_program(workspace.file("zones.011"));
        distfile::MatrixFile m(workspace.file("zones.011"), distfile::RecordFile::create, false);
        m.put(1, n);
        m.put(2, n);
        std::vector<float> row(n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                row[static_cast<std::size_t>(j)] =
                    i == j ? 1.f : static_cast<float>(std::hypot(i % 17 - j % 17, i / 17 - j / 17));
            m.put(distfile::cell_record(i + 1, 1, n), row.data(), n);
        }
    }
    mapfiles.origin_count = mapfiles.destination_count = n;
    distance.disttable_diameter = 25;
    load_model_matrix();
    model.origin_balancing.assign(n, {});
    model.destination_balancing.assign(n, {});
    for (int k = 0; k < n; ++k) {
        model.origin_balancing[static_cast<std::size_t>(k)].value = static_cast<float>(100 + k * 37 % 900);
        model.destination_balancing[static_cast<std::size_t>(k)].value = static_cast<float>(100 + k * 37 % 900);
    }
    model.target_mtl = 6;
    model.beta = 0.2f;
    tables.result_field_flags[3] = -1;
    std::string first_table, first_header;
    for (const char* cores : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string(cores) + " cores");
        const test::EnvironmentValue count("QUORVAN_CORES", cores);
        model.beta = 0.2f;
        shell.abort_flag = 0;
        ASSERT_TRUE(gravmod_run());
        const std::string table = bytes(workspace.file("GrvViz.013"));
        const std::string header = bytes(workspace.file("GrvViz.010"));
        ASSERT_EQ(table.size(), (static_cast<std::size_t>(n) * n + 2) * sizeof(double));
        if (first_table.empty()) {
            first_table = table;
            first_header = header;
            continue;
        }
        EXPECT_TRUE(table == first_table);
        EXPECT_EQ(header, first_header);
    }
    std::vector<double> cells(static_cast<std::size_t>(n) * n);
    std::memcpy(cells.data(), first_table.data() + 2 * sizeof(double), cells.size() * sizeof(double));
    double total = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        double row = 0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j)
            row += cells[i * n + j];
        total += row;
    }
    const auto [low, high] = std::minmax_element(cells.begin(), cells.end());
    std::map<std::string, std::string> values;
    for (const auto& pair : distfile::header_read(workspace.file("GrvViz.010")))
        values[pair.key] = pair.value;
    EXPECT_EQ(trim_blanks(values.at("zmin")), trim_blanks(print_form(static_cast<float>(*low))));
    EXPECT_EQ(trim_blanks(values.at("zmax")), trim_blanks(print_form(static_cast<float>(*high))));
    EXPECT_EQ(trim_blanks(values.at("zobstot")), trim_blanks(print_form(static_cast<float>(total))));
    EXPECT_NE(*low, *high);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

class LowryRun : public test::ProgramTest {};

TEST_F(LowryRun, StoresPopulationAndServiceEmployment)
{
    {
        dbase::TableWriter w(workspace.file("zone.dbf"),
                             {dbase::character_field("LABEL", 8), dbase::numeric_field("RES", 8, 0),
                              dbase::numeric_field("BASIC", 8, 0), dbase::numeric_field("SERV", 8, 0)});
        w.append({std::string("A"), 5.0, 1000.0, 7.0});
        w.commit();
        const HeldRewrite m_as_another_program(workspace.file("one.011"));
        distfile::MatrixFile m(workspace.file("one.011"), distfile::RecordFile::create, false);
        m.put(1, 1);
        m.put(2, 1);
        m.put(3, 2);
    }
    mapfiles.distance_table_path = workspace.file("one.011");
    mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("zone.dbf");
    mapfiles.origin_count = mapfiles.destination_count = 1;
    model = ModelState{};
    model.decay_function = 'N';
    model.model_third_field = "SERV";
    model.model_type_text = "Garin-Lowry";
    model.decay_function_text = "Neutral";
    tables.model_origin_field = "RES";
    tables.model_destination_field = "BASIC";
    lowry = LowryParameters{};
    lowry.lowry_population_ratio = 2.9f;
    lowry.lowry_service_ratio = 0.25f;
    lowry.lowry_base_criterion = lowry.lowry_service_criterion = 10;
    lowry.lowry_stop_value = 1;
    tables.result_field_flags = {};
    tables.result_field_flags[0] = tables.result_field_flags[1] = -1;
    tables.result_field_names[0] = "Populati";
    tables.result_field_names[1] = "ServEmpl";
    ui.queue_form("QuorOCLM", [](ModalForm& f) {
        auto& window = static_cast<QuorOCLMForm&>(f);
        window.Form_Activate();
        EXPECT_EQ(window.cancel_caption, "&Save");
        window.OK_Click();
    });
    model_command("Integrated &Gravity Model (Garin-Lowry)").executor();
    ASSERT_EQ(shell.abort_flag, 0);
    dbase::Table zone(workspace.file("zone.dbf"));
    EXPECT_NEAR(std::get<double>(zone.value(0, zone.field_index("POPULATI"))), 10536.53, 0.005);
    EXPECT_NEAR(std::get<double>(zone.value(0, zone.field_index("SERVEMPL"))), 2634.13, 0.005);
}

// A big table is read in parts on all cores; of two damaged cells the one
// a reading in record order meets first is named, however the parts end.
TEST_F(Export, AMatrixReadInPartsNamesItsFirstDamagedCell)
{
    const std::int64_t n = 1024;
    const std::string path = workspace.file("big.011");
    {
        const HeldRewrite m_as_another_program(path);
        distfile::MatrixFile m(path, distfile::RecordFile::create, false);
        std::vector<float> row(static_cast<std::size_t>(n), 7.f);
        m.put(1, static_cast<float>(n));
        m.put(2, static_cast<float>(n));
        for (std::int64_t i = 1; i <= n; ++i)
            m.put(distfile::cell_record(i, 1, n), row.data(), n);
    }
    // The late one opens the last of four parts, the early one ends the first.
    const std::int64_t early = distfile::cell_record(250, n, n), late = distfile::cell_record(769, 1, n);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::int64_t record : {early, late}) {
            const double bad = 1e31;
            f.seekp((record - 1) * 8);
            f.write(reinterpret_cast<const char*>(&bad), 8);
        }
    }
    const distfile::MatrixFile m(path, distfile::RecordFile::read_only, false);
    for (int run = 0; run < 3; ++run) {
        try {
            matrix_load(m, n, n);
            ADD_FAILURE() << "two cells are damaged";
        } catch (const RunError& e) {
            EXPECT_NE(e.description().find("record " + std::to_string(early) + " holds 1e+31"), std::string::npos)
                << e.description();
        }
    }
}

// Bands are filled on all cores but one and taken in order on the other:
// every take sees its whole band, made by the fills of that band alone.
TEST(PipelinedBands, EachBandIsTakenWholeAndInOrder)
{
    // Rows this long make bands of four rows, each row a part of its own.
    const long cols = cells_per_part;
    for (const long rows : {1L, 7L, 1000L, 1001L}) {
        SCOPED_TRACE(rows);
        const long band = band_rows(cols);
        std::vector<long> slots[2] = {std::vector<long>(band, -1), std::vector<long>(band, -1)};
        std::vector<long> taken;
        long next = 0;
        pipelined_bands(
            rows, cols,
            [&](int slot, long, long first, long last) {
                for (long i = first; i < last; ++i)
                    slots[slot][static_cast<std::size_t>(i % band)] = i;
            },
            [&](int slot, long top, long bottom) {
                for (long i = top; i < bottom; ++i)
                    taken.push_back(slots[slot][static_cast<std::size_t>(i - top)]);
            },
            [&](long top, long bottom) {
                EXPECT_EQ(top, next);
                next = bottom;
            });
        std::vector<long> all(static_cast<std::size_t>(rows));
        for (long i = 0; i < rows; ++i)
            all[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(taken, all);
        EXPECT_EQ(next, rows);
    }
}

} // namespace
} // namespace qv
