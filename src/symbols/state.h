// Program-wide state of the proportional symbols: the value lists of the
// origins and destinations that the symbol dialog, the DISPLAY SYMBOLOGY
// reader and the service-location step fill, and the captions of the three
// commands. The settings themselves are the map window's
// (mapview.symbol_display), since its legend sample draws them.
//
// Who moves what:
//   origin_values, destination_values   QuorBars' field list, display_symbology_load
//                                       (record n: the n-th location of the file,
//                                       element 1 its value)
#pragma once

#include "tables/fieldload.h"

#include <vector>

namespace qv {

namespace symbol_caption {
inline constexpr const char* origin = "Show &Symbols from Origin File";
inline constexpr const char* destination = "Show S&ymbols from Destination File";
inline constexpr const char* intrazonal = "Show I&ntrazonal interaction as Symbols";
} // namespace symbol_caption

// The kind of run, from current_command.
enum class SymbolKind { none, origins, destinations, intrazonal };
SymbolKind symbol_kind();

struct SymbolsState {
    std::vector<LocationRecord> origin_values;
    std::vector<LocationRecord> destination_values;
};

extern SymbolsState symbols;

} // namespace qv
