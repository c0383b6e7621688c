// Message service and message layout.
#include "shell/startup.h"
#include "shell/messages.h"

#include "shell/cmdline.h"
#include "shell/finale.h"
#include "shell/numtext.h"
#include "shell/recordsink.h"
#include "shell/statusbar.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/journal.h"
#include "platform/ui_driver.h"

#include <cmath>

namespace qv {

namespace messages_detail {
namespace {
// What one message kind does to its box. The defaults serve a kind that look_of does not know: no
// icon, an empty title, prompt 0 and a box that also shows in continuous mode.
struct KindLook {
    int icon_style = icon::none;
    std::string title;
    int prompt = 0;
    bool shown_in_continuous_mode = true;
};

// Compares the kind's text exactly, so "end" or "END" falls through to the defaults. The title is
// built anew on each call and so carries the current version_text.
KindLook look_of(const std::string& kind)
{
    const std::string pv = std::string(product_name) + " " + shell.version_text;
    if (kind == kind::end)
        return {icon::stop, pv + " Fatal Warning", prompt::ok_to_end, true};
    if (kind == kind::retry)
        return {icon::exclamation, pv + " Message", prompt::ok_to_continue, true};
    if (kind == kind::regret)
        return {icon::exclamation, std::string(product_name) + " regrets ...", prompt::ok_to_continue, true};
    // Every box has one OK button, whatever its kind: the prompt names that.
    if (kind == kind::done)
        return {icon::exclamation, pv + " Message", prompt::ok_to_continue, true};
    // At and Ok are the two kinds that continuous mode passes over without a box.
    if (kind == kind::at)
        return {icon::information, pv + " At Your Convenience", prompt::ok_to_continue, false};
    if (kind == kind::ok)
        return {icon::information, pv + " Report", prompt::ok_to_continue, false};
    return {};
}

} // namespace
} // namespace messages_detail

namespace messages_detail {
namespace {
// A killed change that the user's own files overrule is given up: the user
// hears of it.
const bool journal_notice_filled =
    journal_notice_hook().fill([](const std::string& text) { message_wait(text, kind::at); });
} // namespace
} // namespace messages_detail

// Records the text first, then sets the prompt, shows the box if the mode allows it, and for End
// goes on to finish the program. The order matters: the text is recorded even when no box follows.
void message_wait(const std::string& text, const std::string& kind)
{
    guarded("message_wait", [&] {
        trace_at(110);
        record_sink().message(text);
        trace_at(120);
        // A quiet sink with abort_flag at 0 stops here, before the box and before the End
        // handling. With abort_flag set, the message takes the full path even when the sink is
        // quiet.
        if (record_sink().quiet() && shell.abort_flag == 0) {
            statusbar_change(prompt::idle);
            return;
        }
        trace_at(200);
        const messages_detail::KindLook look = messages_detail::look_of(kind);
        // Prompt 0, from an unknown kind, leaves the status bar as it is.
        if (look.prompt)
            statusbar_change(look.prompt);
        trace_at(300);
        // In a mode not listed here the box is skipped, but End still goes on to the finale.
        const std::int16_t mode = shell.io_mode;
        if (mode == io::interactive || mode == io::logging || (mode == io::continuous && look.shown_in_continuous_mode))
            ui_driver().show_message(message_layout(text), look.title, look.icon_style);
        trace_at(400);
        if (kind == kind::end) {
            if (switch_present(Switch::Dev))
                developer_stop_now();
            // An exit status that is already non-zero is kept; 1 only replaces 0.
            if (shell.exit_status == 0)
                shell.exit_status = 1;
            finale();
        }
        trace_at(500);
        statusbar_change(prompt::idle);
    });
}

// The refused callback is optional, and runs only once message_wait has returned.
void message_refusal(const std::string& text, const std::string& kind)
{
    message_wait(text, kind);
    if (record_sink().refused)
        record_sink().refused();
}

std::string error_line(const RunError& error)
{
    return "Zorvel error: " + number_text(error.number()) + " - " + error.description();
}

// Goes straight to the UI driver with the look of Done, reading neither io_mode nor abort_flag and
// leaving the status bar prompt alone.
void message_unlogged(const std::string& text)
{
    const messages_detail::KindLook look = messages_detail::look_of(kind::done);
    ui_driver().show_message(message_layout(text), look.title, look.icon_style);
}

// Breaks each over-wide line into pieces of similar length, measured against a reference width
// that grows with the screen.
std::string message_layout(const std::string& text)
{
    UiDriver& ui = ui_driver();
    const std::string& font = program_font();
    const int screen = ui.screen_width_twips();
    const std::size_t letters = screen <= 12000 ? 178 : (screen < 15360 ? 190 : 202);
    const double reference = std::round(ui.text_width_twips(std::string(letters, 'i'), font, 8));

    std::string out;
    for (std::string line : split_crlf(text)) {
        // A reference of 0 gives w = 0, which leaves the line whole.
        const double w = reference > 0 ? ui.text_width_twips(line, font, 8) / reference : 0;
        const int f = static_cast<int>(std::floor((w + 0.1) / 0.8));
        for (int n = f; n >= 2; --n)
            split_text(static_cast<std::int16_t>(n), out, line);
        out += crlf;
        out += line;
    }
    // Every piece was preceded by a CRLF, so the first two characters are surplus.
    return out.substr(2);
}

// Moves about the first 1/n of line to out, after a CRLF, and leaves the rest in line for the next
// call. n must not be 0, as it divides the length.
void split_text(std::int16_t n, std::string& out, std::string& line)
{
    guarded("split_text", [&] {
        const auto length = static_cast<long>(line.size());
        const long cut_at_length = length / n;
        // A position past the end counts as a cut, so a short line can move to out whole.
        auto is_cut = [&](long position) { // 1-based
            return position > length || line[static_cast<std::size_t>(position - 1)] == ' ' ||
                   line[static_cast<std::size_t>(position - 1)] == '/';
        };
        long cut = 0;
        // Looks up to four characters ahead first. With 40 characters and n = 2 it tries positions
        // 20 to 24 and takes the first blank or slash.
        for (long p = cut_at_length; p <= cut_at_length + 4 && !cut; ++p) {
            if (p >= 1 && is_cut(p))
                cut = p;
        }
        // Then looks back over about half the piece, nearest first: positions 20 down to 11 in the
        // same example.
        for (long step = 0; !cut && step < cut_at_length / 2.0; ++step) {
            const long p = cut_at_length - step;
            if (p >= 1 && is_cut(p))
                cut = p;
        }
        // With no blank or slash in reach, the word itself is cut.
        if (!cut)
            cut = cut_at_length;
        // The character at the cut stays with the first piece, so a slash ends that piece. The
        // minimum brings a cut past the end back to the length, as substr would throw on a start
        // beyond it.
        const auto split = static_cast<std::size_t>(std::min(cut, length));
        out += crlf;
        out += trim_blanks(line.substr(0, split));
        line = trim_blanks(line.substr(split));
    });
}

} // namespace qv
