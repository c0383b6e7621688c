// Voronoi polygons around the selected nodes ("N"), origins ("R") or
// destinations ("C") of "RC data" inside the frame: whole cells over the
// view, or cut to the ring group of the area that holds each location
// (frame options 1 "Same Area" and 2 "All Areas"), a location alone in its
// group taking the group's outline. Each polygon is one tile record.
#pragma once

#include "tessellation/voronoi_clip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class MapGeometry;
struct AreaRecord;

// Writes the polygons of the kind to the open tile file `tile_file_number`;
// tile_count becomes the number of locations taken. Locations at one place
// are listed in Vor_Dupl.txt of the workspace folder and the user is asked
// whether to go on. Any failure ends the run with the message naming the
// location in hand and abort_flag -1; records written stay.
void voronoi_effe(int tile_file_number, const std::string& kind, std::int32_t& tile_count);

// One "N" row of "RC data" per edge end of the active map file set, after
// the "N" rows of an earlier run are deleted.
void voronoi_node_rows();

// The rings of the ring group that starts at ring-list position `first` of
// the open area map's area `record`: the outer ring clockwise, then its
// islands anticlockwise, each closed, with repeated points dropped.
std::vector<Ring> ring_group_read(const MapGeometry& geo, const AreaRecord& record, std::int32_t first);

// The tile record of a group's outline: the outer ring, then each island
// followed by the outline's first point, repeated points dropped also
// across the seams.
std::string outline_record(const std::string& label, const std::vector<Ring>& group);

// The tile record of a piece: its outline, then each island followed by
// the outline's first point.
std::string piece_record(const std::string& label, const Piece& piece);

// A coordinate as the location and outline arrays hold it: the Single
// value taken through its decimal text.
double single_as_double(float value);

} // namespace qv
