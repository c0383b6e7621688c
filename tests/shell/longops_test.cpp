// Long operations: the wait text and its one second, progress with its
// yields once per five percent, an Abort pressed during a yield, and the
// report window's display during a batch.
#include "shell/longops.h"

#include "platform/files.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "support/test_env.h"

#include <functional>

namespace qv {
namespace {

// Fixture for the tests of waits and progress. The program's calls reach a recording interface,
// ui: ui.frame() holds the state shown now and ui.transcript() the events in their order, so a
// test can check both the end result and the way to it.
class LongOps : public test::ProgramTest {
protected:
    // Picks the recorded progress events of one bar. A progress event carries the bar's name in
    // title and the percentage in style, so values of the report window's bar do not mix with
    // those of the main one.
    std::vector<int> progress_values(const char* bar = "main") const
    {
        std::vector<int> values;
        for (const UiEvent& e : ui.events(UiEvent::Kind::progress)) {
            if (e.title == bar)
                values.push_back(e.style);
        }
        return values;
    }
    std::vector<int> yields_at_percent;
};

TEST_F(LongOps, ProgressRunsFromZeroToHundredYieldingEveryFivePercent)
{
    message_init("Writing field X to file Y");
    EXPECT_TRUE(ui.frame().status_simple);
    EXPECT_EQ(ui.frame().status_simple_text, "Writing field X to file Y");
    EXPECT_FALSE(ui.frame().menus_enabled);
    EXPECT_TRUE(ui.frame().busy_pointer);
    // Drops the events of message_init, so that the transcript holds only what the loop below
    // causes.
    ui.clear_transcript();
    for (std::int32_t i = 0; i <= 100; ++i) {
        const std::int32_t n = 100;
        progress_count(i, n);
    }
    std::vector<int> shown;
    std::vector<int> yielded_after;
    int last = -1;
    for (const UiEvent& e : ui.transcript()) {
        // Keeps the percentage shown last, so that a yield event, which has no percentage of its
        // own, can be put down to the value it followed.
        if (e.kind == UiEvent::Kind::progress)
            shown.push_back(last = e.style);
        if (e.kind == UiEvent::Kind::yield)
            yielded_after.push_back(last);
    }
    // The loop makes 101 calls but step 0 shows nothing new on a bar that already stands at 0,
    // hence 100 events.
    ASSERT_EQ(shown.size(), 100u) << "from 1 to 100, the bar starts at 0";
    EXPECT_EQ(shown.front(), 1);
    EXPECT_EQ(shown.back(), 100);
    // Twenty yields: the first at 1 %, then one each time the percentage has gone up by five.
    EXPECT_EQ(yielded_after,
              (std::vector<int>{1, 6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56, 61, 66, 71, 76, 81, 86, 91, 96}));
    message_remove();
    EXPECT_FALSE(ui.frame().progress_visible);
    EXPECT_TRUE(ui.frame().menus_enabled);
    EXPECT_FALSE(ui.frame().busy_pointer);
}

TEST_F(LongOps, AbortPressedAtAYieldStopsTheLoop)
{
    message_init("Counting");
    const int yields_before = ui.yields;
    ui.at_yield(3, [] { shell.abort_flag = -1; }); // the report window's Abort
    std::int32_t steps = 0;
    for (std::int32_t i = 1; i <= 1000 && !shell.abort_flag; ++i) {
        // progress_count takes its step by reference and may write to it, so the loop counter is
        // handed over as a copy.
        std::int32_t k = i;
        progress_count(k, 1000);
        steps = i;
    }
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.yields - yields_before, 3);
    // The yields come at 1, 6 and 11 %. Step 105 is 10.5 %, a half that rounds to the even 10, so
    // 106 is the first step to show 11. The abort is set inside that call, and the loop condition
    // sees it before step 107.
    EXPECT_EQ(steps, 106) << "the third yield comes at 11 %, step 106 of 1000";
}

TEST_F(LongOps, PercentagesRoundHalfToEvenAndSurviveEdgeTotals)
{
    // 1, 3 and 5 of 200 are 0.5, 1.5 and 2.5 %, which give 0, 2 and 2. A total of zero or less
    // counts as finished, even at step 0, and a negative step as not begun. The cases near
    // 2147483647 need more than 32 bits once multiplied by 100.
    const struct {
        std::int32_t i, n;
        int percent;
    } cases[] = {{1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {50, 100, 50}, {0, 0, 100}, {5, 0, 100}, {-3, 10, 0},
                   {1073741823, 2147483647, 50}, {2147483647, 2147483647, 100}, {7, 2000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(progress_percent(c.i, c.n), c.percent) << c.i << " of " << c.n;
    shell.progress_start_time = 0;
    std::int32_t i = 150;
    // A step past the total is cut back to the total in the caller's own variable: 150 comes back
    // as 100.
    progress_count(i, 100);
    EXPECT_EQ(i, 100);
    EXPECT_EQ(ui.frame().progress_value, 100);
    std::int32_t none = 0;
    EXPECT_NO_THROW(progress_count(none, 0));
}

// The percentage of a step is the same whatever came before it: loops up,
// down, by jumps and over totals that change between calls.
TEST_F(LongOps, PercentagesDoNotDependOnTheStepsBefore)
{
    // A plain reference calculation that keeps nothing between calls. The total is tested before
    // the step, so 0 of 0 is 100, and 64 bits hold 100 * i for the largest 32-bit step.
    const auto worked = [](std::int64_t i, std::int64_t n) {
        if (n <= 0)
            return 100;
        if (i <= 0)
            return 0;
        if (i >= n)
            return 100;
        // 100 i / n to the nearest, a half to the even one.
        const std::int64_t whole = 100 * i / n, twice_rest = 2 * (100 * i % n);
        // For 3 of 200, whole is 1 and twice_rest is 200, equal to n: a tie, and as 1 is odd it
        // goes up to 2. For 5 of 200 there is the same tie, but whole is 2, already even, and
        // stays.
        return static_cast<int>(whole + (twice_rest > n || (twice_rest == n && whole % 2 == 1) ? 1 : 0));
    };
    // A fixed seed gives the same jumps in each run, so a failure can be repeated.
    std::uint32_t seed = 11;
    // The low eight bits are dropped because in a generator of this kind they repeat after short
    // periods. What is left has 24 bits.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const std::int32_t n : {1, 2, 3, 7, 99, 100, 101, 199, 200, 201, 1000, 8000, 65537, 0, -4}) {
        std::vector<std::int32_t> steps;
        // Both sweeps go two steps beyond each end, so the limits at 0 and at the total are
        // crossed in both directions. For totals of zero or less std::max still leaves the steps
        // from -2 to 2.
        for (std::int32_t i = -2; i <= std::max(n, 0) + 2; ++i)
            steps.push_back(i);
        for (std::int32_t i = std::max(n, 0) + 2; i >= -2; --i)
            steps.push_back(i);
        // Random jumps over the same range: for n = 100 the remainder is 0 to 104 and the step -2
        // to 102.
        for (int k = 0; k < 500; ++k)
            steps.push_back(static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(std::max(n, 1) + 5)) - 2);
        for (const std::int32_t i : steps)
            ASSERT_EQ(progress_percent(i, n), worked(i, n)) << i << " of " << n;
        // Two loops in turn, as a loop inside another.
        for (const std::int32_t i : steps) {
            // The calls alternate between the totals n and n + 1. Anything remembered for one
            // total must not answer for the other.
            ASSERT_EQ(progress_percent(i, n), worked(i, n)) << i << " of " << n;
            ASSERT_EQ(progress_percent(i / 2, n + 1), worked(i / 2, n + 1)) << i / 2 << " of " << n + 1;
        }
    }
    for (const std::int32_t n : {2147483647, 2147483600, 1073741825}) {
        // The counter has 64 bits because the last addition can go past the largest 32-bit value
        // before the condition ends the loop. The uneven stride, n / 997 plus 0 to 2, keeps the
        // steps from falling into a regular pattern.
        for (std::int64_t i = 0; i <= n; i += n / 997 + next() % 3)
            ASSERT_EQ(progress_percent(static_cast<std::int32_t>(i), n), worked(i, n)) << i << " of " << n;
        for (int k = 0; k < 2000; ++k) {
            // One draw has only 24 bits, so two are joined to 32 before the remainder is taken.
            // Otherwise steps above 16777215 would never come up.
            const auto i = static_cast<std::int32_t>((std::uint64_t{next()} << 8 | (next() & 255)) % std::uint64_t(n));
            ASSERT_EQ(progress_percent(i, n), worked(i, n)) << i << " of " << n;
        }
    }
}

// A loop that tells its progress through PercentSteps shows what it would
// show telling every step: the steps it leaves out are those inside the
// stretch of the percentage shown.
TEST_F(LongOps, PercentStepsShowWhatEveryStepWould)
{
    shell.progress_start_time = 0;
    // Runs one loop on a freshly opened display and returns the values its bar showed. They are
    // read before message_remove, so neither the opening nor the closing of the display adds to
    // them.
    const auto shown = [&](const std::function<void()>& loop) {
        message_init("Counting");
        ui.clear_transcript();
        loop();
        std::vector<int> values = progress_values();
        message_remove();
        return values;
    };
    // Totals below 100 make the bar jump several percent at a step, while the large ones have many
    // steps to one percent, where PercentSteps has something to leave out.
    for (const std::int32_t n : {1, 2, 7, 199, 200, 201, 8000, 65537}) {
        // Up, again from the start, then back down: each step as it comes.
        std::vector<std::int32_t> steps;
        for (std::int32_t i = 1; i <= n; ++i)
            steps.push_back(i);
        for (std::int32_t i = 1; i <= n / 2; ++i)
            steps.push_back(i);
        for (std::int32_t i = n; i >= 1; i -= 3)
            steps.push_back(i);
        const std::vector<int> every = shown([&] {
            for (std::int32_t i : steps)
                progress_count(i, n);
        });
        const std::vector<int> stepped = shown([&] {
            // Made once for the whole sequence, so the restart and the way back down also test
            // steps that lie below the stretch it holds.
            PercentSteps progress(n);
            for (const std::int32_t i : steps)
                progress.at(i);
        });
        EXPECT_EQ(stepped, every) << n << " steps";
        // Two empty lists would be equal too, so this makes sure that something was shown.
        EXPECT_FALSE(stepped.empty());
        std::int32_t from = 0, to = 0;
        for (const std::int32_t i : {1, n / 3, n - 1, n}) {
            // This form also returns the stretch of steps that share the percentage, from included
            // and to excluded. Of 200 steps, step 66 is 33 % and step 67, at 33.5 %, already shows
            // 34, so to is 67.
            const int q = progress_percent(i, n, from, to);
            ASSERT_TRUE(from <= i && i < to) << i << " of " << n;
            // The percentage never falls as the step grows, so checking the two ends of the
            // stretch covers the steps between them.
            for (const std::int32_t j : {from, to - 1})
                EXPECT_EQ(progress_percent(j, n), q) << j << " of " << n;
            // The stretch of the last steps may end beyond n, where the percentage stays at 100
            // and no different value follows.
            if (to <= n) {
                EXPECT_NE(progress_percent(to, n), q) << to << " of " << n;
            }
        }
    }
}

// The bar goes 1, 6, 3, 1, 6. The first climb gives no yield; the way back down and the second
// jump to 6 together give one, although the values between 1 and 6 were skipped.
TEST_F(LongOps, JumpingPastTheYieldPointYieldsOnlyOnce)
{
    shell.progress_start_time = 0;
    const int before = ui.yields;
    progress_show(1, 100);
    progress_show(6, 100);
    EXPECT_EQ(ui.yields - before, 0) << "not armed: nothing below 1 % came first";
    progress_show(3, 100);
    progress_show(1, 100);
    progress_show(6, 100);
    EXPECT_EQ(ui.yields - before, 1);
}

TEST_F(LongOps, WaitTextStaysOneSecond)
{
    message_init("Quick");
    // The clock is the test's own and is moved by hand; the pause is recorded as an event with its
    // seconds as text.
    ui.clock += 0.3;
    message_remove();
    const auto pauses = ui.events(UiEvent::Kind::pause);
    ASSERT_EQ(pauses.size(), 1u);
    // 0.3 of the one second has passed, so 0.7 is left to wait. The tolerance allows for
    // floating-point subtraction and the conversion to text.
    EXPECT_NEAR(std::stod(pauses[0].text), 0.7, 1e-9);
    ui.clear_transcript();
    message_init("Slow");
    ui.clock += 2.5;
    message_remove();
    EXPECT_TRUE(ui.events(UiEvent::Kind::pause).empty());
}

TEST_F(LongOps, DuringABatchTheReportWindowShowsTextAndProgress)
{
    // A batch file number other than 0 marks a running batch, which sends the text and the bar to
    // the report window.
    project.batch_file_number = 7;
    message_init("Writing field X");
    EXPECT_EQ(project.report_lines, std::vector<std::string>({"   Writing field X"}));
    EXPECT_TRUE(ui.frame().menus_enabled) << "no menu lock during a replay";
    EXPECT_FALSE(ui.frame().busy_pointer);
    EXPECT_TRUE(ui.frame().report_progress_visible);
    progress_show(45, 100);
    EXPECT_EQ(ui.frame().report_label, " 45%");
    // Outside a ProgressSpan the bar may move back, here from 45 to 30.
    progress_show(30, 100);
    EXPECT_EQ(ui.frame().report_progress_value, 30);
    EXPECT_EQ(ui.frame().report_label, " 30%") << "the label says what the bar shows";
}

// The scope guard closes its display on every way out but an error, which
// leaves it to the error report and the clean-up after it.
TEST_F(LongOps, ALongOperationClosesAtItsScopesEndButNotUnderAnError)
{
    {
        LongOperation wait;
        wait.open("Quick");
        EXPECT_TRUE(ui.frame().progress_visible);
    }
    EXPECT_FALSE(ui.frame().progress_visible);
    EXPECT_TRUE(ui.frame().menus_enabled);
    // Set before the failure, so that the check in the handler can tell whether closing the
    // operation changed it.
    shell.error_context = 62;
    try {
        // Declared inside the try block, so its destructor runs while the exception unwinds the
        // stack, before the handler looks at the display.
        LongOperation wait;
        wait.open("Failing");
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(ui.frame().progress_visible) << "still open for the error report";
        EXPECT_EQ(shell.error_context, 62) << "the error's context is kept for its report";
    }
}

// A command made of inner steps, each a long operation of its own that runs
// its bar from 0 to 100: on the main window's bar and on the report window's
// during a batch, the bar shows the command's progress and never moves back.
TEST_F(LongOps, InnerStepsOfOneCommandFillOneBarThatNeverMovesBack)
{
    // The same expectations hold for the main bar, with 0, and for the report window's bar, with
    // 7.
    for (const int batch : {0, 7}) {
        SCOPED_TRACE(batch);
        project.batch_file_number = static_cast<std::int16_t>(batch);
        const auto bar = [this, batch] { return batch ? ui.frame().report_progress_value : ui.frame().progress_value; };
        const auto step_to = [](std::int32_t last) {
            for (std::int32_t i = 0; i <= last; ++i)
                progress_show(i, 100);
        };
        {
            ProgressSpan command;
            message_init("Step 1");
            step_to(60);
            EXPECT_EQ(bar(), 0) << "no stretch named: the bar holds";
            message_remove();
            // The stretch maps an inner step's 0 to 100 % onto this part of the command's bar: 60
            // % of the first half is 30, and 100 % is 50.
            command.stretch(0, 0.5);
            message_init("Step 2");
            step_to(60);
            EXPECT_EQ(bar(), 30);
            step_to(100);
            EXPECT_EQ(bar(), 50);
            message_remove();
            command.stretch(0.5, 1);
            message_init("Step 3");
            EXPECT_EQ(bar(), 50) << "a new step starts where the command stands";
            step_to(50);
            EXPECT_EQ(bar(), 75);
            // 10 % of the second half would be 55, below the 75 already shown, so the bar holds.
            progress_show(10, 100);
            EXPECT_EQ(bar(), 75) << "a loop that restarts inside the step";
            // The end of this stretch is 40, which is also below 75.
            command.stretch(0.2, 0.4);
            progress_show(100, 100);
            EXPECT_EQ(bar(), 75) << "a command that says it stands lower";
            if (batch) {
                EXPECT_EQ(ui.frame().report_label, " 75%");
            }
            message_remove();
        }
        message_init("The next command");
        progress_show(20, 100);
        EXPECT_EQ(bar(), 20) << "the next command has its own bar";
        message_remove();
    }
}

// During a batch the report window's bar is the command's: shown from the
// command's start, at the work it has done even when no inner step shows
// progress, kept while its inner steps come and go, and removed at its end.
TEST_F(LongOps, ACommandsReportBarStaysFromItsStartToItsEnd)
{
    project.batch_file_number = 7;
    {
        ProgressSpan command;
        EXPECT_TRUE(ui.frame().report_progress_visible) << "shown with the command";
        EXPECT_EQ(ui.frame().report_progress_value, 0);
        command.stretch(0.25, 0.5);
        EXPECT_EQ(ui.frame().report_progress_value, 25) << "the work done, without an inner step";
        EXPECT_EQ(ui.frame().report_label, " 25%");
        message_init("Step");
        progress_show(100, 100);
        message_remove();
        EXPECT_TRUE(ui.frame().report_progress_visible) << "an inner step's end leaves the bar";
        EXPECT_EQ(ui.frame().report_progress_value, 50);
    }
    EXPECT_FALSE(ui.frame().report_progress_visible) << "the command's end removes it";
    message_init("The next command");
    EXPECT_TRUE(ui.frame().report_progress_visible);
    message_remove();
    EXPECT_FALSE(ui.frame().report_progress_visible) << "a plain step's end removes its bar";
}

TEST_F(LongOps, ASpanInsideOneThatNamedNoStretchHasTheRestOfTheBar)
{
    shell.progress_start_time = 0;
    ProgressSpan model;
    // A stretch whose start and end are equal marks a place, 20 %, but gives inner steps no
    // length.
    model.stretch(0.2, 0.2);
    {
        ProgressSpan rounds;
        // The inner span has 20 to 100 for itself. Its second half begins at 20 + 0.5 * 80 = 60,
        // so 50 % of that shows 80.
        rounds.stretch(0.5, 1);
        progress_show(50, 100);
        EXPECT_EQ(ui.frame().progress_value, 80) << "halfway between 60 and 100";
    }
    progress_show(100, 100);
    EXPECT_EQ(ui.frame().progress_value, 80) << "the outer command's stretch ends at 20: the bar holds";
    const int before = ui.yields;
    for (std::int32_t i = 0; i <= 100; ++i)
        progress_show(i, 100);
    EXPECT_EQ(ui.yields - before, 20) << "the inner step yields once per five of its own percent";
}

TEST_F(LongOps, AMenuReplaysModelSectionKeepsTheMenusOffAndTheWaitPrompt)
{
    // A replay from the menu, and its model section's own run modes.
    for (const int model_mode : {4, 11, 12}) {
        SCOPED_TRACE(model_mode);
        // The saved mode says that a replay from the menu is running while io_mode holds the
        // section's own mode, so the current mode alone cannot decide whether the menus may come
        // back.
        shell.io_mode_saved = io::batch_menu;
        shell.io_mode = static_cast<std::int16_t>(model_mode);
        // Emptied so that a text left by the round before cannot satisfy the check of the prompt.
        shell.status_panel.clear();
        statusbar_change(prompt::wait);
        main_deactivate();
        ASSERT_FALSE(ui.frame().menus_enabled);
        statusbar_change(prompt::idle);
        EXPECT_FALSE(ui.frame().menus_enabled) << "the menus stay off until the replay ends";
        EXPECT_EQ(shell.status_panel, "Please wait a second...");
    }
    // The replay over: the menus come back.
    shell.io_mode = io::interactive;
    shell.io_mode_saved = io::interactive;
    statusbar_change(prompt::idle);
    EXPECT_TRUE(ui.frame().menus_enabled);
    EXPECT_EQ(shell.status_panel, "Click to any option in the main menu bar");
}

TEST_F(LongOps, FilePositionCountsBlocksOrRecords)
{
    test::write_file(workspace.file("text.txt"), std::string(10000, 'x'));
    shell.progress_start_time = 0;
    const int n = file_free();
    file_open(n, workspace.file("text.txt"), OpenMode::input);
    // Position 4146 lies 50 bytes into a block of 128. Counted by whole blocks it is 4096, or 40.4
    // %, while the exact position would round to 41.
    std::fseek(file_handle(n), 32 * 128 + 50, SEEK_SET);
    progress_filepos(n, 0);
    EXPECT_EQ(ui.frame().progress_value, 40) << "4096 of 10127";
    std::fseek(file_handle(n), 600, SEEK_SET);
    // With 12 as the second argument the position counts in full: 600 is 5.9 % and shows 6. Whole
    // blocks of 128 would make it 512, which shows 5.
    progress_filepos(n, 12);
    EXPECT_EQ(ui.frame().progress_value, 6) << "600 of 10127";
    EXPECT_EQ(std::ftell(file_handle(n)), 600) << "the read position stays";
    file_close(n);
}

} // namespace
} // namespace qv
