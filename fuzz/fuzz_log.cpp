// A command log of arbitrary text replayed as a batch chosen from the menu,
// with every command of the program connected.
#include "fuzz_support.h"

#include "project/batchfile.h"
#include "shell/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        shell.input_file_path = fuzz::write_member("batch.flg", {reinterpret_cast<const char*>(data), size});
        shell.io_mode = io::batch_menu;
        batchfile_set();
    });
    return 0;
}
