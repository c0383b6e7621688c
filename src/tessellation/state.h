// Program-wide state of the tessellation commands: the parameters that the
// dialog and the TESSELLATION section fill and the executor reads.
//
// Who moves what:
//   tessellation_params   the Quortess form (OK), tessellation_load
#pragma once

#include <cstdint>

namespace qv {

// tile_type: 0 triangles, 1 squares, 2 hexagons, 3 bricks.
// frame_option: 0 full view, 1 same area, 2 all areas.
// output_kinds: bit 1 BNA file, bit 2 map file set.
struct TessellationParams {
    std::int16_t tile_type = 1;
    float side_length = 0;
    std::int16_t vertices_inside_frame = 1;
    std::int16_t frame_option = 0;
    std::int16_t output_kinds = 1;
};

struct TessellationState {
    TessellationParams tessellation_params;
};
extern TessellationState tessellation;

} // namespace qv
