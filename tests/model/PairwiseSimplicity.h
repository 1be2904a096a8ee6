// The simplicity check of push/pull boundaries as it was before edge pairs came
// from an index: every pair of edges, every hole against every other hole.
// Faster checks are compared with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace pairwise_simplicity {

// Decides by brute force whether the rings of a polygon form a simple boundary, giving up at the
// first fault. It gathers the edges of all rings, refusing one whose ends coincide, then tests
// each pair for contact. Ring 0 is the outer ring and the later ones are holes. The hole checks
// come last because they test a single corner, which can speak for its whole ring once no two
// rings touch.
inline bool PairwiseBoundariesAreSimple(const model::detail::Polygon &polygon,
                                        const model::detail::Plane &plane) {
  struct Edge {
    model::detail::extrusion::CutSegment segment;
    std::size_t ring = 0;
    std::size_t index = 0;
  };
  std::vector<Edge> edges;
  for (std::size_t r = 0; r < polygon.size(); ++r) {
    for (std::size_t j = 0; j < polygon[r].size(); ++j) {
      const cgmath::Point3<double> &a = polygon[r][j];
      // The modulo closes the ring: the last corner is joined to the first.
      const cgmath::Point3<double> &b = polygon[r][(j + 1) % polygon[r].size()];
      if (model::detail::PointsCoincide(a, b))
        return false;
      edges.push_back({{a, b}, r, j});
    }
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t k = i + 1; k < edges.size(); ++k) {
      const Edge &e = edges[i];
      const Edge &f = edges[k];
      const std::size_t n = polygon[e.ring].size();
      // Neighbours share a corner, which would count as a contact, so they are refused only for
      // folding back on each other.
      if (e.ring == f.ring &&
          ((e.index + 1) % n == f.index || (f.index + 1) % n == e.index)) {
        const cgmath::Point3<double> da = e.segment.end - e.segment.start;
        const cgmath::Point3<double> db = f.segment.end - f.segment.start;
        // The cross product divided by the longer length is how far the shorter edge strays
        // sideways from the longer one's line; the negative dot product means it turns back.
        if (cgmath::Length(cgmath::Cross(da, db)) <=
                std::max(cgmath::Length(da), cgmath::Length(db)) *
                    cgmath::kLengthTolerance &&
            cgmath::Dot(da, db) < 0)
          return false;
        continue;
      }
      // Copies, since RecordContacts adds to the cuts and the stored edges are needed for later
      // pairs.
      model::detail::extrusion::CutSegment a = e.segment;
      model::detail::extrusion::CutSegment b = f.segment;
      model::detail::extrusion::RecordContacts(a, b);
      if (a.cuts.size() > 2 || b.cuts.size() > 2)
        return false;
    }
  }
  if (polygon.empty())
    return true;
  for (std::size_t h = 1; h < polygon.size(); ++h) {
    if (polygon[h].empty())
      continue;
    const auto first = plane.Project(polygon[h][0]);
    if (!model::detail::PolygonContains(model::detail::Polygon{polygon[0]},
                                        plane, first))
      return false;
    for (std::size_t other = 1; other < polygon.size(); ++other) {
      if (other != h &&
          model::detail::PolygonContains(model::detail::Polygon{polygon[other]},
                                         plane, first))
        return false;
    }
  }
  return true;
}

} // namespace pairwise_simplicity
