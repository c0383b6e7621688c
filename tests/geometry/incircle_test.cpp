// The largest inscribed circle: the accuracy dialog, the circles of the L
// and S map, repeatable runs with "/FIX", a polygon no trial point hits,
// the section written and read, and the refusal of an output the project
// uses.
#include "geometry/incircle.h"

#include "fixture.h"
#include "geometry/pointtools.h"
#include "geometry/state.h"
#include "mapfiles/datatable.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/numtext.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The four options stand for trial counts that grow tenfold, 30 to 30000, and geom_option carries
// the choice out of the dialog. The form's methods are called directly here, with no project open
// and no window shown.
TEST(QrvCircIN, OpensOnIntermediateAndEachOptionSetsItsTrials)
{
    QrvCircINForm form;
    form.Form_Load();
    EXPECT_EQ(form.OBspeed, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(geometry.geom_option, 300);
    // The ampersand is doubled because a label takes a single one as a shortcut mark. The expected
    // text is 54 characters long, so substr cuts off exactly that much.
    EXPECT_EQ(form.Label1.substr(0, 54), "Processing speed 10 times slower than Q&&D alternative");
    EXPECT_NE(form.Label1.find("Worst case accurasy: 93.0%"), std::string::npos);
    // The largest count, 30000, still fits a signed 16-bit value, whose limit is 32767.
    const std::int16_t trials[] = {30, 300, 3000, 30000};
    for (int i = 0; i < 4; ++i) {
        form.OBspeed_Click(i);
        EXPECT_EQ(geometry.geom_option, trials[i]);
        EXPECT_EQ(incircle_method_name(trials[i]).empty(), false);
    }
    shell.abort_flag = 0;
    form.CbCancel_Click();
    EXPECT_EQ(shell.abort_flag, -1);
    // The flag is still -1 from the Cancel click, so a 0 afterwards shows that OK itself clears
    // it.
    form.CbOK_Click();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(form.is_open());
}

// Starts each test on the opened L and S project with a fixed seed, so the trial points, and with
// them the bounds checked below, do not vary between runs.
class InscribedCircle : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::l_and_s_project(workspace);
        // A fatal failure here keeps the test body from running on a project that did not open.
        ASSERT_EQ(shell.abort_flag, 0);
        shell.command_line = "/FIX 7";
    }
    std::string table() const { return workspace.file("CIRC0001.DBF"); }
    // The menu command with `option` chosen and the output `name`.
    void run_from_menu(int option, const std::string& name)
    {
        // The answers are queued before the command starts, because CreaPIP_Go asks for them while
        // it runs. The option is captured by value, so the queued handler does not depend on this
        // call's arguments.
        ui.queue_form("qrvCircIN", [option](ModalForm& f) {
            auto& form = static_cast<QrvCircINForm&>(f);
            form.OBspeed_Click(option);
            form.CbOK_Click();
        });
        ui.queue_file(workspace.file(name));
        CreaPIP_Go(0);
    }
    std::vector<float> radii()
    {
        // The radii come in the table's row order, the same order in which test::column gives the
        // labels, so an index means the same polygon in both.
        std::vector<float> r;
        dbase::Recordset t = data_table_open(table());
        for (t.move_first(); !t.eof(); t.move_next())
            r.push_back(value_single(t, "RADIUS"));
        return r;
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        // The placeholder text keeps back() from being called on an empty list and makes a missing
        // message readable in a failure.
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

// The expected radius of L solves r = sqrt(2) * (50 - r), a circle that touches two outer sides
// and the corner at (50,50): r = 29.28932. The square S has sides of 50, so its radius is 25.
TEST_F(InscribedCircle, CirclesOfTheLAndTheSquareComeCloseToTheTrueOnes)
{
    run_from_menu(1, "CIRC0001.DBF");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(last_message(), std::string("Succesfully created file CIRC0001.DBF") + crlf +
                                  "containing centers and radius largest inscribed circle");
    EXPECT_EQ(test::column(table(), "LABEL"), (std::vector<std::string>{"L", "S"}));
    const std::vector<float> r = radii();
    ASSERT_EQ(r.size(), 2u);
    // The lower bound is the worst case of 93.0% that the dialog states for this option. The
    // factor 1.0001 above leaves room for single precision rounding.
    EXPECT_GE(r[0], 0.93 * 29.28932);
    EXPECT_LE(r[0], 29.28932 * 1.0001);
    EXPECT_GE(r[1], 0.93 * 25);
    EXPECT_LE(r[1], 25 * 1.0001);
    const float cx = text2single(test::column(table(), "XCOORD")[1]);
    const float cy = text2single(test::column(table(), "YCOORD")[1]);
    // S is centred on (75,75), so a circle of radius r inside it can have its centre at most 25 -
    // r away on each axis. With r = 24 that is 1; the extra 0.01 is for rounding.
    EXPECT_NEAR(cx, 75, 25 - r[1] + 0.01) << "the circle lies inside S";
    EXPECT_NEAR(cy, 75, 25 - r[1] + 0.01);
}

TEST_F(InscribedCircle, AFixedSeedRepeatsTheTableAndCancelWritesNothing)
{
    run_from_menu(0, "CIRC0001.DBF");
    const std::string first = test::read_file(table());
    run_from_menu(0, "CIRC0001.DBF");
    EXPECT_EQ(test::read_file(table()), first);
    shell.command_line = "/FIX 8";
    run_from_menu(0, "CIRC0001.DBF");
    // This inequality also proves that a rerun replaces the file; otherwise the equality above
    // could come from a table left untouched.
    EXPECT_NE(test::read_file(table()), first) << "another seed draws other trial points";

    // The old table goes first, so that the last check speaks of the cancelled run. No file answer
    // is queued, as Cancel ends the command before an output is asked for.
    std::filesystem::remove(table());
    ui.queue_form("qrvCircIN", [](ModalForm& f) { static_cast<QrvCircINForm&>(f).CbCancel_Click(); });
    CreaPIP_Go(0);
    EXPECT_EQ(shell.abort_flag, 0) << "a cancelled dialog ends the command quietly";
    EXPECT_FALSE(std::filesystem::exists(table()));
}

// The triangle has an area of 5 in a bounding box of about 1,000,000. Such a polygon must be
// reported and given a row, without stopping the command or spoiling the other rows.
TEST_F(InscribedCircle, APolygonNoTrialPointHitsEndsWithRadiusMinusOne)
{
    // A sliver whose outline is a line on the grid: no trial point is inside.
    test::polygon_map(workspace, "\"Sliver\",\"s\",4\r\n0,0\r\n1000,1000\r\n1000,1000.01\r\n0,0\r\n" + test::l_and_s);
    // SetUp opened the map without the sliver, so the map has to be opened again before the
    // command runs.
    test::open_file(open_title::map, workspace.file("regions.006"));
    ASSERT_EQ(shell.abort_flag, 0);
    run_from_menu(0, "CIRC0001.DBF");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_NE(last_message().find("No inside point was found in polygon(s) Sliver"), std::string::npos)
        << last_message();
    // Sliver stands first in the map text but last in the table, so back() below reads its row and
    // front() reads the row of L.
    ASSERT_EQ(test::column(table(), "LABEL"), (std::vector<std::string>{"L", "S", "Sliver"}));
    EXPECT_EQ(radii().back(), -1);
    EXPECT_EQ(test::column(table(), "XCOORD").back(), "0");
    EXPECT_GT(radii().front(), 0) << "the other polygons are searched as ever";
}

TEST_F(InscribedCircle, SectionIsWrittenAroundTheRunAndReadBack)
{
    log_open();
    run_from_menu(1, "CIRC0001.DBF");
    const std::string log = log_close();
    EXPECT_NE(log.find("# BEGIN CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION\r\n     # ACCURASY METHOD:\r\n"
                       "        Intermediate\r\n     # OUTPUT FOLDER:\r\n        " +
                       workspace.str() + "/\r\n     # OUTPUT FILE:\r\n        CIRC0001.DBF\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("# END CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION"), std::string::npos) << log;

    std::filesystem::remove(table());
    // Cuts off what the log holds before the section, so the replay starts at its BEGIN line.
    std::string body = log.substr(log.find("# BEGIN CENTRE"));
    // The 12 is the length of "Intermediate". Another method is put in its place so that the
    // replay must read the section's value instead of repeating the first run's option.
    body.replace(body.find("Intermediate"), 12, "super slow");
    // Zero is none of the four trial counts, so the 30000 checked below can only come from the
    // replay.
    geometry.geom_option = 0;
    replay_from_menu(body);
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    EXPECT_EQ(geometry.geom_option, 30000);
    EXPECT_EQ(shell.current_command, caption2command(std::string_view(creapip_caption(0))));
    EXPECT_EQ(radii().size(), 2u);
}

TEST_F(InscribedCircle, AnOutputTheProjectUsesIsRefused)
{
    const std::string origins = test::read_file(workspace.file("ORIGS001.DBF"));
    // A short output name is filled up with zeros and a 1 to eight characters, so origs.dbf turns
    // into ORIGS001.DBF and meets the open Origin File only after that step.
    for (const char* name : {"ORIGS001.DBF", "origs.dbf"}) {
        ui.clear_transcript();
        replay_from_menu("# BEGIN CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION\r\n"
                         "     # ACCURASY METHOD:\r\n        Q&D\r\n     # OUTPUT FOLDER:\r\n        " +
                         workspace.str() + "/\r\n     # OUTPUT FILE:\r\n        " + name +
                         "\r\n# END CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION\r\n");
        // Named as it is, refused at its key; named as the table it becomes,
        // when the table's name is made.
        const std::string refusal = name == std::string("ORIGS001.DBF")
                                        ? "# OUTPUT FILE: ORIGS001.DBF in CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE "
                                          "SECTION: it would replace " +
                                              workspace.file("ORIGS001.DBF") + ", the project's open Origin File"
                                        : "Can't overwrite file:";
        EXPECT_NE(report_text().find(refusal), std::string::npos) << name << report_text();
        // The byte comparison shows that the refusal comes before anything is written to the
        // project's table.
        EXPECT_EQ(test::read_file(workspace.file("ORIGS001.DBF")), origins) << name;
        EXPECT_FALSE(batch_succeeded()) << name;
    }
}

} // namespace
} // namespace qv
