// Map edges to BNA lines, whole or cut at attachment points.
#include "bna/edge2bna.h"

#include "bna/bna_format.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "shell/errors.h"
#include "shell/quorextend.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace qv {

namespace edge2bna_detail {
namespace {
// Coordinates stay in float and compare exactly, with no tolerance. Tests such as "the attachment
// lies on the vertex" hold only when the text in the list reads back to the very same float.
struct EdgePoint {
    float x = 0, y = 0;
    bool operator==(const EdgePoint&) const = default;
};

struct Attachment {
    std::int32_t edge = 0;
    std::int32_t segment = 0; // .006 record of the segment's first vertex
    EdgePoint at;
    double distance = 0;
    EdgePoint location;
    char kind = ' ';
    std::string label;
};

float number_of(const std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// The edge number comes from the first ten characters, the other fields by splitting at blanks;
// the position is read only to step over it. Whatever follows the eighth field is kind and label
// together, so a label may hold blanks: "Rnorth gate" gives kind 'R' and label "north gate". With
// nothing there, kind stays ' '. A number field that is absent reads as 0.
Attachment parse_entry(const std::string& entry)
{
    Attachment a;
    a.edge = static_cast<std::int32_t>(std::strtol(entry.substr(0, 10).c_str(), nullptr, 10));
    std::istringstream in(entry);
    std::string edge, segment, position, ax, ay, distance, lx, ly;
    in >> edge >> segment >> position >> ax >> ay >> distance >> lx >> ly;
    std::string rest;
    std::getline(in, rest);
    rest = trim_blanks(rest);
    a.segment = static_cast<std::int32_t>(std::strtol(segment.c_str(), nullptr, 10));
    a.at = {number_of(ax), number_of(ay)};
    a.distance = std::strtod(distance.c_str(), nullptr);
    a.location = {number_of(lx), number_of(ly)};
    if (!rest.empty()) {
        a.kind = rest[0];
        a.label = rest.substr(1);
    }
    return a;
}

EdgePoint vertex(std::int32_t record)
{
    const VertexRecord v = vertex_get(record);
    return {v.x, v.y};
}

// The count goes out negative, which marks a BNA line: three points give -3.
void write_line(int file, const std::string& label, const std::string& second, const std::vector<EdgePoint>& points)
{
    file_print_line(file, bnaio::header_text(label, second, -static_cast<std::int32_t>(points.size())));
    for (const EdgePoint& p : points)
        file_print_line(file, bnaio::xy_text(p.x, p.y));
}

// A piece of the edge: written when it holds two points that differ.
void write_piece(int file, const std::string& label, const std::string& second, const std::vector<EdgePoint>& points)
{
    // A single point is left when an attachment sits on the edge's first vertex, since add_point
    // drops the repeat; no line is written for it.
    if (points.size() < 2 || (points.size() == 2 && points[0] == points[1]))
        return;
    write_line(file, label, second, points);
}

// Drops only a point equal to the one just before it, so an edge may still return to an earlier
// place.
void add_point(std::vector<EdgePoint>& points, const EdgePoint& p)
{
    if (points.empty() || !(points.back() == p))
        points.push_back(p);
}
} // namespace
} // namespace edge2bna_detail

// An entry of another edge ends the loop without moving list_position. Edges must therefore be
// passed in the order of the list, or the entries behind that one are not reached.
void edge2bna(int file_number, std::int32_t& edge_number, std::string& label, std::int32_t& list_position)
{
    guarded("edge2bna", [&] {
        const EdgeRecord edge = edge_get(edge_number);
        const std::string first = trim_blanks(label);
        const std::string second = std::to_string(edge_number);
        if (list_position < 0) {
            std::vector<edge2bna_detail::EdgePoint> points;
            for (std::int32_t v = edge.start_vertex; v <= edge.end_vertex; ++v)
                points.push_back(edge2bna_detail::vertex(v));
            edge2bna_detail::write_line(file_number, first, second, points);
            return;
        }

        trace_at(310);
        const auto& list = QuorExtend.ListSort;
        bool starts_at_attachment = false;
        edge2bna_detail::EdgePoint start_point;
        std::int32_t from = edge.start_vertex; // first vertex of the current piece
        while (list_position < static_cast<std::int32_t>(list.size())) {
            const edge2bna_detail::Attachment a =
                edge2bna_detail::parse_entry(list[static_cast<std::size_t>(list_position)]);
            if (a.edge != edge_number)
                break;
            trace_at(3120);
            // A location that lies on its attachment point gets no link, as both ends would be
            // equal, but the edge is still cut there.
            if (!(a.at == a.location)) {
                const std::string who = trim_blanks(a.label);
                // Point order gives the link its direction: from an origin towards the edge, from
                // the edge towards a destination.
                if (a.kind == 'R')
                    edge2bna_detail::write_line(file_number, who, "uplink", {a.location, a.at});
                else if (a.kind == 'C')
                    edge2bna_detail::write_line(file_number, who, "downlink", {a.at, a.location});
            }

            trace_at(3130);
            const std::int32_t k = a.segment;
            std::vector<edge2bna_detail::EdgePoint> piece;
            if (starts_at_attachment)
                piece.push_back(start_point);
            // With a second attachment on the same segment, from is already k + 1 and this adds
            // nothing. Two cuts on segment 5 leave from at 6, so the piece between them is just
            // start_point and a.at.
            for (std::int32_t v = from; v <= k && v <= edge.end_vertex; ++v)
                edge2bna_detail::add_point(piece, edge2bna_detail::vertex(v));
            // The edge's end vertices are excluded and take the other branch, where the piece
            // beyond the cut may shrink to one point and is then not written.
            const bool on_interior_vertex =
                a.distance == 0 && k != edge.start_vertex && k != edge.end_vertex && a.at == edge2bna_detail::vertex(k);
            trace_at(3150);
            if (on_interior_vertex) {
                // The location lies on the vertex: both pieces share it.
                edge2bna_detail::write_piece(file_number, first, second, piece);
                starts_at_attachment = false;
                // Starting again at k puts the shared vertex at the head of the next piece, so
                // start_point is not needed.
                from = k;
            } else {
                edge2bna_detail::add_point(piece, a.at);
                edge2bna_detail::write_piece(file_number, first, second, piece);
                trace_at(3160);
                starts_at_attachment = true;
                start_point = a.at;
                // Vertex k lies before the cut and is already written; the next piece opens with
                // start_point and goes on from the following vertex.
                from = k + 1;
            }
            ++list_position;
        }

        trace_at(320);
        std::vector<edge2bna_detail::EdgePoint> rest;
        if (starts_at_attachment)
            rest.push_back(start_point);
        // Without any entry for this edge, from is still the start vertex and this writes the edge
        // in one piece, less repeated points.
        for (std::int32_t v = from; v <= edge.end_vertex; ++v)
            edge2bna_detail::add_point(rest, edge2bna_detail::vertex(v));
        edge2bna_detail::write_piece(file_number, first, second, rest);
        trace_at(400);
    });
}

} // namespace qv
