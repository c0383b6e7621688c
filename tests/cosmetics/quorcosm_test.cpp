// The cosmetics editor without widgets: the controls' rules as a user meets
// them, the set-up of stored values the controls cannot show, the preview's
// samples and what it hands the flow drawer, and what OK and Cancel leave in
// the record and the log.
#include "cosmetics/quorcosm.h"

#include "cosmetics/quorsymb.h"
#include "mapview/flowdraw.h"
#include "mapview/legpict.h"
#include "mapview/samples.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "cosmetics_test_support.h"
#include "workspace/hooks.h"

#include <QColor>

#include <functional>
#include <vector>

namespace qv {
namespace {

// The drawing kinds the editor is opened with. Their lowest two bits number the palette family: 16
// gives 0, 17 gives 1, 18 gives 2 and 19 gives 3.
constexpr int flow_kind = 18, point_kind = 16, line_kind = 17, area_kind = 19;

// The entry of class `c` of the family a drawing kind (16..19) stands for.
std::size_t kind_entry(int kind, int c)
{
    // Masking with 3 turns the kind into its family, so flow kind 18 becomes family 2.
    return test::palette_entry(kind & 3, c);
}

// Opens the real editor logic without widgets. A test prepares the stored class, calls edit with a
// script that works the open form, and then inspects the record or the log once edit has returned.
class Editor : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
    }
    // Opens the editor on (kind, class) and lets `user` act on it; the
    // script closes it with Cancel unless it closed it itself.
    void edit(int kind, int c, const std::function<void(QuorcosmForm&)>& user)
    {
        // The editor learns which class to open from these two globals, so they are set before
        // quorcosm_init.
        mapview.draw_kind = static_cast<std::int16_t>(kind);
        mapview.palette_number = static_cast<std::int16_t>(c);
        // Queued before the editor starts, because the script runs while the form is open. The
        // lambda may refer to local variables since edit does not return until the form is done.
        ui.queue_form("Quorcosm", [&](ModalForm& form) {
            auto& f = static_cast<QuorcosmForm&>(form);
            user(f);
            // A script that pressed OK has already closed the form, and Cancel must not follow it.
            if (f.is_open())
                f.Command1_Click();
        });
        quorcosm_init();
    }
    // An arrow class with the given width, head and head placement.
    static void arrow(int c, int width, float head, int position, int stretch, int indent)
    {
        // Writes straight into the stored record, past the editor's rules, so it must come before
        // edit. A negative width or head marks the class as proportional.
        symbology_record& s = mapview.symbology;
        const std::size_t e = kind_entry(flow_kind, c);
        s.symbol_shape[e] = 2;
        s.symbol_size[e] = width;
        s.head_size[e] = head;
        s.head_position[e] = position;
        s.head_stretch[e] = stretch;
        s.head_indent[e] = indent;
        // Clears the wedge and the offset, so that values left in the record do not constrain the
        // arrow under test.
        s.classic_wedge[e] = 0;
        s.directional_offset[e] = 0;
    }
    // Reads a bar's value, which is what the rules settled on, as opposed to the text in its box.
    static std::int32_t v(QuorcosmForm& f, Bar b) { return f.bar(b).value; }
};

