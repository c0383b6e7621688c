// A shapefile set of arbitrary bytes (main file, then the table) through
// the checked reader, the counts of View File and the conversion to BNA as
// a replay runs it, labelled by the column NAME.
#include "fuzz_support.h"

#include "convert/convert.h"
#include "convert/shapefile.h"
#include "convert/state.h"
#include "mapfiles/fileinfo.h"
#include "project/state.h"
#include "shell/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        const auto members = fuzz::split_members(data, size, 2);
        const std::string shp = fuzz::write_member("set.shp", members[0]);
        fuzz::write_member("set.shx", members[0]);
        fuzz::write_member("set.dbf", members.size() > 1 ? members[1] : std::string_view());
        try {
            shape::Reader reader(members[0]);
            for (shape::Record record; reader.next(record);) {
            }
        } catch (const shape::ShapeFault&) {
        }
        (void)info_full_text(shp);
        project.batch_file_number = 1;
        convert.field_choice_name = "NAME            T        ";
        shell.input_file_path = shell.input_dataset_name = shp;
        shell.output_file_path = shell.result_file_path = fuzz::workspace_file("out.bna");
        conv_Shape2BNA_effe();
        project.batch_file_number = 0;
    });
    return 0;
}
