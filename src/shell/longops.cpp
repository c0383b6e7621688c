// Long operations: wait text, progress and menu lock.
#include "shell/longops.h"
#include "shell/menureplay.h"

#include "platform/faults.h"

#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "platform/tablelock.h"
#include "platform/ui_driver.h"
#include "platform/ui_presence.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qv {

namespace longops_detail {
namespace {
bool windowless()
{
    return shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
}

// What the bar shows for an inner step at q percent: q itself, or within a
// span its place in the span's stretch, never below what was shown before.
int bar_value(int q)
{
    if (shell.progress_floor < 0)
        return q;
    // A long loop asks with the same q for many records: while the span and
    // the floor are those the last answer left, it stands.
    static struct {
        int q = -1;
        double low = 0, high = 0;
        int value = -1;
    } last;
    if (q == last.q && shell.progress_low == last.low && shell.progress_high == last.high &&
        shell.progress_floor == last.value)
        return last.value;
    const double at = shell.progress_low + (shell.progress_high - shell.progress_low) * q / 100.0;
    // rint rounds as nearbyint does, without saving the floating-point state
    // at every record of a long loop.
    const int value = std::max(shell.progress_floor, static_cast<int>(std::rint(std::clamp(at, 0.0, 100.0))));
    shell.progress_floor = value;
    last = {q, shell.progress_low, shell.progress_high, value};
    return value;
}

// i * 100 / n rounded half to even, in whole numbers.
int percent_rounded(std::int32_t i, std::int32_t n)
{
    // An empty loop has nothing left to do.
    if (n <= 0)
        return 100;
    if (i <= 0)
        return 0;
    const std::int64_t scaled = std::int64_t{i} * 100;
    std::int64_t q = scaled / n;
    const std::int64_t twice_rest = 2 * (scaled % n);
    if (twice_rest > n || (twice_rest == n && q % 2 != 0))
        ++q;
    return static_cast<int>(q > 100 ? 100 : q);
}
// The bars show q % of the present step.
void bar_show(int q)
{
    const int shown = bar_value(q);
    FrameView& f = shell.quormain;
    bool changed = false;
    if (record_sink().batch_file_number() > 0) {
        const int old = f.report_progress_value;
        f.report_progress_value = shown;
        // The label says what the bar shows, also when a new step starts lower.
        if (shown != old)
            f.report_label = number_text(shown) + "%";
        changed = old != shown;
    } else if (shell.progress_start_time > -1) {
        changed = f.progress_value != shown;
        f.progress_value = shown;
    }
    if (changed)
        frame_refresh();
}
} // namespace
} // namespace longops_detail

void message_init(const std::string& text)
{
    guarded("message_init", [&] {
        slider_init();
        if ((record_sink().batch_file_number() > 0 || longops_detail::windowless()) && shell.map_tool_state != 3) {
            record_sink().report(text);
            return;
        }
        FrameView& f = shell.quormain;
        f.status_simple_text = text;
        f.status_simple = true;
        f.progress_value = longops_detail::bar_value(0);
        f.progress_visible = true;
        UiDriver& ui = ui_driver();
        shell.progress_start_time = ui.timer();
        shell.abort_flag = 0;
        if (shell.map_tool_state != 3) {
            f.busy_pointer = true;
            main_deactivate();
        }
        frame_refresh();
    });
}

void message_remove()
{
    guarded("message_remove", [&] {
        if (shell.progress_start_time > -1) {
            UiDriver& ui = ui_driver();
            // The wait text stays up for one second; the window does not
            // repaint meanwhile, as nothing yields.
            const double shown = std::fabs(ui.timer() - shell.progress_start_time);
            if (shown < 1.0)
                ui.pause(1.0 - shown);
        }
        slider_remove();
        if (shell.error_number == 0)
            main_reactivate();
    });
}

ProgressSpan::ProgressSpan()
    : low_(shell.progress_low), high_(shell.progress_high), outer_low_(shell.progress_low),
      outer_high_(shell.progress_high), outer_end_(shell.progress_end), outermost_(shell.progress_floor < 0)
{
    if (outermost_) {
        low_ = outer_low_ = 0;
        high_ = outer_high_ = outer_end_ = 100;
        shell.progress_floor = 0;
        // The report window's bar is the command's from its start to its end,
        // not each inner step's, which comes and goes.
        if (record_sink().batch_file_number() > 0) {
            FrameView& f = shell.quormain;
            f.report_progress_visible = true;
            f.report_progress_value = 0;
            f.report_label = number_text(0) + "%";
            frame_refresh();
        }
    } else if (high_ <= low_) {
        // A command that named no stretch leaves the rest of its part.
        high_ = outer_end_;
    }
    shell.progress_end = high_;
    shell.progress_high = shell.progress_low = low_;
}

ProgressSpan::~ProgressSpan()
{
    shell.progress_low = outer_low_;
    shell.progress_high = outer_high_;
    shell.progress_end = outer_end_;
    if (outermost_) {
        shell.progress_floor = -1;
        if (record_sink().batch_file_number() != 0 && shell.quormain.report_progress_visible) {
            shell.quormain.report_progress_visible = false;
            frame_refresh();
        }
    }
}

void ProgressSpan::stretch(double done, double next)
{
    const auto at = [this](double part) { return low_ + (high_ - low_) * std::clamp(part, 0.0, 1.0); };
    shell.progress_low = at(done);
    shell.progress_high = std::max(at(done), at(next));
    // The work done shows at once, also when no inner step shows progress.
    longops_detail::bar_show(0);
}