TEST_F(Editor, TheRulesKeepTheControlsConsistent)
{
    // act works the controls and check looks at the outcome, both while the same form is still
    // open. Steps whose intermediate state matters are checked inside act.
    struct Case {
        const char* name;
        int kind;
        std::function<void(QuorcosmForm&)> act;
        std::function<void(QuorcosmForm&)> check;
    };
    // Unless a case says otherwise, the flow cases start from an arrow of width 1, head 5,
    // position 0, stretch 25 and indent 0.
    const std::vector<Case> cases = {
        {"a colour above 255", flow_kind, [](QuorcosmForm& f) { f.type(Bar::red, "300"); },
         [](QuorcosmForm& f) {
             // The rewritten number carries a leading space, so the text is compared separately
             // from the bar's value.
             EXPECT_EQ(f.box(Bar::red).text, " 255");
             EXPECT_EQ(v(f, Bar::red), 255);
         }},
        {"a colour below 0 on a bar at 0", flow_kind, [](QuorcosmForm& f) { f.type(Bar::green, "-7"); },
         [](QuorcosmForm& f) {
             // The bar already stands at 0 and does not move, yet the box must still lose the -7.
             // Here the text comes back without the leading space.
             EXPECT_EQ(f.box(Bar::green).text, "0");
             EXPECT_EQ(v(f, Bar::green), 0);
         }},
        {"a size above the maximum", flow_kind, [](QuorcosmForm& f) { f.type(Bar::size, "40"); },
         [](QuorcosmForm& f) {
             EXPECT_EQ(f.box(Bar::size).text, " 26");
             EXPECT_EQ(v(f, Bar::size), 26);
         }},
        {"a half rounds to even", flow_kind, [](QuorcosmForm& f) { f.type(Bar::size, "12.5"); },
         [](QuorcosmForm& f) { EXPECT_EQ(v(f, Bar::size), 12); }},
        {"position pushes the stretch", flow_kind, [](QuorcosmForm& f) { f.type(Bar::position, "90"); },
         [](QuorcosmForm& f) {
             // Position and stretch may add up to at most 100, so position 90 cuts the stretch
             // from 25 to 10.
             EXPECT_EQ(v(f, Bar::stretch), 10);
             EXPECT_EQ(f.box(Bar::stretch).text, " 10");
         }},
        {"stretch pushes the position", flow_kind,
         [](QuorcosmForm& f) {
             // 30 and 25 fit together, so this step disturbs nothing. A stretch of 80 then leaves
             // 20 for the position: the control changed last wins and the other gives way.
             f.type(Bar::position, "30");
             f.type(Bar::stretch, "80");
         },
         [](QuorcosmForm& f) { EXPECT_EQ(v(f, Bar::position), 20); }},
        {"indent pushes the stretch", flow_kind, [](QuorcosmForm& f) { f.type(Bar::indent, "30"); },
         [](QuorcosmForm& f) { EXPECT_EQ(v(f, Bar::stretch), 31); }},
        {"position 100 leaves room for the head", flow_kind, [](QuorcosmForm& f) { f.type(Bar::position, "100"); },
         [](QuorcosmForm& f) {
             // The stretch cannot fall below 1, which caps the position at 99. The indent case
             // above follows a related rule, the stretch staying at least one above the indent, so
             // 30 gives 31.
             EXPECT_EQ(v(f, Bar::position), 99);
             EXPECT_EQ(v(f, Bar::stretch), 1);
             EXPECT_EQ(f.box(Bar::position).text, " 99");
         }},
        {"width reaching the head raises it", flow_kind, [](QuorcosmForm& f) { f.move(Bar::width, 5); },
         [](QuorcosmForm& f) { EXPECT_EQ(v(f, Bar::size), 6); }},
        {"a head at the width lowers it", flow_kind,
         [](QuorcosmForm& f) {
             // A head must be at least one larger than the line's width. Width 4 still fits under
             // head 5, but a typed head of 3 then pushes the width down to 2.
             f.move(Bar::width, 4);
             f.type(Bar::size, "3");
         },
         [](QuorcosmForm& f) { EXPECT_EQ(v(f, Bar::width), 2); }},
        {"the classic wedge", flow_kind,
         [](QuorcosmForm& f) {
             // Sets width, proportionality, position and stretch to values the wedge does not
             // allow, so that ticking it has something to change in each.
             f.move(Bar::width, 4);
             f.tick(Check::Propeq, true);
             f.type(Bar::position, "20");
             f.type(Bar::stretch, "50");
             f.tick(Check::Wedge, true);
             EXPECT_EQ(v(f, Bar::width), 1);
             EXPECT_FALSE(f.Propeq.checked);
             EXPECT_EQ(v(f, Bar::position), 0);
             EXPECT_EQ(v(f, Bar::indent), 0);
             EXPECT_EQ(v(f, Bar::stretch), 100);
             EXPECT_TRUE(f.Wedge.checked);
             // A ticked wedge is kept as -1 in the current entry, not as 1.
             EXPECT_EQ(mapview.current_entry.cur_classic_wedge, -1);
             // Moving the position off 0 contradicts the wedge, which must then untick itself and
             // clear its value in the current entry.
             f.drag(Bar::position, 10);
             f.end_drag(Bar::position);
         },
         [](QuorcosmForm& f) {
             EXPECT_FALSE(f.Wedge.checked);
             EXPECT_EQ(mapview.current_entry.cur_classic_wedge, 0);
         }},
        {"an arc's width and curvature are independent", flow_kind,
         [](QuorcosmForm& f) {
             // With shape 1 the size control holds the curvature instead of a head, so the rule
             // that it exceeds the width no longer applies and 1 beside a width of 9 is accepted.
             f.choose_shape(1);
             EXPECT_EQ(f.LbSize.caption, "Maximum Curvature");
             EXPECT_FALSE(f.Prohead.visible);
             f.type(Bar::size, "1");
             f.move(Bar::width, 9);
         },
         [](QuorcosmForm& f) {
             EXPECT_EQ(v(f, Bar::size), 1);
             EXPECT_EQ(v(f, Bar::width), 9);
             EXPECT_EQ(f.Arrow.caption, "Arc Properties");
             EXPECT_FALSE(f.Offset.enabled);
         }},
        {"line: a dash thins the line, a width makes it solid", line_kind,
         [](QuorcosmForm& f) {
             // Dashes go with width 1 alone, so choosing style 1 brings the width down from 3.
             // Widening to 2 afterwards turns the style back to solid instead of refusing the
             // width.
             f.move(Bar::width, 3);
             f.choose_style(1);
             EXPECT_EQ(v(f, Bar::width), 1);
             EXPECT_EQ(quorcosm_pictures.WhiteBox_pen.draw_style, 1);
             f.move(Bar::width, 2);
         },
         [](QuorcosmForm& f) {
             EXPECT_TRUE(f.LFstyle[0].checked);
             EXPECT_FALSE(f.LFstyle[1].checked);
             EXPECT_EQ(quorcosm_pictures.WhiteBox_pen.draw_width, 2);
             EXPECT_EQ(quorcosm_pictures.WhiteBox_pen.draw_style, 0);
         }},
        {"area: solid sets the border, transparent keeps one", area_kind,
         [](QuorcosmForm& f) {
             // Style 2 lets the border go to 0, which gives the following choice of style 0
             // something to raise.
             f.choose_style(2);
             f.move(Bar::width, 0);
             f.choose_style(0);
             EXPECT_EQ(v(f, Bar::width), 1);
             f.move(Bar::width, 0);
             f.choose_style(1);
             EXPECT_EQ(v(f, Bar::width), 1);
             // Under style 1 the bar's own minimum is 1, so the move to 0 does not take effect.
             // Choosing style 3 in the check lowers the minimum to 0 again.
             f.move(Bar::width, 0);
         },
         [](QuorcosmForm& f) {
             EXPECT_EQ(v(f, Bar::width), 1);
             EXPECT_EQ(f.bar(Bar::width).min, 1);
             f.choose_style(3);
             EXPECT_EQ(f.bar(Bar::width).min, 0);
         }},
        {"the colour target there and back", flow_kind,
         [](QuorcosmForm& f) {
             // The same three colour bars serve both targets. Switching loads the other colour
             // into them, and switching back must bring the edited one back from the current
             // entry.
             f.type(Bar::red, "10");
             f.choose_target(1);
             EXPECT_EQ(f.rgb_value(), mapview.symbology.back_color[kind_entry(flow_kind, 10)]);
             f.choose_target(0);
         },
         [](QuorcosmForm& f) {
             // Red occupies the lowest byte of the colour value, so 10 stands for red 10 with
             // green and blue at 0.
             EXPECT_EQ(f.rgb_value(), 10);
             EXPECT_EQ(mapview.current_entry.cur_symbol_color, 10);
             EXPECT_EQ(mapview.current_entry.cur_back_color, mapview.symbology.back_color[kind_entry(flow_kind, 10)]);
         }},
        {"disabled controls take nothing", point_kind,
         [](QuorcosmForm& f) {
             f.choose_shape(1); // the diamond is not offered
             f.type(Bar::position, "50");
         },
         [](QuorcosmForm& f) {
             // The refused click must not leave the group without a choice: one of the other two
             // shapes is still checked.
             EXPECT_TRUE(f.Psymb[0].checked || f.Psymb[2].checked);
             EXPECT_EQ(v(f, Bar::position), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets flow class 10 for each case, so none depends on what a previous one left behind.
        arrow(10, 1, 5, 0, 25, 0);
        // The checks live inside the script. Without this flag, a form that failed to open would
        // let the case pass with nothing checked.
        bool ran = false;
        edit(c.kind, 10, [&](QuorcosmForm& f) {
            ran = true;
            c.act(f);
            c.check(f);
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

TEST_F(Editor, StoredValuesOutsideTheControlsOpenWithinThem)
{
    // The last three columns are what the controls must show. For instance, an arrow of width 8
    // with head 5 opens with width 4, whereas an arc of width 9 and curvature 4 keeps both. A line
    // of width 40 would ask for head 41, which stops at 26.
    const struct {
        const char* name;
        int kind;
        std::int32_t size;
        std::int16_t shape, style;
        float head;
        std::int16_t stretch;
        std::int32_t width, head_shown, stretch_shown;
    } cases[] = {
        {"point size 0", point_kind, 0, 0, 0, 5, 25, 1, 5, 25},
        // The head follows the width as it was stored, before the point's limit.
        {"point size above 13", point_kind, 20, 2, 0, 5, 25, 13, 21, 25},
        {"line width above 25", line_kind, 40, 2, 0, 5, 25, 25, 26, 25},
        {"dashed line", line_kind, 3, 2, 1, 5, 25, 1, 5, 25},
        {"style beyond the family", line_kind, 1, 2, 7, 5, 25, 1, 5, 25},
        {"arrow head 1", flow_kind, 1, 2, 0, 1, 50, 1, 2, 50},
        {"arrow head 40", flow_kind, 1, 2, 0, -40, 50, 1, 26, 50},
        {"stretch 0", flow_kind, 1, 2, 0, 10, 0, 1, 10, 1},
        {"arrow width at its head", flow_kind, 8, 2, 0, 5, 50, 4, 5, 50},
        {"arc of curvature 1", flow_kind, 3, 1, 0, 1, 50, 3, 1, 50},
        {"arc wider than its curvature", flow_kind, 9, 1, 0, 4, 50, 9, 4, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        symbology_record& s = mapview.symbology;
        const std::size_t e = kind_entry(c.kind, 12);
        s.symbol_size[e] = c.size;
        s.symbol_shape[e] = c.shape;
        s.symbol_style[e] = c.style;
        s.head_size[e] = c.head;
        s.head_position[e] = 0;
        s.head_indent[e] = 0;
        s.head_stretch[e] = c.stretch;
        s.classic_wedge[e] = 0;
        bool shown = false;
        edit(c.kind, 12, [&](QuorcosmForm& f) {
            shown = true;
            EXPECT_EQ(v(f, Bar::width), c.width);
            EXPECT_EQ(v(f, Bar::size), c.head_shown);
            EXPECT_EQ(v(f, Bar::stretch), c.stretch_shown);
            // OK without any edit stores what the controls show, so the record itself comes back
            // within the limits.
            f.Command2_Click();
        });
        EXPECT_TRUE(shown);
        // The sign of a stored size or head marks proportionality, as with the head of -40, so
        // just the magnitudes are compared with the controls.
        EXPECT_EQ(std::abs(s.symbol_size[e]), c.width);
        EXPECT_EQ(std::abs(s.head_size[e]), static_cast<float>(c.head_shown));
    }

    // A stored classic wedge opens checked, with what it asks for, unless the
    // stored head placement, assigned after it, contradicts it.
    for (const auto& [stretch, checked] : {std::pair{100, true}, std::pair{50, false}}) {
        // Both rounds store width 4, which the wedge brings down to 1. With stretch 50 the wedge
        // ends up unticked, but the width it set stays at 1.
        arrow(13, 4, 8, 0, static_cast<int>(stretch), 0);
        mapview.symbology.classic_wedge[kind_entry(flow_kind, 13)] = -1;
        edit(flow_kind, 13, [&](QuorcosmForm& f) {
            EXPECT_EQ(f.Wedge.checked, checked) << stretch;
            EXPECT_EQ(v(f, Bar::width), 1);
            EXPECT_EQ(v(f, Bar::stretch), stretch);
        });
    }

    // A class beyond the palette is a run-time error: nothing opens.
    mapview.draw_kind = flow_kind;
    // One past the last class, as the classes run from 0 to 31.
    mapview.palette_number = 32;
    // Drops the form events of the earlier edits, so that the empty list below speaks for this
    // attempt alone.
    ui.clear_transcript();
    quorcosm_init();
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_TRUE(ui.events(UiEvent::Kind::form).empty());
}

TEST_F(Editor, OkStoresAndLogsTheEntryCancelLeavesIt)
{
    // A full copy, so the Cancel below is checked against the whole record and not just the class
    // that was opened.
    const symbology_record before = mapview.symbology;
    log_open();
    // The colour is changed before Cancel is pressed, as an unchanged form would prove nothing.
    // The log stays open over this and the next edit, which is how the count of sections below can
    // show that Cancel wrote none.
    edit(flow_kind, 3, [](QuorcosmForm& f) {
        f.type(Bar::blue, "200");
        f.Command1_Click();
    });
    EXPECT_EQ(mapview.symbology, before);

    edit(point_kind, 6, [](QuorcosmForm& f) {
        EXPECT_EQ(f.LBabout.caption, "About Point Symbology.....");
        f.move(Bar::width, 9);
        f.choose_style(4);
        f.Command2_Click();
    });
    const std::string log = log_close();
    const std::size_t e = kind_entry(point_kind, 6);
    const symbology_record& s = mapview.symbology;
    EXPECT_EQ(s.symbol_size[e], 9);
    EXPECT_EQ(s.symbol_style[e], 4);
    // The arrow head keeps its initial values, the head raised past the width.
    EXPECT_EQ(s.head_size[e], 10.0f);
    EXPECT_EQ(s.head_position[e], 0);
    EXPECT_EQ(s.head_stretch[e], 25);
    EXPECT_EQ(s.head_indent[e], 0);
    // OK changes the working record and leaves the reference copy at its earlier size.
    EXPECT_EQ(mapview.symbology_reference.symbol_size[e], before.symbol_size[e]);
    // One section, for the class confirmed.
    EXPECT_EQ(log.find("# BEGIN PALETTE ENTRY SECTION"), log.rfind("# BEGIN PALETTE ENTRY SECTION"));
    EXPECT_NE(log.find("PALETTE TYPE:\r\n        Point\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("0-31):\r\n        6\r\n"), std::string::npos) << log;

    // A line class stores shape 2.
    edit(line_kind, 0, [](QuorcosmForm& f) { f.Command2_Click(); });
    EXPECT_EQ(s.symbol_shape[kind_entry(line_kind, 0)], 2);
}

TEST_F(Editor, TheFlowPreviewShowsTheEndsAroundTheSamples)
{
    mapview.smooth_drawing = false; // the ends' exact pixels, not their smoothed rims
    // The two end colours of the preview: yellow at the centre of the 120 x 90 box and magenta at
    // the four surrounding points.
    const QColor yellow(196, 196, 0), magenta(196, 0, 196);
    edit(flow_kind, 0, [&](QuorcosmForm&) {
        const QImage& box = quorcosm_pictures.WhiteBox;
        ASSERT_EQ(box.size(), QSize(120, 90));
        EXPECT_EQ(box.pixelColor(60, 45), yellow);
        for (const QPoint& at : {QPoint(20, 15), QPoint(100, 15), QPoint(20, 75), QPoint(100, 75)})
            EXPECT_EQ(box.pixelColor(at), magenta) << at.x() << "," << at.y();
        EXPECT_EQ(quorcosm_pictures.LegPict.pixelColor(0, 0), QColor(238, 238, 238));
    });
    // Class 4 starts out as an arc, and its ends lie elsewhere: the corner point checked for class
    // 0 is plain white here.
    edit(flow_kind, 4, [&](QuorcosmForm& f) {
        EXPECT_EQ(f.LbSize.caption, "Maximum Curvature");
        const QImage& box = quorcosm_pictures.WhiteBox;
        EXPECT_EQ(box.pixelColor(20, 15), QColor(Qt::white));
        EXPECT_EQ(box.pixelColor(40, 60), magenta); // an arc origin
    });
}

// One recorded call to the flow drawer. Target and width arrive as arguments; head, stretch and
// indent are read from the current entry at the moment of the call, because the preview passes
// them that way.
struct FlowCall {
    std::int32_t target;
    int width;
    float head;
    std::int16_t stretch, indent;
};
// Global because the hook takes a plain function, which has no object of its own to store into.
// Each use clears it first.
std::vector<FlowCall> flow_calls;

// Stands in for the drawer and paints nothing. Calls for targets other than 1 are dropped, so the
// counts below concern one picture.
void record_flow(QPainter&, std::int32_t target, int width, double, double, double, double)
{
    const CurrentPaletteEntry& cur = mapview.current_entry;
    if (target == 1)
        flow_calls.push_back({target, width, cur.cur_head_size, cur.cur_head_stretch, cur.cur_head_indent});
}

TEST_F(Editor, TheSmallerSampleOfAProportionalClass)
{
    // Stays in force for the whole test, including the drawing done while the editor opens.
    HookOverride<SampleFlowDraw> recorder(sample_flow_draw_hook, &record_flow);
    // Negative sizes make the class proportional. The third and fourth calls draw the smaller
    // sample: widths 9 and 10 both shrink to 3, and 2 shrinks to 1, so a thin flow does not
    // vanish.
    for (const auto& [size, width] : {std::pair{-2, 1}, std::pair{-9, 3}, std::pair{-10, 3}}) {
        arrow(20, size, 26, 0, 50, 0);
        edit(flow_kind, 20, [&](QuorcosmForm& f) {
            // Opening the form may already have drawn the preview, so the list is emptied to leave
            // just the four calls of this one update.
            flow_calls.clear();
            f.quorcosm_update();
            ASSERT_EQ(flow_calls.size(), 4u) << size;
            // The drawer gets the width as a positive number: a stored -9 arrives as 9.
            EXPECT_EQ(flow_calls[0].width, -size);
            EXPECT_EQ(flow_calls[2].width, width) << size;
            EXPECT_EQ(flow_calls[3].width, width) << size;
        });
    }

    // Here the head is the proportional part. The smaller sample scales it by about 0.704, from
    // -10 to -7.04, and the placement follows in whole numbers: stretch 5 becomes 3.52, so 4, and
    // indent 2 becomes 1.41, so 1.
    arrow(21, 2, -10, 0, 5, 2);
    edit(flow_kind, 21, [](QuorcosmForm& f) {
        flow_calls.clear();
        f.quorcosm_update();
        ASSERT_EQ(flow_calls.size(), 4u);
        EXPECT_EQ(flow_calls[0].head, -10.0f);
        EXPECT_NEAR(flow_calls[2].head, -7.04, 0.005);
        EXPECT_EQ(flow_calls[2].stretch, 4);
        EXPECT_EQ(flow_calls[2].indent, 1);
        // Confirming right after the preview shows that the scaled head values were put back: the
        // record must hold -10, 5 and 2, not the smaller sample's numbers.
        f.Command2_Click();
    });
    const std::size_t e = kind_entry(flow_kind, 21);
    EXPECT_EQ(mapview.symbology.head_size[e], -10.0f);
    EXPECT_EQ(mapview.symbology.head_stretch[e], 5);
    EXPECT_EQ(mapview.symbology.head_indent[e], 2);
}

TEST_F(Editor, TheOtherFamiliesPreviewInTheClassColour)
{
    // The point to look at differs by family: the line is sampled near its left end at half
    // height, the others at the middle of the box.
    const struct {
        int kind;
        QPoint at;
    } cases[] = {{point_kind, {60, 45}}, {line_kind, {20, 45}}, {area_kind, {60, 45}}};
    for (const auto& c : cases) {
        edit(c.kind, 8, [&](QuorcosmForm& f) {
            // All three channels are typed so that the expected colour does not depend on what the
            // class had stored.
            f.type(Bar::red, "0");
            f.type(Bar::green, "0");
            f.type(Bar::blue, "255");
            // A width of 5 keeps the sampled pixel away from the edge of the drawing.
            f.move(Bar::width, 5);
            f.choose_style(0);
            EXPECT_EQ(quorcosm_pictures.WhiteBox.pixelColor(c.at), QColor(0, 0, 255)) << c.kind;
        });
    }
}

// Customising a class through the menu and the picker logs its PALETTE
// ENTRY section, and the real program replays it into the same record.
TEST_F(Editor, ACustomisedClassReplays)
{
    log_open();
    // The two scripts are queued in the order the menu command opens the forms, first the picker
    // and then the editor, and before the click that starts both.
    ui.queue_form("Quorsymb", [](ModalForm& form) {
        auto& picker = static_cast<QuorsymbForm&>(form);
        picker.symbpict_Click(3);
        picker.Done_Click();
    });
    ui.queue_form("Quorcosm", [](ModalForm& form) {
        auto& f = static_cast<QuorcosmForm&>(form);
        f.type(Bar::red, "200");
        f.type(Bar::green, "16");
        f.type(Bar::blue, "32");
        f.move(Bar::width, 7);
        f.Command2_Click();
    });
    menu_click(menu_position("CosmCust", 2));
    const std::string written = log_close();
    // The picker's sample of the class was drawn again in its new colour.
    const QImage& sample = symbol_samples.pictures[3];
    // Counts exact matches by adding the comparison's true or false as 1 or 0.
    int coloured = 0;
    for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x)
            coloured += sample.pixelColor(x, y) == QColor(200, 16, 32);
    EXPECT_GT(coloured, 0);
    const std::size_t from = written.find("# BEGIN PALETTE ENTRY SECTION");
    const std::size_t to = written.find("# END PALETTE ENTRY SECTION");
    // Checked before the section is cut out, as the length below is computed from this position.
    ASSERT_NE(to, std::string::npos) << written;
    const std::string section = written.substr(from, to - from);

    std::string log = test::fixture_log("symbology_replay.flg", workspace);
    const std::size_t at = log.find("# BEGIN PALETTE ENTRY SECTION");
    ASSERT_NE(at, std::string::npos);
    // Swaps the fixture's section body for the one just logged. Both spans stop short of the END
    // line, so the fixture's own END line still closes the section.
    log.replace(at, log.find("# END PALETTE ENTRY SECTION") - at, section);
    ASSERT_EQ(test::replay_program(workspace, "edited.flg", log), 0)
        << test::read_file(workspace.file("edited_run.txt"));
    const std::string saved = test::read_file(workspace.file("edited.fsf"));
    // A fixed size makes the byte offsets below meaningful and keeps them inside the string.
    ASSERT_EQ(saved.size(), 3840u);
    // Flow 3 is entry 2 * 32 + 3 = 67 at four bytes each, or 268 bytes into its array: 780 is 512
    // + 268 and 1292 is 1024 + 268. The explicit length keeps the zero byte in the string.
    EXPECT_EQ(saved.substr(780, 4), std::string("\xc8\x10\x20\x00", 4));  // Flow 3 colour (200, 16, 32)
    // The width was set to 7 but is stored as -7, the sign marking a proportional class, in
    // little-endian two's complement.
    EXPECT_EQ(saved.substr(1292, 4), std::string("\xf9\xff\xff\xff", 4)); // Flow 3 size -7
}

} // namespace
} // namespace qv
