// Longitudes and latitudes projected onto the plane: the projection and its
// distortion estimate, checked against an independent transformer where one
// is installed; the conversion from the menu with its dialog, questions and
// refusals; and its log replayed by the real program to the same file.
#include "convert/convert.h"
#include "convert/projection.h"
#include "convert/quordegr.h"
#include "convert/state.h"
#include "convert_support.h"
#include "mapfiles/state.h"
#include "platform/ui_driver.h"
#include "project/state.h"
#include "shell/state.h"
#include "workspace/state.h"

#include <cmath>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Used for the poles and half turns below, where no conversion from degrees should come in
// between.
constexpr double pi = std::numbers::pi;
// The radius of the sphere in meters, which makes its circumference very nearly 40,000 km. A
// degree along a meridian is then about 111,111 m, handy for judging the expected coordinates
// below.
constexpr double metres = 6366197.7;

// Divides by the program's own constant rather than by 180/pi, so the tests feed the projection
// the same rounded angles as the program does.
double rad(double degrees)
{
    return degrees / degrees_per_radian;
}

TEST(Projection, ThePointsAndAnglesThatFixIt)
{
    // Both start away from 0, so the zeros expected next must have been written by the call.
    float x = 1, y = 1;
    // The arguments are latitude then longitude, first of the point, then of the centre, followed
    // by the radius of the sphere. The centre itself must land exactly on the origin.
    ASSERT_TRUE(reproject(rad(52), rad(5), rad(52), rad(5), metres, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Due north on the central meridian, so x has to be exactly 0 and y positive.
    ASSERT_TRUE(reproject(rad(60), rad(5), rad(52), rad(5), metres, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_GT(y, 0);
    // Opposite the centre there is no image, and the outputs stay as they were.
    x = y = 7;
    // The opposite point of (52, 5) has the latitude negated and the longitude half a turn away:
    // -52 and 5 - 180 = -175.
    EXPECT_FALSE(reproject(rad(-52), rad(-175), rad(52), rad(5), metres, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_FALSE(reproject(-pi / 2, 0, pi / 2, 0, 1, x, y));

    // Exact equality also rules out a NaN, which an inverse cosine gives when rounding pushes its
    // argument past 1.
    EXPECT_EQ(great_circle_angle(0.3, 0.2, 0.3, 0.2), 0);
    EXPECT_NEAR(great_circle_angle(0, 0, pi / 2, 0), pi / 2, 1e-6);
    EXPECT_NEAR(great_circle_angle(0, 0, pi, 0), pi, 1e-6);
    EXPECT_NEAR(great_circle_angle(0, pi / 2, 0, -pi / 2), pi, 1e-6);

    // Starts negative, so a positive result proves that the call has set it.
    double error = -1;
    ASSERT_TRUE(compute_err(rad(51), rad(5), rad(53), rad(5), rad(52), rad(5), error));
    EXPECT_GT(error, 0);
    // Two equal points are no distance apart. The error must come out as 0, not as the quotient of
    // two zeros.
    ASSERT_TRUE(compute_err(rad(51), rad(4), rad(51), rad(4), rad(52), rad(5), error));
    EXPECT_EQ(error, 0);
    // One of the two points lies opposite the centre and has no image, so there is no distance to
    // compare and the call reports failure.
    EXPECT_FALSE(compute_err(rad(-52), rad(-175), rad(51), rad(4), rad(52), rad(5), error));
}

TEST(Projection, EachUnitHasItsRadius)
{
    // Code 2 has no entry because it stands for coordinates in degrees, which have no radius.
    // Callers must expect a null pointer for it.
    EXPECT_EQ(map_unit_of(2), nullptr);
    EXPECT_EQ(map_unit_of(3)->radius, 20886475);
    EXPECT_EQ(map_unit_of(1)->radius, 316461.11);
    EXPECT_STREQ(map_unit_of(7)->name, "meters");
    // Every radius is the same sphere, by the length of its unit in meters
    // (the stored chains and rods differ from the international ones by
    // about two millionths).
    const double metre_lengths[] = {0.01,     20.1168, 0.3048, 0.0254, 1000,          0.201168, 1,
                                    1609.344, 0.001,   1852,   5.0292, 1200.0 / 3937, 0.9144};
    // The lengths stand in the order of the table, so a unit added there needs its length at the
    // same place here. For feet the sum is 20886475 * 0.3048 / 6366197.7, which is 1 to within a
    // few hundred-millionths.
    for (std::size_t i = 0; i < map_unit_table.size(); ++i)
        EXPECT_NEAR(map_unit_table[i].radius * metre_lengths[i] / metres, 1, 3e-6) << map_unit_table[i].name;
    // The list of the dialog leaves code 2 out, so from position 2 on the code is ahead of the
    // position: position 1 is code 1, position 2 is code 3.
    EXPECT_EQ(unit_of_list_position(unit_list_position(12)), 12);
    EXPECT_EQ(unit_of_list_position(1), 1);
    EXPECT_EQ(unit_of_list_position(2), 3);
}

// The independent transformer, on a sphere of the same radius, with the
// degrees scaled as the stored constant scales them.
TEST(Projection, AgreesWithAnIndependentTransformer)
{
    if (!test::have_program("gdaltransform"))
        GTEST_SKIP() << "gdaltransform is not installed";
    // The program divides degrees by 57.2958, the transformer by the exact value. Scaling its
    // input gives both the same radians; the difference of about 3.6e-7 would otherwise exceed the
    // tolerance below.
    const double scale = 57.29577951 / 57.2958;
    const double lon0 = 5, lat0 = 52;
    std::vector<std::pair<double, double>> points;
    // The steps give 14 longitudes by 13 latitudes, 182 points. None of them falls on the centre,
    // where both coordinates are 0 and the relative tolerance would shrink to nothing.
    for (double lon = -40; lon <= 60; lon += 7.3)
        for (double lat = 10; lat <= 85; lat += 6.1)
            points.emplace_back(lon, lat);
    std::ostringstream input;
    // Seventeen digits carry a double through text without loss.
    input.precision(17);
    for (const auto& [lon, lat] : points)
        input << lon * scale << ' ' << lat * scale << '\n';
    // The process number keeps test programs running at the same time from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("laea_" + std::to_string(::getpid()) + ".txt");
    test::write_file(file.string(), input.str());
    std::ostringstream command;
    command.precision(17);
    // With -output_xy the transformer leaves out the height, so its answer is two numbers per
    // point, in the order of the input. The loop below relies on both.
    command << "gdaltransform -output_xy -s_srs '+proj=longlat +R=" << metres
            << " +no_defs' -t_srs '+proj=laea +lat_0=" << lat0 * scale << " +lon_0=" << lon0 * scale << " +R=" << metres
            << " +x_0=0 +y_0=0 +no_defs' < " << file.string() << " 2>/dev/null";
    std::istringstream out(test::run_command(command.str()));
    fs::remove(file);
    for (const auto& [lon, lat] : points) {
        double gx = 0, gy = 0;
        // A missing or unreadable answer ends the test here; going on would compare the remaining
        // points with the wrong numbers.
        ASSERT_TRUE(out >> gx >> gy) << lon << " " << lat;
        float x = 0, y = 0;
        ASSERT_TRUE(reproject(rad(lat), rad(lon), rad(lat0), rad(lon0), metres, x, y));
        // The outputs are floats, good to about 6e-8 of their size, so the tolerance is relative.
        // It is taken from the larger coordinate, since a small one beside a large one carries an
        // error of the larger one's scale.
        const double tolerance = 2e-7 * std::max(std::fabs(gx), std::fabs(gy));
        EXPECT_NEAR(x, gx, tolerance) << lon << " " << lat;
        EXPECT_NEAR(y, gy, tolerance) << lon << " " << lat;
    }
}

// Queues the answers to the dialogs before the menu command runs, because the command asks for
// them while it is running. The driver is made public so that the plain functions in the table of
// refusals can reach it through a reference to the fixture.
class LatLon : public test::ConversionTest {
public:
    using ProgramTest::ui;

    // The corners and the centre of a degree square about (5, 52).
    static std::string square()
    {
        // The number ending a header is the count of points, negative for an open line, and 1 for
        // a point. The extent runs from 4,51 to 6,53, so its middle is 5,52, which the dialog
        // offers as the centre.
        return "\"corners\",-2\r\n4,51\r\n6,53\r\n\"centre\",\"of the square\",1\r\n5,52\r\n";
    }
    // The dialog as it opens, in meters.
    void queue_metres()
    {
        // The function runs when the command opens the form. It sets a position in the list, not a
        // unit code, and leaves the centre boxes as the dialog filled them.
        ui.queue_form("Quordegr", [](ModalForm& form) {
            auto& f = static_cast<QuordegrForm&>(form);
            f.ListIndex = unit_list_position(7);
            f.OK_Click();
        });
    }
    void run_from_menu(const std::string& output)
    {
        // File answers are used up in the order they are queued: the input first, then the output.
        // The form and the replies must already be queued when this is called.
        ui.queue_file(workspace.file("deg.bna"));
        ui.queue_file(output);
        ConvDeg2Crd_Go();
    }
    std::string question(std::size_t from_last) const
    {
        // Counts back from the last question, 0 being the last itself. Asking beyond the first
        // gives an empty string, which also keeps the unsigned index from wrapping round.
        const auto asked = ui.events(UiEvent::Kind::question);
        return asked.size() > from_last ? asked[asked.size() - 1 - from_last].text : std::string();
    }
};

TEST_F(LatLon, TheSquareProjectsAndTheLogReplays)
{
    test::write_file(workspace.file("deg.bna"), square());
    // The log has to be open before the command runs, or there is nothing to replay further down.
    test::open_conversion_log(workspace);
    queue_metres();
    ui.queue_reply(reply::ok);
    run_from_menu(workspace.file("deg_PRJ.BNA"));
    const std::string log = test::close_conversion_log();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(ui.dialogs().back().file_name, "deg_PRJ.BNA");
    // The centre lies inside: no warning, only the estimate.
    ASSERT_EQ(ui.events(UiEvent::Kind::question).size(), 1u);
    const std::string estimate = question(0);
    EXPECT_NE(estimate.find("Relative distance distortion can be up to 0.01%\n"), std::string::npos) << estimate;
    EXPECT_NE(estimate.find("Absolute distance distortion can be up to 4.563"), std::string::npos) << estimate;
    EXPECT_NE(estimate.find(" meters"), std::string::npos) << estimate;
    const std::string made = test::read_file(workspace.file("deg_PRJ.BNA"));
    // The western corner lies farther from the central meridian than the eastern one, although
    // both are one degree away: a degree of longitude is longer at 51 than at 53 degrees north.
    EXPECT_EQ(made, "\"corners\",-2\r\n-69924.63,-110630.4\r\n66868.44,111571.1\r\n"
                    "\"centre\",\"of the square\",1\r\n0,0\r\n");
    EXPECT_NE(last_message().find("to meters (Lamberts Equivalent Azimuthal)."), std::string::npos);
    // The replay opens no dialog, so the unit and the centre must be in the log for it to find
    // them.
    EXPECT_NE(log.find("# CONVERSION UNIT:\r\n        meters\r\n     # LONGITUDE CENTRE:\r\n        5\r\n"
                       "     # LATITUDE CENTRE:\r\n        52\r\n"),
              std::string::npos)
        << log;

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Without this a replay that wrote nothing would still pass, on the file left by the run
        // before.
        fs::remove(workspace.file("deg_PRJ.BNA"));
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("convert.flg"), "/MUTE"}, workspace, "run"));
        const std::string report = test::read_file(workspace.file("convert_run.txt"));
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << report;
        // Byte for byte the file made from the menu. The second round shows that one replay does
        // not disturb the next.
        EXPECT_EQ(test::read_file(workspace.file("deg_PRJ.BNA")), made);
    }
}

TEST_F(LatLon, FeetAndTheUnitOfTheProject)
{
    test::write_file(workspace.file("deg.bna"), square());
    // The name is padded with blanks as in a project record, and the dialog must still find it in
    // its list.
    qv::workspace.project_record.map_unit = "Feet                ";
    ui.queue_form("Quordegr", [](ModalForm& form) {
        auto& f = static_cast<QuordegrForm&>(form);
        EXPECT_EQ(f.cbxMapunits.size(), 13u);
        EXPECT_EQ(f.cbxMapunits[static_cast<std::size_t>(f.ListIndex)], "Feet");
        EXPECT_EQ(f.TXTxmid, "5");
        EXPECT_EQ(f.TXTymid, "52");
        EXPECT_EQ(f.infile, "DEG.BNA");
        f.OK_Click();
    });
    ui.queue_reply(reply::ok);
    run_from_menu(workspace.file("feet.bna"));
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The unit code of feet, although feet stand at position 2 in the list.
    EXPECT_EQ(convert.conversion_unit, 3);
    std::istringstream made(test::read_file(workspace.file("feet.bna")));
    std::string header, corner;
    // Reading stops at white space. The header holds no blank and is one word, so the second word
    // is the pair of the first corner.
    made >> header >> corner;
    // The same corner as in meters, scaled by the ratio of the radii.
    const float x = std::stof(corner.substr(0, corner.find(',')));
    // About -229411.5 feet. The tolerance covers the rounding of the printed coordinates, which
    // keep seven digits.
    EXPECT_NEAR(x, -69924.63 * 20886475 / metres, 0.1);
}

TEST_F(LatLon, TheDialogKeepsACentreOutOfRange)
{
    // Extents are given as xmin, ymin, xmax, ymax. The file's middle latitude is 50; that of the
    // view is 110, which is no latitude.
    mapfiles.work_extent = {-10, 40, 10, 60};
    qv::workspace.view_extent = {-170, 100, 170, 120};
    QuordegrForm form;
    form.Form_Load();
    EXPECT_EQ(form.TXTymid, "50");
    EXPECT_TRUE(form.project_view_enabled); // y up to 180 is allowed here
    form.OBview_Click(1);
    EXPECT_EQ(form.TXTymid, "110");
    // The centre is judged at OK and not when the view is chosen. A refusal leaves the form open
    // for correction.
    form.OK_Click();
    EXPECT_TRUE(form.is_open());
    EXPECT_NE(last_message().find("Centre coordinates must be in decimal degrees"), std::string::npos);
    form.Cancel_Click();
    EXPECT_EQ(shell.abort_flag, -1);
    // An empty extent has no middle to offer, so the choice of the view is switched off.
    qv::workspace.view_extent = {0, 0, 0, 0};
    QuordegrForm none;
    none.Form_Load();
    EXPECT_FALSE(none.project_view_enabled);
}

// Every refusal leaves the file that stood at the output as it was.
TEST_F(LatLon, RefusalsLeaveTheOutputAlone)
{
    const std::string kept = "\"kept\",1\r\n1,1\r\n";
    // The folder must exist for the path through it to lead back to the input file.
    fs::create_directories(workspace.path() / "sub");
    const struct {
        const char* name;
        std::string input;
        std::string output;
        std::function<void(LatLon&)> answers;
        const char* refusal; // in the last message; "" for none
    } cases[] = {
        {"degrees out of range", "\"far\",1\r\n200,10\r\n", "out.bna", [](LatLon&) {},
         "Coordinates are out of range (-180, -90)-(180, 90)"},
        // Refused by the save dialog, which asks again: cancelled.
        {"the input by another name", square(), "sub/../deg.bna", [](LatLon&) {},
         "which the command reads\r\n\r\nPlease select different file name"},
        {"no to the warning", square(), "out.bna",
         [](LatLon& t) {
             // Longitude 20 lies outside the square, which runs from 4 to 6, so the command warns
             // first. The answer no ends it there.
             t.ui.queue_form("Quordegr", [](ModalForm& form) {
                 auto& f = static_cast<QuordegrForm&>(form);
                 f.TXTxmid = "20";
                 f.OK_Click();
             });
             t.ui.queue_reply(reply::no);
         },
         ""},
        {"cancel to the estimate", square(), "out.bna",
         [](LatLon& t) {
             t.queue_metres();
             t.ui.queue_reply(reply::cancel);
         },
         ""},
        {"a corner opposite the centre", "\"span\",-2\r\n-175,-52\r\n5,52\r\n", "out.bna",
         [](LatLon& t) {
             // The middle of this extent would be -90,0, so the centre is typed in. No reply is
             // queued: a corner of the extent has no image, and the command stops before the
             // estimate.
             t.ui.queue_form("Quordegr", [](ModalForm& form) {
                 auto& f = static_cast<QuordegrForm&>(form);
                 f.TXTxmid = "5";
                 f.TXTymid = "52";
                 f.OK_Click();
             });
         },
         "The point -175,-52 lies opposite the central point"},
        {"a point opposite the centre", "\"span\",-4\r\n-180,-60\r\n-175,-52\r\n5,52\r\n10,60\r\n", "out.bna",
         [](LatLon& t) {
             t.ui.queue_form("Quordegr", [](ModalForm& form) {
                 auto& f = static_cast<QuordegrForm&>(form);
                 f.TXTxmid = "5";
                 f.TXTymid = "52";
                 f.OK_Click();
             });
             // Here the opposite point is not a corner of the extent, which runs from -180,-60 to
             // 10,60. The estimate succeeds and is accepted, and the point is met during the
             // conversion, when a new file may already be under way.
             t.ui.queue_reply(reply::ok);
         },
         "The point -175,-52 lies opposite the central point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(workspace.file("deg.bna"), c.input);
        const std::string output = workspace.file(c.output);
        // In the case of the two names the output is the input itself, and writing the kept text
        // would replace the data to be converted.
        if (c.output != "sub/../deg.bna")
            test::write_file(output, kept);
        // Otherwise the messages of the case before could satisfy this one.
        ui.clear_transcript();
        c.answers(*this);
        if (c.output == "sub/../deg.bna") {
            ui.queue_file(workspace.file("deg.bna"));
            ui.queue_file(output);
            // The refused name makes the save dialog ask once more, and this answers that second
            // request.
            ui.queue_file_cancel();
            ConvDeg2Crd_Go();
        } else {
            run_from_menu(output);
        }
        EXPECT_EQ(shell.abort_flag, -1);
        if (*c.refusal) {
            EXPECT_NE(last_message().find(c.refusal), std::string::npos) << last_message();
        }
        // Where output and input are the same file, it is the input that must have survived.
        EXPECT_EQ(test::read_file(output), c.output == "sub/../deg.bna" ? c.input : kept);
    }
}

// A centre out of range can only come from a log: the replay fails.
TEST_F(LatLon, ACentreOutOfRangeFromALogFailsTheReplay)
{
    test::write_file(workspace.file("deg.bna"), square());
    // Written by hand because the dialog refuses a latitude of 95, so no log made through it could
    // hold one.
    replay_from_menu("# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        bna lat/lon -> bna planar"
                     "\r\n     # INPUT FOLDER:\r\n        " +
                     workspace.str() +
                     "/\r\n     # INPUT FILE:\r\n        deg.bna\r\n     # OUTPUT FOLDER:\r\n        " +
                     workspace.str() +
                     "/\r\n     # OUTPUT FILE:\r\n        out.bna\r\n     # CONVERSION UNIT:\r\n        meters\r\n"
                     "     # LONGITUDE CENTRE:\r\n        5\r\n     # LATITUDE CENTRE:\r\n        95\r\n"
                     "# END FILE CONVERSION SECTION\r\n");
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_NE(report_text().find("The central point is out of range"), std::string::npos) << report_text();
    // The centre is refused before an output file is left behind.
    EXPECT_FALSE(fs::exists(workspace.file("out.bna")));
}

} // namespace
} // namespace qv
