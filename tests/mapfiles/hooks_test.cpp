// The seams where higher libraries plug into lower ones: every single-slot
// hook stops the program on a second registration, and a scoped override
// puts something else in a slot and restores it.
#include "platform/hook.h"
#include "mapfiles/openfile.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/sections.h"
#include "shell/filedialogs.h"
#include "project/iomode.h"
#include "shell/iomode.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "tables/fieldload.h"
#include "tables/tablemanager.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

// Provides do-nothing functions to register, then checks that slots and section rows accept one
// registration and that overrides give back what they replaced. The registrations that must stop
// the program run inside EXPECT_DEATH, in a child process, so they leave the slots of the test
// process as they were. The override tests work in the process itself and rely on scope: the old
// value returns when the override object is destroyed.
void nothing() {}
bool no_window()
{
    return false;
}
ActiveFileList no_files()
{
    return {};
}

TEST(HooksDeathTest, ASecondRegistrationStopsTheProgram)
{
    // Pairs the name expected in the message with a call that registers once. The calls are
    // wrapped in functions so that nothing is registered while the table is built.
    const struct {
        const char* hook;
        std::function<void()> register_once;
    } cases[] = {
        {"environment change", [] { register_environment_change(&nothing); }},
        {"batch front end", [] { register_batch_front_end(&nothing); }},
        {"active files source", [] { register_active_files_source(&no_files); }},
        {"report window", [] { register_report_window(&no_window); }},
        {"Full log start", [] { register_full_log_start(&nothing); }},
        {"Full log reset", [] { register_full_reset(&nothing); }},
        {"object label source", [] { register_object_label_source({}); }},
        {"REMOVE FIELDS executor", [] { table_commands().table_remove_effe.fill(&nothing); }},
        {"Pareto dominance dialog", [] { set_open_file_services({.pareto_dialog = [] {}}); }},
        {"map window facts", [] { map_window_facts_hook().fill([] { return MapWindowFacts{}; }); }},
        {"map picture", [] { map_picture_hook().fill([] { return QImage(); }); }},
    };
    for (const auto& c : cases) {
        // Both calls sit in one statement because each death test starts from the state of the
        // parent. If the slot was filled beforehand, the first call already stops with the same
        // message.
        EXPECT_DEATH(
            {
                c.register_once();
                c.register_once();
            },
            "\"" + std::string(c.hook) + "\" is registered twice")
            << c.hook;
    }
}

TEST(HooksDeathTest, AnUnknownSectionOrASecondConnectionStopsTheProgram)
{
    EXPECT_DEATH(connect_section("FLY TO THE MOON", &nothing, &nothing), "no section \"FLY TO THE MOON\"");
    // Section names are matched by case: CREATE HULL exists, as the check further down shows, but
    // this spelling does not.
    EXPECT_DEATH(connect_section("Create Hull", &nothing, &nothing), "no section \"Create Hull\"");
    // Connected by its own library; an older name finds the same row.
    EXPECT_DEATH(connect_section("COPY FIELDS", &nothing, &nothing), "\"COPY FIELDS\" is connected twice");
    // A null second function still makes a connection, so the repeat is refused.
    EXPECT_DEATH(connect_section("CREATE HULL", &nothing, nullptr);
                 connect_section("CREATE HULL", &nothing, nullptr), "\"CREATE HULL\" is connected twice");
    EXPECT_DEATH(SectionOverride("FLY TO THE MOON", nullptr), "no section");
}

TEST(Hooks, OverridesRestoreTheSlotAndTheRow)
{
    // The full header line and the short name used by the override lead to the same row.
    const SectionRow* row = section_row("# BEGIN REMOVE FIELDS SECTION");
    ASSERT_NE(row, nullptr);
    const SectionReader connected = row->load;
    // Were the row unconnected, finding null inside the block would prove nothing.
    EXPECT_NE(connected, nullptr);
    {
        const SectionOverride removed("REMOVE FIELDS", nullptr, nullptr);
        EXPECT_EQ(row->load, nullptr);
        EXPECT_EQ(row->effe, nullptr);
    }
    EXPECT_EQ(row->load, connected);

    Hook<void (*)()> slot("test slot");
    {
        const HookOverride inside(slot, &nothing);
        EXPECT_EQ(slot.get(), &nothing);
    }
    EXPECT_FALSE(slot) << "an empty slot is empty again";
    // The earlier override did not count as a registration, so this first fill is accepted.
    slot.fill(&nothing); // and may still be filled once
    {
        const HookOverride removed(slot, nullptr);
        EXPECT_FALSE(slot);
    }
    EXPECT_EQ(slot.get(), &nothing);
    // The slot was empty while overridden, but its restored content counts as registered again.
    EXPECT_DEATH(slot.fill(&nothing), "\"test slot\" is registered twice");
}

} // namespace
} // namespace qv
