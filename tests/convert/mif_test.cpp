// The MapInfo interchange conversions: the item readers, the projection
// dialog's clause, the writer's MIF/MID pair (golden files, and read by an
// independent reader), and the reader of our own and of foreign MIF files.
#include "convert/convert.h"
#include "convert/mif.h"
#include "convert/quorlist.h"
#include "convert/quormif.h"
#include "convert/state.h"
#include "mapfiles/state.h"
#include "workspace/state.h"
#include "convert_support.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace qv {
namespace {

TEST(MifItems, ReadLinesLabelsAndNumbers)
{
    std::string line;
    std::size_t at = 0;
    // One line ends in CR LF, one in LF alone, and the last has no end at all. The position moves
    // on with each call, and a call at the end of the text returns false.
    const std::string text = "Version 300\r\nData\nlast";
    ASSERT_TRUE(asciitext_read(text, at, line));
    EXPECT_EQ(line, "Version 300");
    ASSERT_TRUE(asciitext_read(text, at, line));
    EXPECT_EQ(line, "Data");
    ASSERT_TRUE(asciitext_read(text, at, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(asciitext_read(text, at, line));

    const struct {
        const char* row;
        int n;
        const char* label;
    } labels[] = {
        {"1,\"Main, North\",345", 2, "\"Main, North\""},
        {"1,\"Main, North\",345", 3, "\"345\""},
        {"1,\"Main, North\",345", 5, "\"345\""},
        {"1,,345", 2, "\"\""},
        {"7", 1, "\"7\""},
    };
    for (const auto& c : labels)
        EXPECT_EQ(midfile_getlabel(c.row, c.n), c.label) << c.row << " " << c.n;

    const struct {
        const char* line;
        std::array<float, 4> values;
        const char* rest;
    } numbers[] = {
        {"Point 12.5 3.4", {12.5f, 3.4f, -1, -1}, nullptr},
        {"Line 1 2 3", {1, 2, 3, 3}, nullptr},
        {"  Pline Multiple 3", {3, -1, -1, -1}, "MULTIPLE"},
        {"Region 2", {2, -1, -1, -1}, nullptr},
        {"Line 1 2 3 4", {1, 2, 3, 4}, nullptr},
    };
    for (const auto& c : numbers) {
        // A copy, since the reader changes the text it is given and may leave a keyword behind in
        // capitals.
        std::string t = c.line;
        // Preset to -1 so that values the reader leaves alone can be told from those it sets.
        // Three numbers are the exception: the third is repeated in the fourth place.
        std::array<float, 4> v = {-1, -1, -1, -1};
        mif_getxy(t, v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.values) << c.line;
        if (c.rest) {
            EXPECT_EQ(t, c.rest);
        }
    }
}

// The dialog's logic on its own: each case works the form and gives the clause.
TEST(QuorMifClause, CasesOfTheDialog)
{
    // Finds a list item by the number in its parentheses, so the cases do not repeat the long
    // names. An unknown number gives "?", the mark of an empty slot, and shows up as a refused
    // clause.
    const auto item_of = [](const std::vector<std::string>& items, const std::string& number) {
        for (const std::string& item : items)
            if (mif_item_number(item) == number)
                return item;
        return std::string("?");
    };
    // The same search among the projections, whose item text is one field of a larger entry.
    const auto projection = [](const std::string& number) {
        for (const MifProjection& p : mif_projections())
            if (mif_item_number(p.item) == number)
                return std::string(p.item);
        return std::string("?");
    };
    const struct {
        const char* name;
        std::function<void(QuorMIFForm&)> work;
        std::string clause;
    } cases[] = {
        {"stereographic with the presets",
         [&](QuorMIFForm& f) {
             // Mode 1 shows projection, datum and units. The five parameters of the clause are not
             // typed in: they are filled in once both projection 20 and datum 109 are chosen, in
             // whichever order.
             f.Option1_Click(1);
             f.cbxProjection_Click(projection("20"));
             f.cbxDatum_Click(item_of(mif_datums(), "109"));
             f.cbxMapunits_Click(item_of(mif_units(), "7"));
         },
         "CoordSys Earth Projection 20, 109, \"m\", 5.387638889, 52.156160556, 0.9999079, 155000, 463000"},
        {"datum first gives the presets too",
         [&](QuorMIFForm& f) {
             f.Option1_Click(1);
             f.cbxDatum_Click(item_of(mif_datums(), "109"));
             f.cbxProjection_Click(projection("20"));
             f.cbxMapunits_Click(item_of(mif_units(), "7"));
         },
         "CoordSys Earth Projection 20, 109, \"m\", 5.387638889, 52.156160556, 0.9999079, 155000, 463000"},
        {"another projection resets boxes 4 to 11",
         [&](QuorMIFForm& f) {
             f.Option1_Click(1);
             f.cbxDatum_Click(item_of(mif_datums(), "109"));
             f.cbxProjection_Click(projection("20"));
             // Leaving projection 20 empties its parameters. The clause is then incomplete and
             // comes out as "?", instead of carrying the old numbers into a projection they do not
             // belong to.
             f.cbxProjection_Click(projection("8"));
             f.cbxMapunits_Click(item_of(mif_units(), "7"));
         },
         "?"},
        {"longitude - latitude", [&](QuorMIFForm& f) { f.CbxLatLon_Click(item_of(mif_latlon_datums(), "104")); },
         "CoordSys Earth Projection 1, 104"},
        {"unknown projection",
         [&](QuorMIFForm& f) {
             // In mode 2 the units are the whole clause; neither projection nor datum is asked
             // for.
             f.Option1_Click(2);
             f.cbxMapunits_Click(item_of(mif_units(), "8"));
         },
         "CoordSys Nonearth Units \"survey feet\""},
        {"links", [&](QuorMIFForm& f) { f.Option1_Click(2), f.cbxMapunits_Click(item_of(mif_units(), "30")); },
         "CoordSys Nonearth Units \"li\""},
        {"chains", [&](QuorMIFForm& f) { f.Option1_Click(2), f.cbxMapunits_Click(item_of(mif_units(), "31")); },
         "CoordSys Nonearth Units \"ch\""},
        {"rods", [&](QuorMIFForm& f) { f.Option1_Click(2), f.cbxMapunits_Click(item_of(mif_units(), "32")); },
         "CoordSys Nonearth Units \"ro\""},
        {"a decimal comma is written as a point",
         [&](QuorMIFForm& f) {
             f.Option1_Click(1);
             f.cbxProjection_Click(projection("10"));
             f.cbxDatum_Click(item_of(mif_datums(), "104"));
             f.cbxMapunits_Click(item_of(mif_units(), "1"));
             // A comma separates the parameters in the clause, so "5,3" left as typed would read
             // as two of them.
             f.TxtParam_Change(3, "5,3");
         },
         "CoordSys Earth Projection 10, 104, \"km\", 5.3"},
        {"a box that is no number",
         [&](QuorMIFForm& f) {
             f.Option1_Click(1);
             f.cbxProjection_Click(projection("10"));
             f.cbxDatum_Click(item_of(mif_datums(), "104"));
             f.cbxMapunits_Click(item_of(mif_units(), "1"));
             // The box is filled but holds no number, which counts the same as an empty one.
             f.TxtParam_Change(3, "east");
         },
         "?"},
        {"no datum", [&](QuorMIFForm&) {}, "?"},
    };
    for (const auto& c : cases) {
        // A fresh form for each case, because presets and modes carry over from one click to the
        // next.
        QuorMIFForm form;
        c.work(form);
        int bad = 0;
        EXPECT_EQ(quormif_clause(form.view(), bad), c.clause) << c.name;
    }
}

// P1 P2 P3 P1 Q1 Q2 Q1 P1 with two labels, a line, a point (one label each).
constexpr const char* mixed_bna =
    "\"Zone A\",\"first\",8\r\n0,0\r\n0,10\r\n10,10\r\n0,0\r\n2,2\r\n2,4\r\n2,2\r\n0,0\r\n"
    "\"Road\",\"second\",-3\r\n-12.5,3.4\r\n1,1\r\n2,0.25\r\n"
    "\"Stop\",\"third\",1\r\n12.5,3.4\r\n";

// Runs the two conversions from their menu commands, with the answers queued beforehand. The first
// goes through the projection dialog, the second through a choice of the label column.
class MifConvert : public test::ConversionTest {
protected:
    // "BNA -> Map&Info (MIF)" from the menu with the dialog worked by `work`.
    void to_mif(const std::string& bna, const std::string& mif, std::function<void(QuorMIFForm&)> work)
    {
        ui.queue_file(workspace.file(bna));
        ui.queue_file(workspace.file(mif));
        // The work is copied into the queued function, which is called later, while the command is
        // running.
        ui.queue_form("QuorMIF", [work](ModalForm& form) {
            auto& dialog = static_cast<QuorMIFForm&>(form);
            work(dialog);
            // The work may have cancelled the dialog itself, and then there is nothing left to
            // confirm.
            if (dialog.is_open())
                dialog.OK_Click();
        });
        ConvBNA2MIF_Go();
    }
    void to_bna(const std::string& mif, const std::string& bna, int column)
    {
        ui.queue_file(workspace.file(mif));
        ui.queue_file(workspace.file(bna));
        // The column of the MID file that supplies the labels: 0 is the integer identifier, 1 the
        // first label.
        pick(column);
        ConvMAPImif_Go();
    }
};

// The shortest way to a valid clause, for tests that are about the objects and not about the
// projection.
const auto unknown_metres = [](QuorMIFForm& f) {
    f.Option1_Click(2);
    f.cbxMapunits_Click("Meters (7)");
};

// A projection whose boxes are still to be filled in, box 3 first.
const auto mercator_on_bessel = [](QuorMIFForm& f) {
    // Unlike projection 20, this one finds no presets with the Bessel datum, so OK is refused
    // until box 3 has a number.
    f.Option1_Click(1);
    f.cbxProjection_Click("Mercator (10)");
    f.cbxDatum_Click("Netherlands / Netherlands / Bessel (109)");
    f.cbxMapunits_Click("Meters (7)");
};

TEST_F(MifConvert, TheWriterWritesOnePassAndCountsTheRest)
{
    test::write_file(workspace.file("mixed.bna"), mixed_bna);
    // The file holds a polygon, a line and a point. The polygon decides the pass, so the other two
    // are counted and left out.
    to_mif("mixed.bna", "mixed.MIF", unknown_metres);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Both halves of the pair are compared whole, since a reader matches the rows of the MID to
    // the objects of the MIF by their order.
    EXPECT_TRUE(test::matches_golden_file(test::read_file(workspace.file("mixed.MIF")),
                                          test::fixture_path("convert/mixed.MIF")));
    EXPECT_TRUE(test::matches_golden_file(test::read_file(workspace.file("mixed.MID")),
                                          test::fixture_path("convert/mixed.MID")));
    // The wording is compared to the letter, its spelling included.
    EXPECT_EQ(last_message(), "BNAfile sucessfully converted to MapInfo MID/MIF format\r\n\r\n2 line and point objects "
                              "were not converted: a MIF file holds the objects of one kind only");
}

TEST_F(MifConvert, TheClauseOfTheHeader)
{
    // Lines and points only: the line pass, one label column missing.
    test::write_file(workspace.file("roads.bna"),
                     "\"Road\",\"r\",-2\r\n-12.5,3.4\r\n100,200\r\n\"Lane\",-2\r\n5,6\r\n7,8\r\n");
    // Without a polygon in the file the lines are written. The bounds are the extent of all of
    // them: Road spans -12.5,3.4 to 100,200 and Lane lies inside that.
    const struct {
        const char* name;
        std::function<void(QuorMIFForm&)> work;
        std::string line;
    } cases[] = {
        {"nonearth clause gets bounds", unknown_metres, "CoordSys Nonearth Units \"m\", Bounds (-12.5,3.4)(100,200)"},
        {"earth clause has none",
         [](QuorMIFForm& f) { f.CbxLatLon_Click("World Geodetic System 1984 (WGS 84) / Worldwide / WGS 84 (104)"); },
         "CoordSys Earth Projection 1, 104"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        to_mif("roads.bna", "roads.MIF", c.work);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const std::string mif = test::read_file(workspace.file("roads.MIF"));
        // Searched together with its neighbours, so the place of the clause in the header is
        // checked as well. There are two columns, the identifier and one label, because Lane has
        // no second label.
        EXPECT_NE(mif.find("Delimiter \",\"\r\n" + c.line + "\r\nColumns 2\r\n"), std::string::npos) << mif;
        EXPECT_NE(mif.find("Pline 2 \r\n-12.5 3.4\r\n 100 200\r\n  Pen (1,2,255)\r\n"), std::string::npos) << mif;
        // One row for each object, numbered from 1 in the order of the MIF.
        EXPECT_EQ(test::read_file(workspace.file("roads.MID")), " 1 ,\"Road\"\r\n 2 ,\"Lane\"\r\n");
    }
    // Unattended, without a clause: the unit of the replayed section.
    const struct {
        // Codes of the program's own units, not the numbers in the dialog's list: survey feet are
        // 12 here and 8 there.
        std::int16_t unit;
        std::string line;
    } fallbacks[] = {{2, "Coordsys Earth Projection 1, 0"},
                     {12, "Coordsys NonEarth Units \"survey feet\" Bounds (-12.5,3.4)(100,200)"}};
    for (const auto& c : fallbacks) {
        // The mark of a missing clause, which sends the writer to the unit instead.
        convert.option_text = "?";
        convert.conversion_unit = c.unit;
        // A number other than 0 makes the run count as unattended, so no dialog is opened. It is
        // put back to 0 after the conversion, or the next menu command would be taken for a part
        // of a batch.
        project.batch_file_number = 1;
        menubutton_dump("BNA -> Map&Info (MIF)");
        // The conversion is called directly, so the paths that the file dialogs would have
        // supplied are set by hand.
        shell.input_file_path = shell.input_dataset_name = workspace.file("roads.bna");
        shell.result_file_path = shell.output_file_path = workspace.file("roads.MIF");
        conv_BNA2MIF_effe();
        project.batch_file_number = 0;
        EXPECT_NE(test::read_file(workspace.file("roads.MIF")).find(c.line + "\r\n"), std::string::npos) << c.line;
    }
}

TEST_F(MifConvert, ARefusedClauseKeepsTheDialogAndCancelWritesNothing)
{
    test::write_file(workspace.file("mixed.bna"), mixed_bna);
    test::open_conversion_log(workspace);
    to_mif("mixed.bna", "mixed.MIF", [](QuorMIFForm& f) {
        mercator_on_bessel(f);
        // Refused, since box 3 is empty. The attempt is logged with "?" and the form stays open,
        // so the work can fill in the box and to_mif press OK again.
        f.OK_Click(); // box 3 still "?"
        EXPECT_TRUE(f.is_open());
        f.TxtParam_Change(3, "5.387638889");
    });
    const std::string log = test::close_conversion_log();
    EXPECT_NE(log.find("# PROJECTION PARAMETER STRING:\r\n        ?\r\n"), std::string::npos) << log;
    // The clause of the second attempt follows in the same log, which thus holds both strings.
    EXPECT_NE(log.find("# PROJECTION PARAMETER STRING:\r\n        CoordSys Earth Projection 10, 109, \"m\", "
                       "5.387638889\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(ui.events(UiEvent::Kind::message).front().text.find("Some parameter slots still need to be filled in"),
              std::string::npos);

    // Cancelled: nothing written; the section it logged lacks the clause,
    // which a replay cannot do without: refused naming it, nothing written.
    fs::remove(workspace.file("mixed.MIF"));
    test::open_conversion_log(workspace);
    to_mif("mixed.bna", "mixed.MIF", [](QuorMIFForm& f) { f.Cancel_Click(); });
    // Cancelling this dialog does not count as an abort, unlike the one for longitudes and
    // latitudes, which sets the flag to -1.
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(fs::exists(workspace.file("mixed.MIF")));
    const std::string cancelled = test::close_conversion_log();
    // A valid clause lying ready in memory. A replay that failed to notice the gap in its section
    // would use it and succeed, so the refusal below shows that old state is not taken over.
    convert.option_text = "CoordSys Earth Projection 1, 104"; // left by an earlier run
    // Cuts off what the log holds before the section, as the replay is given sections alone.
    replay_from_menu(cancelled.substr(cancelled.find("# BEGIN FILE CONVERSION")));
    EXPECT_FALSE(batch_succeeded()) << report_text();
    EXPECT_NE(report_text().find("# PROJECTION PARAMETER STRING: missing in FILE CONVERSION SECTION"),
              std::string::npos)
        << report_text();
    EXPECT_FALSE(fs::exists(workspace.file("mixed.MIF")));
}

// A refused OK names the first slot still empty, after the words it has
// always said.
TEST_F(MifConvert, ARefusedClauseNamesTheEmptySlot)
{
    // The fixed part of the message, to which the name of the slot is added.
    const std::string words = "Some parameter slots still need to be filled in....\r\nEmpty: ";
    const struct {
        const char* name;
        std::function<void(QuorMIFForm&)> work;
        std::string message;
    } cases[] = {
        {"no datum",
         [](QuorMIFForm& f) {
             f.Option1_Click(1);
             f.cbxProjection_Click("Mercator (10)");
             f.cbxMapunits_Click("Meters (7)");
         },
         words + "Datum (/ Area/ Ellipsoid)"},
        {"no latitude-longitude datum", [](QuorMIFForm&) {}, words + "Datum (/ Area/ Ellipsoid)"},
        {"no projection", [](QuorMIFForm& f) { f.Option1_Click(1); }, words + "Projection"},
        {"no unit", [](QuorMIFForm& f) { f.Option1_Click(2); }, words + "Units"},
        {"box 3", mercator_on_bessel, words + "Origin, Longitude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just one message may follow from the OK, so those of earlier cases must be gone.
        ui.clear_transcript();
        // Worked without the menu: the refusal belongs to the form alone and needs no file.
        QuorMIFForm form;
        c.work(form);
        form.OK_Click();
        EXPECT_TRUE(form.is_open());
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front().text, c.message);
    }
}

// A replayed clause is held to the dialog's rule: a parameter that is no
// number is refused by name and the MIF already there stays as it was.
TEST_F(MifConvert, AReplayedClauseWithAParameterThatIsNoNumberIsRefused)
{
    test::write_file(workspace.file("mixed.bna"), mixed_bna);
    test::open_conversion_log(workspace);
    // A valid section is logged through the dialog first, and the cases below change just its one
    // parameter. A refusal can then have no other cause.
    to_mif("mixed.bna", "mixed.MIF", [](QuorMIFForm& f) {
        mercator_on_bessel(f);
        f.TxtParam_Change(3, "5.387638889");
    });
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string logged = test::close_conversion_log();
    const std::string section = logged.substr(logged.find("# BEGIN FILE CONVERSION"));
    // The replacement below needs this text to be there; without it the search would find nothing
    // and the replace would throw.
    ASSERT_NE(section.find(", 5.387638889\r\n"), std::string::npos) << section;

    const struct {
        std::string typed;
        bool refused;
    } cases[] = {{"5.387638889", false}, {"1E+2", false}, {"abc", true}, {"5.3x", true}, {"", true}};
    // An exponent is a number too. The text has to be a number to its end, so "5.3x" is refused in
    // spite of its leading digits, and an empty parameter is reported as "(empty)".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string body = section;
        // Eleven is the length of the number being replaced.
        body.replace(body.find("5.387638889"), 11, c.typed);
        // Short text that is no MIF, so both a changed file and a missing one would be noticed.
        test::write_file(workspace.file("mixed.MIF"), "kept");
        // The report gathers lines from run to run, and a refusal from an earlier case must not
        // answer for this one.
        project.report_lines.clear();
        replay_from_menu(body);
        EXPECT_EQ(batch_succeeded(), !c.refused) << report_text();
        if (c.refused) {
            EXPECT_NE(report_text().find("every projection parameter must be a number: " +
                                         (c.typed.empty() ? std::string("(empty)") : c.typed)),
                      std::string::npos)
                << report_text();
            EXPECT_EQ(test::read_file(workspace.file("mixed.MIF")), "kept");
        } else {
            // The parameter reaches the header as it was typed: 1E+2 is not rewritten as 100.
            EXPECT_NE(test::read_file(workspace.file("mixed.MIF")).find(", " + c.typed + "\r\n"), std::string::npos);
        }
    }
    // A clause without a projection has no parameters to judge, and the empty answer means that
    // nothing is wrong.
    EXPECT_EQ(mif_clause_bad_parameter("CoordSys Nonearth Units \"m\""), "");
}

TEST(QuorMifUnits, TheProjectUnitNamesItsListItem)
{
    // Capitals and surrounding blanks do not matter, nor do zero bytes after the name, as in a
    // fixed-length field. A unit with no counterpart in the list gives an empty item, and the
    // dialog then has nothing to offer.
    const struct {
        std::string unit;
        const char* item;
    } cases[] = {
        {"Centimeters", "Centimeters (6)"},
        {"Chains", "Chains (31)"},
        {"Feet", "Feet (also called International Feet)(3)"},
        {" survey FEET ", "US Survey Feet (used for 1927 State Plane) (8)"},
        {std::string("Yards\0\0\0", 8), "Yards (4)"},
        {"Earth Coordinates", ""},
        {"furlongs", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mif_unit_item(c.unit), c.item) << c.unit;
}

TEST_F(MifConvert, TheDialogOffersTheProjectUnitAndTheViewTakesTheFilesExtent)
{
    test::write_file(workspace.file("roads.bna"),
                     "\"Road\",\"r\",-2\r\n-12.5,3.4\r\n100,200\r\n\"Lane\",-2\r\n5,6\r\n7,8\r\n");
    // Has to be set before the command opens its dialog, which takes the unit from here.
    qv::workspace.project_record.map_unit = "Meters";
    to_mif("roads.bna", "roads.MIF", [](QuorMIFForm& f) {
        // These checks run inside the open dialog. The units are hidden in the mode it starts in,
        // yet the project's unit is already there when another mode shows them.
        EXPECT_FALSE(f.view().units_shown) << "longitude - latitude first";
        f.Option1_Click(2);
        EXPECT_EQ(f.view().units, "Meters (7)");
        f.Option1_Click(1);
        EXPECT_EQ(f.view().units, "Meters (7)") << "kept through a change of mode";
        f.Option1_Click(2);
    });
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_NE(test::read_file(workspace.file("roads.MIF")).find("CoordSys Nonearth Units \"m\", Bounds"),
              std::string::npos);
    // The conversion also enters its input as the import file of the view, with its extent and its
    // number of objects.
    const active_file_slot& view = mapfiles.view_file_slots[slot::import_file];
    EXPECT_EQ(trim_blanks(view.file_name), workspace.file("roads.bna"));
    // Compared as floats, the type of the slot; 3.4 as a double would not be equal to the stored
    // value.
    EXPECT_EQ(view.xmin, -12.5f);
    EXPECT_EQ(view.ymin, 3.4f);
    EXPECT_EQ(view.xmax, 100.0f);
    EXPECT_EQ(view.ymax, 200.0f);
    EXPECT_EQ(view.object_count, 2);
}

TEST_F(MifConvert, AnUnclosedPolygonKeepsItsPoints)
{
    test::write_file(workspace.file("open.bna"), "\"Open\",4\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n");
    // The polygon ends at 10,0 and does not return to 0,0. The writer must neither add the closing
    // point nor drop the last one: four points go in and the count stays 4.
    to_mif("open.bna", "open.MIF", unknown_metres);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_NE(test::read_file(workspace.file("open.MIF"))
                  .find("Region 1\r\n 4 \r\n 0 0\r\n 0 10\r\n 10 10\r\n 10 0\r\n  Pen (1,2,16711680)\r\n"),
              std::string::npos);
}

TEST_F(MifConvert, OurMifReadsBackToTheSameObjects)
{
    test::write_file(workspace.file("mixed.bna"), mixed_bna);
    to_mif("mixed.bna", "mixed.MIF", unknown_metres);
    ASSERT_EQ(shell.abort_flag, 0);
    to_bna("mixed.MIF", "back.bna", 1); // Label_1
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The ring inside the polygon and the return to the first point survive both ways. The second
    // label does not: "first" becomes the identifier 1. Line and point are absent because the MIF
    // held the polygon alone.
    EXPECT_EQ(test::read_file(workspace.file("back.bna")),
              "\"Zone A\",\"1\",8\r\n0,0\r\n0,10\r\n10,10\r\n0,0\r\n2,2\r\n2,4\r\n2,2\r\n0,0\r\n" +
                  std::string(10, '\x1A'));
    EXPECT_EQ(last_message(), "For your convenience: Conversion completed successfully;\r\n 1 objects written to "
                              "BNAfile\r\nFeature ID was added as secondary label");
}

TEST_F(MifConvert, ForeignMifFilesRead)
{
    // LF line ends, a region with a hole and no closing points, PLINE
    // MULTIPLE, MULTIPOINT and COLLECTION with their MID rows, RECT, TEXT.
    test::copy_fixture(workspace, "foreign.MIF");
    test::copy_fixture(workspace, "foreign.MID");
    to_bna("foreign.MIF", "foreign.bna", 1);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Ten bytes of 1A, the old end-of-file mark, close the files written by the reader.
    const std::string end(10, '\x1A');
    // The lake shows how parts are joined: five points of the closed outer ring, five of the
    // closed hole and one return to the start make 11. The parts of a multiple line become objects
    // of their own, with the label of their shared row, and a rectangle becomes a closed polygon
    // of five points.
    EXPECT_EQ(
        test::read_file(workspace.file("foreign.bna")),
        "\"lake, big\",\"1\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n2,2\r\n4,2\r\n4,4\r\n2,4\r\n2,2\r\n0,0\r\n"
        "\"roads\",\"2\",-2\r\n1,1\r\n2,2\r\n\"roads\",\"3\",-2\r\n3,3\r\n4,4\r\n"
        "\"roads\",\"4\",-3\r\n5,5\r\n6,6\r\n7,7\r\n"
        "\"\",\"5\",5\r\n10,20\r\n0,20\r\n0,0\r\n10,0\r\n10,20\r\n"
        "\"p\",\"6\",1\r\n1.5,2.5\r\n" +
            end);
    EXPECT_NE(last_message().find(" 2 objects of kinds not converted were skipped"), std::string::npos);

    // The integer column, objects with identifier 0 left out.
    ui.queue_reply(reply::yes);
    to_bna("foreign.MIF", "ids.bna", 0);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto objects = test::bna_objects(test::read_file(workspace.file("ids.bna")));
    std::vector<std::string> labels;
    for (const auto& o : objects)
        labels.push_back(o.label + "/" + o.second);
    // The first label is now the identifier from the file. The second numbers the objects written,
    // so it runs 1, 2, 3 without gaps although others were left out in between.
    EXPECT_EQ(labels, (std::vector<std::string>{"1/1", "5/2", "7/3"}));
}

TEST_F(MifConvert, BadPairsAreRefusedAndTheOutputStays)
{
    // The first text is the MIF, the second the MID, where "-" stands for no file at all and an
    // empty string for a file of no length. The two are refused with different messages.
    const struct {
        const char* name;
        std::string mif, mid;
        std::string message;
    } cases[] = {
        {"only text", "Version 300\r\nData\r\nText \"a\"\r\n 1 1 2 2\r\n", "1\r\n", "No convertable objects found in"},
        {"region touching its start",
         "Data\r\nRegion 2\r\n 4\r\n0 0\r\n1 0\r\n1 1\r\n0 0\r\n 3\r\n0 0\r\n2 2\r\n2 0\r\n", "1\r\n",
         "Topological error found involving location 0/0"},
        {"count past the end", "Data\r\nPline 40000\r\n1 1\r\n", "1\r\n", "The file ends inside an object"},
        {"negative count", "Data\r\nRegion 1\r\n -3\r\n1 1\r\n", "1\r\n", "is not a count of points or parts"},
        // Read by its leading digits, it was a line of two points.
        {"count that is no number", "Data\r\nPline 2abc\r\n1 1\r\n2 2\r\n", "1\r\n",
         "Line 2 of " + workspace.file("bad.mif") + ": \"2abc\" is not a count of points or parts"},
        {"rows missing", "Data\r\nPoint 1 1\r\nPoint 2 2\r\n", "1\r\n", "bad.mid holds 1 rows, fewer than"},
        {"empty mid", "Data\r\nPoint 1 1\r\n", "", "202 - Mapinfo.MID file is corrupt or missing"},
        {"missing mid", "Data\r\nPoint 1 1\r\n", "-", "/bad.mid is missing"}, // in the case of bad.mif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(workspace.file("bad.mif"), c.mif);
        // The case before has left its own MID, which would spoil the case where it should be
        // missing.
        fs::remove(workspace.file("bad.mid"));
        if (c.mid != "-")
            test::write_file(workspace.file("bad.mid"), c.mid);
        test::write_file(workspace.file("bad.bna"), "keep me");
        // Queued by hand and not through to_bna, which would queue a choice of column as well.
        ui.queue_file(workspace.file("bad.mif"));
        ui.queue_file(workspace.file("bad.bna"));
        ConvMAPImif_Go();
        EXPECT_EQ(shell.abort_flag, -1);
        // All the boxes are searched, since the refusal need not be the last message shown.
        const auto boxes = ui.events(UiEvent::Kind::message);
        bool found = false;
        for (const auto& box : boxes)
            found = found || box.text.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << last_message();
        // A refusal may come after part of the input has been read, and even then the old output
        // must still be whole.
        EXPECT_EQ(test::read_file(workspace.file("bad.bna")), "keep me");
    }
}

} // namespace
} // namespace qv
