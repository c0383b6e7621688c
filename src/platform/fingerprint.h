// A fast fingerprint of a file's bytes (not a cryptographic one): a copy, a
// move or a touch keeps it, an edit changes it.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The fingerprint of the first `size` bytes of the file open at `fd`, as 16
// hex digits: a file of up to 64 MiB is read whole; of a larger one (a large
// table's matrix or index, which nobody edits by hand) 256 blocks of 64 KiB
// spread evenly from its first byte to its last, so that it costs the same
// whatever the file's size. False when the file cannot be read or proves
// shorter.
bool bytes_fingerprint(int fd, std::uint64_t size, std::string& out);

} // namespace qv
