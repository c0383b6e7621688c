// A small command of the tests' own, connected to the CREATE HULL row of
// the section table: its writer, reader and executor follow the contracts
// every command's layers follow, so the runner can be tested end to end.
#pragma once

#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/sections.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "support/test_env.h"

#include <new>
#include <string>
#include <vector>

namespace qv::test {

struct HullCommand {
    std::string output;
    float factor = 0;
    bool append = false;
    std::vector<int> answers; // replies the executor got
    int runs = 0;
    bool fail = false;            // the executor meets a run-time error
    bool clean_up_clears = false; // ... and its clean-up clears abort_flag
    int questions = 1;            // how many questions the executor asks
    bool escapes = false;         // a failure outside any error way out of its own
};

inline HullCommand hull;
inline const std::string hull_first_question_as_built = "File hull.bna already exists\r\nAppend?";
inline std::string hull_first_question = hull_first_question_as_built;

inline void hull_dump_keys()
{
    log_key("NAME OUTPUT FILE:");
    log_text_value(hull.output);
    log_key("MULTIPLICATION FACTOR:");
    log_number_value(hull.factor);
    log_key("APPEND TO OUTPUT FILE?");
    bool2text(hull.append);
}

inline std::string hull_question(int k)
{
    return k == 1 ? hull_first_question : "Question number " + std::to_string(k);
}

inline void hull_load()
{
    hull = HullCommand{.output = hull.output,
                       .runs = hull.runs,
                       .fail = hull.fail,
                       .clean_up_clears = hull.clean_up_clears,
                       .questions = hull.questions,
                       .escapes = hull.escapes};
    menubutton_dump("Boundary Hull around &Map File");
    section_read("CREATE HULL", [](const std::string& key) {
        if (key == "# NAME OUTPUT FILE:")
            hull.output = batch_value();
        else if (key == "# MULTIPLICATION FACTOR:")
            hull.factor = batch_number();
        else if (key == "# APPEND TO OUTPUT FILE?")
            hull.append = text2bool();
        else
            return false;
        return true;
    });
}

inline void hull_effe()
{
    ++hull.runs;
    if (hull.escapes)
        throw std::bad_alloc();
    guarded("hull_effe", [] {
        for (int k = 1; k <= hull.questions; ++k)
            hull.answers.push_back(question_ask(hull_question(k), reply::style_yes_no, "Select Output Mode"));
        if (hull.fail)
            raise_error(61, "Disk full");
    });
    if (hull.clean_up_clears)
        shell.abort_flag = 0;
}

// Connects the test command for the life of a test.
struct HullRow {
    HullRow()
    {
        hull = HullCommand{};
        hull_first_question = hull_first_question_as_built;
    }
    // A test that changed the question leaves the next one, with or without
    // a row of its own, the question as built.
    ~HullRow() { hull_first_question = hull_first_question_as_built; }
    HullRow(const HullRow&) = delete;
    HullRow& operator=(const HullRow&) = delete;
    SectionOverride row{"CREATE HULL", &hull_load, &hull_effe};
};

} // namespace qv::test
