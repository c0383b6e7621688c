// The range dialog: its preparation from the field (bounds, proposed
// interval, groups by command), OK's refusals and the range parameters it
// writes, and the colour and width strips.
#include "symbols/quorrang.h"

#include "mapfiles/rcdata.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <optional>

namespace qv {
namespace {

// Exercises the range form from its preparation to OK, with no widgets. The prepare helper writes
// a small table, fills rc_table and object_values to match, sets the command and field in the
// shared state, and lets quorrang_init fill the form. The tests then edit boxes, call the button
// handlers, and read the results from the form, from mapview and from the pixels of the strips. As
// prepare overwrites the same file and tables, a test may call it again, with a fresh form where
// nothing should carry over.
class Quorrang : public test::ProgramTest {
protected:
    static dbase::Value value_of(const std::optional<double>& v)
    {
        dbase::Value value;
        // A missing value stays a default Value, which stands for a null in the record and in
        // object_values alike.
        if (v)
            value = *v;
        return value;
    }
    // A table of one numeric field VAL, and as many map objects of kind "P".
    void prepare(const std::string& command, const std::vector<std::optional<double>>& values)
    {
        // The inner block ends the writer's life before quorrang_init is given the file.
        const std::string path = workspace.file("city0001.DBF");
        {
            dbase::TableWriter table(path, {dbase::character_field("LABEL", 10), dbase::numeric_field("VAL", 14, 2)});
            for (std::size_t i = 0; i < values.size(); ++i)
                table.append({std::string("A") + std::to_string(i), value_of(values[i])});
            table.commit();
        }
        rc_table.create();
        // Drops the values of an earlier call and leaves a filler at index 0, so that record i of
        // the table has its value at i + 1.
        object_values.assign(1, dbase::Value());
        for (std::size_t i = 0; i < values.size(); ++i) {
            RcRow row;
            // Rows for gradient drawing carry "L" and those for the other commands "P".
            row.RCcode = command == "gradient drawing" ? "L" : "P";
            row.Label = "A" + std::to_string(i);
            row.selectcode = true;
            rc_table.add(row);
            object_values.push_back(value_of(values[i]));
        }
        tables.field_source_file = path;
        tables.model_origin_field = "VAL";
        shell.current_command = command;
        std::string kind = "P";
        quorrang_init(form, kind);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts.push_back(e.text);
        return texts;
    }
    static QColor at(const QImage& strip, int x) { return QColor(strip.pixel(x, strip.height() / 2)); }