void slider_init()
{
    FrameView& f = shell.quormain;
    if (record_sink().batch_file_number() < 1) {
        if (shell.progress_start_time > -1) {
            f.status_simple = true;
            f.progress_visible = true;
        }
    } else {
        f.report_progress_visible = true;
    }
    frame_refresh();
}

void slider_remove()
{
    FrameView& f = shell.quormain;
    f.progress_visible = false;
    f.status_simple = false;
    // While a command of inner steps runs, its bar stays (ProgressSpan).
    if (record_sink().batch_file_number() != 0 && shell.progress_floor < 0)
        f.report_progress_visible = false;
    if (record_sink().batch_file_number() == 0)
        f.busy_pointer = false;
    frame_refresh();
}

void progress_count(std::int32_t& i, const std::int32_t& n)
{
    if (i > n)
        i = n;
    progress_show(i, n);
}

void progress_filepos(int file, std::int32_t record_length)
{
    std::FILE* stream = file_handle(file);
    const long position = std::ftell(stream);
    if (position < 0)
        raise_io_error(errno, file_path(file));
    const long here = position;
    if (std::fseek(stream, 0, SEEK_END) != 0)
        raise_io_error(errno, file_path(file));
    const long long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    progress_filepos_at(position, length, record_length);
}

void progress_filepos_at(long long position, long long length, std::int32_t record_length)
{
    const long unit = record_length > 1 ? record_length : 128;
    long long p = (position / unit) * unit;
    const long long t = length + 127;
    while (p > t)
        p -= 128;
    progress_show(static_cast<std::int32_t>(p), static_cast<std::int32_t>(t));
}

int progress_percent(std::int32_t i, std::int32_t n)
{
    std::int32_t from = 0, to = 0;
    return progress_percent(i, n, from, to);
}

int progress_percent(std::int32_t i, std::int32_t n, std::int32_t& from, std::int32_t& to)
{
    // It runs for every record of a long loop, whose percentage changes a
    // hundred times at most: the stretch of steps of the last one found is
    // kept, and a step inside it needs no division. The percentage never
    // falls as i grows, so the stretch is bounded by two steps that give it.
    static struct {
        std::int32_t n = 0, from = 1, to = 0; // [from, to)
        int q = 0;
    } last;
    if (n != last.n || i < last.from || i >= last.to) {
        const int q = longops_detail::percent_rounded(i, n);
        std::int64_t end = INT32_MAX;
        if (q < 100) {
            // Near where q + 1/2 percent of n lies, then to the exact step.
            end = std::max<std::int64_t>(std::int64_t{i} + 1, (2 * std::int64_t{q} + 1) * n / 200);
            while (end > std::int64_t{i} + 1 &&
                   longops_detail::percent_rounded(static_cast<std::int32_t>(end - 1), n) > q)
                --end;
            while (end < INT32_MAX && longops_detail::percent_rounded(static_cast<std::int32_t>(end), n) == q)
                ++end;
        }
        last = {n, i, static_cast<std::int32_t>(end), q};
    }
    from = last.from;
    to = last.to;
    return last.q;
}

void progress_show(std::int32_t i, std::int32_t n)
{
    fault_reached(FaultPoint::progress);
    const int q = progress_percent(i, n);
    longops_detail::bar_show(q);
    if (q % 5 == 1) {
        if (shell.progress_yield_armed) {
            shell.progress_yield_armed = 0;
            // What the command has drawn so far shows while it goes on.
            map_area_refresh();
            ui_driver().yield();
        }
    } else {
        shell.progress_yield_armed = -1;
    }
}

void main_deactivate()
{
    FrameView& f = shell.quormain;
    f.menus_enabled = false;
    f.mapview_enabled = false;
    if (longops_detail::windowless())
        f.help_enabled = false;
    frame_refresh();
}

void main_reactivate()
{
    // A batch from the menu keeps the error context for its halt message.
    if (longops_detail::windowless() || report_run_running())
        return;
    FrameView& f = shell.quormain;
    // With "/GUI" the menus stay locked; the parameter-file mode has none.
    if (!switch_present(Switch::GUI)) {
        f.menus_enabled = true;
        f.mapview_enabled = true;
    }
    frame_refresh();
    shell.error_detail_text.clear();
    shell.error_context = 0;
}

namespace longops_detail {
namespace {
// A wait for a table another run holds, at the window: the wait is said
// (in the report window during a replay, else on the status bar), the
// window works meanwhile as a long operation's does, and an Abort ends the
// wait. A run with no window waits as it always did.
struct LockWait {
    bool on = false;
    std::int16_t abort_before = 0;
    bool simple_before = false;
    std::string text_before;
};
LockWait lock_wait;

bool lock_wait_step(const std::string& table, bool waiting)
{
    if (!forms_can_show())
        return true;
    FrameView& f = shell.quormain;
    LockWait& w = lock_wait;
    if (!waiting) {
        if (w.on && record_sink().batch_file_number() <= 0) {
            f.status_simple = w.simple_before;
            f.status_simple_text = w.text_before;
            frame_refresh();
        }
        w.on = false;
        return true;
    }
    if (!w.on) {
        w = {true, shell.abort_flag, f.status_simple, f.status_simple_text};
        const std::string text = "Waiting for " + path_filename(table) + ", which another run is writing...";
        if (record_sink().batch_file_number() > 0) {
            record_sink().report(text);
        } else {
            f.status_simple = true;
            f.status_simple_text = text;
            frame_refresh();
        }
    }
    ui_driver().yield();
    return shell.abort_flag == w.abort_before;
}

const bool lock_wait_filled = table_lock_wait_hook.fill(&lock_wait_step);
const bool lock_wait_reset = register_state_reset([] { lock_wait = LockWait{}; });
} // namespace
} // namespace longops_detail

} // namespace qv
