// The long-operation display of the BNA routines. The text reaches the status
// bar; abort requests arrive through abort_flag.
#include "bna/longop.h"

#include "shell/statusbar.h"

namespace qv::bnaio {

void longop_begin(const std::string&)
{
    statusbar_change(prompt::wait);
}

void longop_end()
{
    statusbar_change(prompt::idle);
}

void longop_filepos(int)
{
}

void longop_count(std::int64_t, std::int64_t)
{
}

}  // namespace qv::bnaio