    QuorrangForm form;
};

TEST_F(Quorrang, IntervalShadingProposesAQuarterOfTheRange)
{
    const struct {
        double max;
        const char* interval;
    } cases[] = {{2, " .5"}, {10, " 2"}, {6, " 2"}};
    // The quarters are 0.5, 2.5 and 1.5. The first is proposed as it is, while 2.5 and 1.5 both
    // come out as 2, as when halves are rounded to the even number. The leading blank is part of
    // the text.
    for (const auto& c : cases) {
        form = QuorrangForm();
        prepare("interval shading", {0.0, c.max});
        EXPECT_EQ(form.TBXinterval, c.interval) << c.max;
        EXPECT_TRUE(form.group_enabled[group_intervals]);
        EXPECT_FALSE(form.group_enabled[group_width]);
        EXPECT_FALSE(form.group_enabled[group_type]);
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text,
                  "Set attribute range - click the 'Ok' or 'Back' button when done")
            << "the dialog has no scroll bars to drag, and Back for Cancel";
    }
    // The form still holds the last case, whose largest value is 6.
    EXPECT_EQ(form.ValRange, "0<= Actual Values <=6");
    EXPECT_EQ(form.Caption, "Interval Shading");
}

TEST_F(Quorrang, TheRangeShowsTheBoundsAsTheTableHoldsThem)
{
    // A Single of 2450321000 is 2450320896; written out in full it shows
    // digits the table never held.
    prepare("gradient shading", {430713600.0, 2450321000.0, 1.25});
    EXPECT_EQ(form.ValRange, "1.25<= Actual Values <=2.450321E+09");
    // The literal is rounded to the same Single, 2450320896, so seven digits in the box are enough
    // to get the field's largest value back.
    EXPECT_EQ(text2single(form.SelMax), 2450321000.0f) << "the bound reads back as the field's largest value";
}

TEST_F(Quorrang, ANullFirstRecordTakesNoPartInTheBounds)
{
    // Read as 0, the null would pull the minimum down from 5. It still counts as a record, hence
    // the 4 of Numrec.
    prepare("gradient shading", {std::nullopt, 5.0, 10.0, 7.0});
    EXPECT_EQ(form.SelMin, "5");
    EXPECT_EQ(form.SelMax, "10");
    EXPECT_FLOAT_EQ(mapview.range_lowest_positive, 5);
    EXPECT_EQ(form.Numrec, "4");
    EXPECT_EQ(form.Mulrec, "4/4");
    EXPECT_FALSE(form.Multiple_enabled); // no selection of the map is active

    // No value at all is refused before the dialog.
    form = QuorrangForm();
    prepare("gradient shading", {});
    EXPECT_EQ(shell.abort_flag, -1);
    // The transcript has not been cleared since the test began, so this also shows that the first
    // preparation gave no message.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(Quorrang, OkRefusesBadRangesAndStoresTheParameters)
{
    prepare("gradient drawing", {1.0, 2.0, 3.0});
    // Each case breaks one rule and sets all three boxes again, so none depends on the one before.
    // The range 5 to 6 is in order but holds none of the values 1, 2 and 3, and a width that is no
    // number is refused like 0.
    const struct {
        const char* name;
        const char *min, *max, *width;
        const char* message;
    } cases[] = {
        {"negative minimum", "-1", "3", "10",
         "In case of Gradient Draw/Shade values can not be negative (<0). Please change minimum value."},
        {"reversed", "3", "2", "10",
         "Range difference cannot be smaller than zero. Please change minimum or maximum value."},
        {"empty range", "5", "6", "10",
         "No objects can be selected. Please change minimum or maximum value if possible."},
        {"width 0", "1", "3", "0", "Width cannt be zero."},
        {"width not a number", "1", "3", "wide", "Width cannt be zero."},
    };
    for (const auto& c : cases) {
        ui.clear_transcript();
        form.SelMin_Change(c.min);
        form.SelMax_Change(c.max);
        form.TBXwidth_Change(c.width);
        form.Ok_Click();
        EXPECT_TRUE(form.is_open()) << c.name;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.name;
    }
    form.SelMin_Change("2");
    form.SelMax_Change("2"); // equal bounds are a range
    form.TBXwidth_Change("25");
    // Only the third of the six colour values is changed; the others in gradient_rgb below are
    // those the form came with.
    form.Text[2] = "150";
    form.Ok_Click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FLOAT_EQ(mapview.cutoff_min, 2);
    EXPECT_FLOAT_EQ(mapview.range_interval_width, 25); // as typed: only the test strip limits it
    EXPECT_EQ(mapview.gradient_rgb, (std::array<std::int16_t, 6>{100, 100, 150, 100, 0, 0}));
    EXPECT_TRUE(mapview.gradient_proportional);
    EXPECT_EQ(mapview.subset_type_flags, (std::array<std::int16_t, 2>{-1, 0}));

    // OK left the flag at 0, so the -1 can only come from this second form's Cancel.
    QuorrangForm back;
    back.Cancel_Click();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(back.is_open());
}

TEST_F(Quorrang, StripsRampFromYellowToRedByPositionOrByClass)
{
    prepare("interval shading", {0.0, 100.0});
    form.SelMin_Change("0");
    form.SelMax_Change("100");
    form.TBXinterval_Change("10");
    form.testcolor_click();
    ASSERT_EQ(form.Picture1.width(), 255);
    EXPECT_EQ(at(form.Picture1, 0), QColor(255, 255, 0));
    // Green falls by one for each pixel, from 255 at position 0 to 1 at position 254.
    EXPECT_EQ(at(form.Picture1, 254), QColor(255, 1, 0));
    const struct {
        int first, last;
        // A range of 100 in steps of 10 makes ten classes of 25.5 positions: the first ends at 25,
        // the second at 50, and the last starts at 230. Green goes from 255 to 1 in nine steps of
        // about 28.2, so the second class has 227.
        QColor color;
    } classes[] = {{0, 25, QColor(255, 255, 0)}, {26, 50, QColor(255, 227, 0)}, {230, 254, QColor(255, 1, 0)}};
    for (const auto& c : classes)
        for (int x = c.first; x <= c.last; ++x)
            ASSERT_EQ(at(form.Picture5, x), c.color) << x;
    EXPECT_FLOAT_EQ(mapview.range_interval_width, 10);

    // Equal bounds: one class, the last position at the upper end.
    form.SelMax_Change("0");
    form.CBinterval_click();
    EXPECT_EQ(at(form.Picture5, 253), QColor(255, 255, 0));
    EXPECT_EQ(at(form.Picture5, 254), QColor(255, 1, 0));
}

TEST_F(Quorrang, WidthStripKeepsItsBoxesWithinLimits)
{
    prepare("gradient drawing", {1.0, 2.0});
    const struct {
        const char *width, *base;
        const char *width_after, *base_after;
    } cases[] = {{"25", "1", "20", "1"},
                 {"-3", "1", "1", "0"},
                 {"5", "9", "5", "4"},
                 {"5", "0", "5", "1"},
                 {"0", "3", "1", "0"}};
    for (const auto& c : cases) {
        // Set directly and not through a change handler, so that the corrections seen are those of
        // cbwidth_click.
        form.TBXwidth = c.width;
        form.TBXbase = c.base;
        form.cbwidth_click();
        EXPECT_EQ(form.TBXwidth, c.width_after) << c.width << "/" << c.base;
        EXPECT_EQ(form.TBXbase, c.base_after) << c.width << "/" << c.base;
    }
    // Maximum 1 with proportional widths: the minimum became 0, drawn as one pixel.
    EXPECT_NE(at(form.Picture2, 10), QColor(Qt::white));
    // Unticking Proportional makes the minimum the maximum.
    form.TBXwidth = "7";
    form.Check3_Click(false);
    EXPECT_EQ(form.TBXbase, "7");
    EXPECT_FALSE(form.TBXbase_enabled);
}

} // namespace
} // namespace qv
