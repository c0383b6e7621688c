// The Table Manager: the dispatch of a table command after its file choice,
// and the log sections of the two commands that change tables, COPY FIELDS
// (Copy Fields Across Tables) and REMOVE FIELDS (Delete Fields), with their
// writers and readers. The dialogs and executors of the commands plug in
// through TableCommands.
//
// Parameters (tables/state.h, shell/state.h, QuorExtend.List1):
//   COPY FIELDS    field_source_file  target table, model_origin_field its key,
//                  target_table_path  source table, model_destination_field its key,
//                  List1              the source fields to copy
//   REMOVE FIELDS  target_table_path  the table, List1 the fields to remove
#pragma once

#include "platform/hook.h"
#include "project/logwriter.h"

#include <string>

namespace qv {

// Starts the dialog of the Table Manager command in current_command.
void table_set();

// Section writers: the begin line and the keys; the executor keeps the
// returned section open while it runs, and its end writes the end line.
[[nodiscard]] LogSection table_join_dump();
[[nodiscard]] LogSection table_remove_dump();
// Section readers of the running batch.
void table_join_load();
void table_remove_load();

// The dialog front ends and executors of the Table Manager commands.
using TableCommand = void (*)();
struct TableCommands {
    Hook<TableCommand> quoradd_init{"Calculate Field dialog"};
    Hook<TableCommand> quorremo_init{"Delete Fields dialog"};
    Hook<TableCommand> quorStat_init{"Field Statistics dialog"};
    Hook<TableCommand> quorjoin_init{"Copy Fields Across Tables dialog"};
    Hook<TableCommand> table_join_effe{"COPY FIELDS executor"};
    Hook<TableCommand> table_remove_effe{"REMOVE FIELDS executor"};
};
// The commands' entries; a subsystem that builds one of them fills its entry.
TableCommands& table_commands();

} // namespace qv
