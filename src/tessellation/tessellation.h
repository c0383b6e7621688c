// The tessellation commands: regular tiles over the view and Voronoi
// polygons, from the dialog or a replayed TESSELLATION section. The tile
// file, one closed BNA polygon record per tile, is the BNA result itself;
// an optional criteria stage keeps only the tiles with enough vertices in
// the chosen frame; novertex turns the tile file into a map file set.
#pragma once

#include "project/logwriter.h"
#include "tessellation/state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr const char* regular_caption = "&Regular Tessellation";
inline constexpr const char* voronoi_nodes_caption = "Voronoi &Map file (nodes)";
inline constexpr const char* voronoi_origins_caption = "Voronoi &Origins";
inline constexpr const char* voronoi_destinations_caption = "Voronoi &Destinations";

// The tile kind of current_command: 0 regular, 1 to 3 Voronoi around nodes,
// origins, destinations; -1 for a command that is none of the four.
int tessellation_kind(const std::string& command);

// Why the parameters cannot run over `view`, or "" when they can.
std::string tessellation_refusal(const TessellationParams& p, const struct WorkExtent& view);

void tessellation_effe();
LogSection Tessellation_dump();
void tessellation_load();

// One tile of a tile file: its label with the double quotes and its points,
// the closing point included.
struct Tile {
    std::string label;
    std::vector<float> x, y;
};
// A tile file's coordinate: a number by the one rule that a Single holds
// (number_read_single); none otherwise.
std::optional<float> tile_coordinate(std::string_view text);
// Reads a tile file; false with `why` set when a record is malformed.
bool tile_file_read(const std::string& path, std::vector<Tile>& tiles, std::string& why);
// Appends a tile record in the tile file's format.
void tile_record_text(std::string& out, const Tile& tile);

// Keeps the tiles with enough vertices in the frame of frame_option; grows
// work_extent as the kept tiles need. Returns the tiles kept.
std::vector<Tile> tiles_select(const std::vector<Tile>& tiles, const TessellationParams& p);

} // namespace qv
