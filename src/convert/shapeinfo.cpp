// The counts of a shapefile for View File, from the checked reader.
#include "convert/foreign.h"
#include "convert/shapefile.h"
#include "mapfiles/fileinfo.h"
#include "shell/errors.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"

namespace qv {

namespace shapeinfo_detail {
namespace {

// Walks every record once and builds the text for View File from the totals. A null shape counts
// as an object and as a ghost; a point counts as an object only, so a file of points shows neither
// parts nor vertices.
std::string shape_counts(const std::string& path)
{
    const std::string bytes = file_bytes(path_expand(path));
    long long objects = 0, parts = 0, vertices = 0, ghosts = 0;
    try {
        shape::Reader reader(bytes);
        for (shape::Record r; reader.next(r);) {
            ++objects;
            if (r.type == shape::null_shape) {
                ++ghosts;
                continue;
            }
            if (r.type == shape::point)
                continue;
            parts += r.part_count;
            vertices += r.point_count;
            // A record of another type with no parts and no points is a ghost too, just like a
            // null shape.
            if (r.part_count == 0 && r.point_count == 0)
                ++ghosts;
        }
    } catch (const shape::ShapeFault& fault) {
        raise_condition(fault.what());
    }
    std::string text;
    if (objects > 0)
        text += "Number of objects:" + number_text(objects) + crlf;
    else
        text += std::string("File can't be read by ") + product_name;
    // Printed only when some object has several parts: 3 objects with 5 parts give the line, 3
    // objects with 3 parts do not.
    if (objects < parts)
        text += "Number of parts:  " + number_text(parts) + crlf;
    if (vertices > 0)
        text += "Number of vertices:" + number_text(vertices);
    if (ghosts > 0)
        text += std::string(crlf) + "Number of ghost objects:" + number_text(ghosts) + crlf +
                "(ghost object has no spatial reference)";
    return text;
}

const bool filled = shape_full_info.fill(shape_counts);

} // namespace
} // namespace shapeinfo_detail

} // namespace qv
