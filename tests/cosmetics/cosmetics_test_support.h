// What the cosmetics tests share.
#pragma once

#include <cstddef>

namespace qv::test {

// The symbology arrays' index of class `c` of `family`, 32 classes a family.
inline std::size_t palette_entry(int family, int c)
{
    return static_cast<std::size_t>(family * 32 + c);
}

} // namespace qv::test
