// Helpers of the map window tests: applying a view and reading pixels.
#pragma once

#include "mapview/state.h"
#include "mapview/view.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

namespace qv::test {

inline ViewOutcome apply_view(float xmin, float ymin, float xmax, float ymax)
{
    workspace.view_extent = {xmin, ymin, xmax, ymax};
    return view_apply();
}

// Picture twips as whole pixels.
inline int px(double twips)
{
    return static_cast<int>(twips / twips_per_pixel + 0.5);
}

} // namespace qv::test
