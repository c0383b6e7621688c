/*
 * Shrinks a window's controls through plain numbers and puts them back from text records.
 * ScaleDown writes the window's place to shell.quormain_tag and one record per changed control to
 * shell.scale_records, then multiplies the sizes by the factors of scale_factors. ScaleUp finds a
 * control's record by index and name and reads the fields back. Both go through scaled_controls,
 * so they pass over the same kinds and names, and record_text and the reads in ScaleUp must agree
 * on the order of fields and marks.
 */
#include "shell/scaling.h"

#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <optional>

namespace qv {

namespace scaling_detail {
namespace {

enum class Record { full, without_font, line };

// What ScaleDown does to a control of a kind and name.
struct ScaleRule {
    // Decides which fields are recorded, scaled and read back; without_font leaves out the font
    // size.
    Record record;
    bool left_alone;
};

std::optional<ScaleRule> scale_rule(const ScaleControl& c)
{
    // Names are compared in upper case, so "LegPict" and "LEGPICT" get the same rule.
    const std::string name = to_upper(c.name);
    switch (c.kind) {
    case ControlKind::text_box: return ScaleRule{Record::full, false};
    case ControlKind::picture_box:
        return ScaleRule{Record::full,
                         name == "SBCONTAINER" || name == "ARROW" || name == "SCALEBAR" || name == "LEGPICT"};
    case ControlKind::label: return ScaleRule{Record::full, name == "LEGTEXT"};
    case ControlKind::option_button: return ScaleRule{Record::full, false};
    case ControlKind::line: return ScaleRule{Record::line, false};
    case ControlKind::vertical_scroll_bar: return ScaleRule{Record::without_font, name == "VSCROLL"};
    case ControlKind::command_button: return ScaleRule{Record::full, false};
    // A kind without a rule is neither recorded nor changed.
    default: return std::nullopt;
    }
}

std::string number(double value)
{
    // The value is narrowed to float first, so records carry single-precision numbers, written
    // with shell.decimal_separator.
    return general_text(static_cast<float>(value), 7, shell.decimal_separator);
}

std::string record_text(int index, const ScaleControl& c, Record record)
{
    // A line's fields are X1, X2, Y1, Y2; the others' left, top, width, height.
    const bool line = record == Record::line;
    // A button "cmdGo" at index 3 with left 120, top 240, width 900, height 300 and font size 8
    // gives "3cmdGo=120<240|900>300[8". For a line the second and third fields trade places,
    // giving "=X1<X2|Y1>Y2", and there is no "[" part.
    std::string text = std::to_string(index) + c.name + "=" + number(c.left) + "<" + number(line ? c.width : c.top) +
                       "|" + number(line ? c.top : c.width) + ">" + number(c.height);
    if (record == Record::full)
        text += "[" + number(c.font_size);
    return text;
}

// The text between the first `from` and the first `to` (to the end when
// `to` is absent or 0).
std::string field(const std::string& text, char from, char to)
{
    // Both marks are sought from the start of the text, so a control's name must contain none of
    // them. In "3cmdGo=120<240|900>300[8" the marks '<' and '|' give "240". A missing `from` gives
    // an empty text.
    const std::size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = to ? text.find(to) : std::string::npos;
    if (end == std::string::npos || end < start)
        return text.substr(start + 1);
    return text.substr(start + 1, end - start - 1);
}

double scaling_value(const std::string& text, char from, char to)
{
    return text2single(field(text, from, to));
}

// Calls `act` with every control the scaling changes and its rule.
template <class Act> void scaled_controls(ScalableWindow& window, Act act)
{
    for (int i = 0; i < window.control_count(); ++i) {
        trace_at(200);
        // The control is fetched as a copy; a change takes effect only when `act` hands it to
        // control_set.
        ScaleControl c = window.control(i);
        const std::optional<ScaleRule> rule = scale_rule(c);
        if (rule && !rule->left_alone)
            act(i, c, *rule);
    }
}

} // namespace
} // namespace scaling_detail

Hook<MainWindowScaling>& main_window_scaling_hook()
{
    // Built on the first call, so the hook can be reached even while other files' static objects
    // are being initialised.
    static Hook<MainWindowScaling> hook("main_window_scaling");
    return hook;
}

ScaleFactors scale_factors(double screen_width, double screen_height)
{
    ScaleFactors f;
    f.w = static_cast<float>(12000.0 / screen_width);
    f.h = static_cast<float>(9000.0 / screen_height);
    // Dividing by 2.25 rather than 2 shrinks fonts a little more than the controls. A screen of
    // 24000 x 18000 twips gives w = h = 0.5 and f = 0.444. Both screen sizes must be above 0, as
    // they are divisors.
    f.f = (f.w + f.h) / 2.25f;
    return f;
}

void ScaleDown(ScalableWindow& window, double screen_width, double screen_height)
{
    guarded("QuorUtils:ScaleDown", [&] {
        const ScaleFactors f = scale_factors(screen_width, screen_height);
        trace_at(110);
        const WindowPlace place = window.place();
        // Taken before anything is changed. The tag is assigned, so it holds the place from the
        // latest call, while the control records are appended. A normal window could give
        // "=300<150|12600>9300@0".
        shell.quormain_tag = "=" + scaling_detail::number(place.left) + "<" + scaling_detail::number(place.top) + "|" +
                             scaling_detail::number(place.width) + ">" + scaling_detail::number(place.height) + "@" +
                             std::to_string(place.state);
        trace_at(120);
        scaling_detail::scaled_controls(window, [&](int i, ScaleControl c, const scaling_detail::ScaleRule& rule) {
            // The record must be written before the sizes are multiplied, or ScaleUp would read
            // back the shrunken values.
            shell.scale_records.push_back(scaling_detail::record_text(i, c, rule.record));
            if (rule.record == scaling_detail::Record::line) {
                c.left *= f.w;
                c.width *= f.w;
                c.top *= f.h;
            } else if (!(c.kind == ControlKind::picture_box && c.docked)) {
                // A docked picture box keeps its place and width.
                c.left *= f.w;
                c.top *= f.h;
                c.width *= f.w;
            }
            c.height *= f.h;
            // MAPTITLE keeps its font size, though its record includes it; ScaleUp skips the same
            // name.
            if (rule.record == scaling_detail::Record::full && to_upper(c.name) != "MAPTITLE")
                c.font_size *= f.f;
            window.control_set(i, c);
        });
        trace_at(300);
        // On a screen of 15360 x 11520 twips the window lands at left 1680, top 1260.
        window.place_set({(screen_width - 12000) / 2, (screen_height - 9000) / 2, 12000, 9000, 0});
    });
}

void ScaleUp(ScalableWindow& window)
{
    guarded("QuorUtils:ScaleUp", [&] {
        trace_at(110);
        scaling_detail::scaled_controls(window, [&](int i, ScaleControl c, const scaling_detail::ScaleRule& rule) {
            const std::string key = std::to_string(i) + c.name;
            const std::string* found = nullptr;
            for (const std::string& record : shell.scale_records) {
                // The first match wins. Records of a later ScaleDown stand further back and may
                // hold sizes already shrunk, so the search must run from the front.
                if (record.substr(0, record.find('=')) == key) {
                    found = &record;
                    break;
                }
            }
            // A control without a record, such as one whose index has changed since, stays as it
            // is.
            if (!found)
                return;
            const std::string& r = *found;
            const bool docked = c.kind == ControlKind::picture_box && c.docked;
            if (rule.record == scaling_detail::Record::line) {
                c.left = scaling_detail::scaling_value(r, '=', '<');
                c.width = scaling_detail::scaling_value(r, '<', '|');
                c.top = scaling_detail::scaling_value(r, '|', '>');
                c.height = scaling_detail::scaling_value(r, '>', 0);
            } else {
                // A docked picture box was not moved or widened by ScaleDown, so only its height
                // and font size are restored.
                if (!docked) {
                    c.left = scaling_detail::scaling_value(r, '=', '<');
                    c.top = scaling_detail::scaling_value(r, '<', '|');
                    c.width = scaling_detail::scaling_value(r, '|', '>');
                }
                c.height = scaling_detail::scaling_value(r, '>', rule.record == scaling_detail::Record::full ? '[' : 0);
                if (rule.record == scaling_detail::Record::full && to_upper(c.name) != "MAPTITLE")
                    c.font_size = scaling_detail::scaling_value(r, '[', 0);
            }
            window.control_set(i, c);
        });
        trace_at(300);
        WindowPlace place = window.place();
        // Normal state at the present place is the default; it stands when the tag is empty or
        // recorded a minimised window.
        place.state = 0;
        trace_at(310);
        const std::string& tag = shell.quormain_tag;
        const std::size_t at = tag.find('@');
        const std::string state = at == std::string::npos ? std::string() : tag.substr(at + 1);
        if (state == "2") {
            // A maximised window gets only its state back; the recorded place is not read.
            place.state = 2;
        } else if (state == "0") {
            place.left = scaling_detail::scaling_value(tag, '=', '<');
            place.top = scaling_detail::scaling_value(tag, '<', '|');
            place.width = scaling_detail::scaling_value(tag, '|', '>');
            place.height = scaling_detail::scaling_value(tag, '>', '@');
        }
        window.place_set(place);
    });
}

} // namespace qv
