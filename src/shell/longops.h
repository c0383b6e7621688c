// Long operations: a command that takes noticeable time opens a bracket with
// message_init (wait text, progress display, hourglass, menus locked),
// reports its steps with progress_count or progress_filepos, which yield to
// the window system about once per five percent so that the report window's
// Abort works, and closes it with message_remove after at least one second.
// During a batch the wait text and the progress go to the report window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace qv {

void message_init(const std::string& text);
void message_remove();

// One long operation's display: open() starts it with message_init, close()
// ends it with message_remove, once however often it is called, and a display
// still open when the scope ends is closed then. A command closes it itself
// where the order matters, such as after its error report. An error on its
// way out of the scope leaves the display open, as a hand-written pair
// would: closed here, before the error report, it would clear the error's
// context; the command's clean-up or the next long operation closes it.
class LongOperation {
public:
    LongOperation() = default;
    explicit LongOperation(const std::string& text) { open(text); }
    ~LongOperation()
    {
        if (std::uncaught_exceptions() <= unwinding_)
            close();
    }
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    void open(const std::string& text)
    {
        message_init(text);
        open_ = true;
    }
    void close()
    {
        if (!open_)
            return;
        open_ = false;
        message_remove();
    }
    bool is_open() const { return open_; }

private:
    bool open_ = false;
    int unwinding_ = std::uncaught_exceptions();
};

// A command made of inner steps that are long operations of their own: while
// it lives, the bars show the command's progress, not each step's. The inner
// steps' 0 to 100 % fill the stretch the command names with `stretch`, within
// the stretch of an enclosing span (the whole bar for the outermost), and the
// bar never moves back while the outermost span lives. Until the command
// names a stretch the bar holds where it stands; a span inside one that
// named none has the rest of the enclosing part.
class ProgressSpan {
public:
    ProgressSpan();
    ~ProgressSpan();
    ProgressSpan(const ProgressSpan&) = delete;
    ProgressSpan& operator=(const ProgressSpan&) = delete;

    // The command has done `done` of its work (0 to 1) and its next inner
    // steps take it to `next`.
    void stretch(double done, double next);

private:
    double low_, high_; // the span's own part of the bar
    double outer_low_, outer_high_, outer_end_;
    bool outermost_;
};

void slider_init();
void slider_remove();
// Progress of step i of n; an i past n is set back to n.
void progress_count(std::int32_t& i, const std::int32_t& n);
// Progress of reading the open file `file`: by records of `record_length`
// bytes when that is above 1, else by blocks of 128 bytes.
void progress_filepos(int file, std::int32_t record_length);
// The same for a reader that stands at `position` of a file of `length` bytes.
void progress_filepos_at(long long position, long long length, std::int32_t record_length);
// Shows i of n as a percentage, within a running ProgressSpan's stretch; a
// total of 0 or less counts as done.
void progress_show(std::int32_t i, std::int32_t n);
// The percentage of i of n, rounded half to even.
int progress_percent(std::int32_t i, std::int32_t n);
// The same, with the steps [from, to) that give that percentage too.
int progress_percent(std::int32_t i, std::int32_t n, std::int32_t& from, std::int32_t& to);

// The progress of a loop over `count` records, told record by record: the
// bar moves by whole percents, so a record that leaves it where it stands
// has nothing new to show and is not passed on.
class PercentSteps {
public:
    explicit PercentSteps(std::int32_t count) : count_(count) {}
    void at(std::int32_t done)
    {
        // Inside the stretch of the percentage shown, nothing is new.
        if (done >= from_ && done < to_ && done < count_)
            return;
        if (const int q = progress_percent(done, count_, from_, to_); q != shown_ || done >= count_) {
            shown_ = q;
            progress_count(done, count_);
        }
    }

    // After at(done): the last step up to which at() shows nothing new.
    std::int32_t quiet_through(std::int32_t done) const
    {
        return done >= from_ && done < to_ && done < count_ ? std::min(to_, count_) - 1 : done;
    }

private:
    std::int32_t count_;
    int shown_ = -1;
    std::int32_t from_ = 0, to_ = 0; // [from_, to_): the steps that give shown_
};

// Locks and unlocks the top-level menus and the map picture.
void main_deactivate();
// Unlocks the menus and clears the error context and detail of the last
// command (not in window-less runs and menu batches, where the batch halt
// message still reads them).
void main_reactivate();

} // namespace qv
