// The proportional symbols' program-wide state.
#include "symbols/state.h"

#include "platform/state_registry.h"
#include "shell/numtext.h"
#include "shell/state.h"

namespace qv {

// Keeps the value lists that the symbol code shares, empties them when the registered state reset
// runs, and works out the kind of symbol run by comparing current_command with the three captions.
SymbolsState symbols;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { symbols = SymbolsState{}; });

bool state_command_of(const char* caption)
{
    // Only current_command is lower-cased here, so caption2command has to yield lower case for a
    // match.
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}
} // namespace
} // namespace state_detail

SymbolKind symbol_kind()
{
    if (state_detail::state_command_of(symbol_caption::origin))
        return SymbolKind::origins;
    if (state_detail::state_command_of(symbol_caption::destination))
        return SymbolKind::destinations;
    if (state_detail::state_command_of(symbol_caption::intrazonal))
        return SymbolKind::intrazonal;
    return SymbolKind::none;
}

} // namespace qv
