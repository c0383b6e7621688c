// A MapInfo interchange pair of arbitrary text (MIF, then MID) through the
// conversion to BNA as a replay runs it, labelled by the column "name", and
// a MOSS file of the same text through the check, the scan and its
// conversion.
#include "fuzz_support.h"

#include "convert/convert.h"
#include "convert/moss.h"
#include "convert/state.h"
#include "project/state.h"
#include "shell/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        const auto members = fuzz::split_members(data, size, 2);
        const std::string mif = fuzz::write_member("pair.mif", members[0]);
        fuzz::write_member("pair.mid", members.size() > 1 ? members[1] : std::string_view());
        project.batch_file_number = 1;
        convert.field_choice_name = "name            C        ";
        shell.input_file_path = shell.input_dataset_name = mif;
        shell.output_file_path = shell.result_file_path = fuzz::workspace_file("out.bna");
        conv_MIF2BNA_effe();
        const std::string ee = fuzz::write_member("file.ee", members[0]);
        shell.abort_flag = 0;
        shell.input_file_path = shell.input_dataset_name = ee;
        conv_Moss2BNA_effe();
        project.batch_file_number = 0;
    });
    return 0;
}
