// Writing the vertices of a mesh being built. A build writes tens of megabytes
// of vertices that nothing reads again until the mesh is uploaded, one cache
// line per vertex: written past the cache, a line costs the memory system one
// write instead of a read and a write. Private to the scene module.
#pragma once

#include <cstring>

#include "drawing/MeshResource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scene::detail {

// Stores `vertex` at `at` (a vertex of a mesh list, so 16-byte aligned) past the cache.
inline void StoreVertex(drawing::MeshVertex* at, const drawing::MeshVertex& vertex) {
#if defined(__SSE2__)
    static_assert(sizeof(drawing::MeshVertex) == 64, "a vertex is four 16-byte stores");
    const auto* from = reinterpret_cast<const __m128i*>(&vertex);
    auto* to = reinterpret_cast<__m128i*>(at);
    _mm_stream_si128(to, _mm_loadu_si128(from));
    _mm_stream_si128(to + 1, _mm_loadu_si128(from + 1));
    _mm_stream_si128(to + 2, _mm_loadu_si128(from + 2));
    _mm_stream_si128(to + 3, _mm_loadu_si128(from + 3));
#else
    std::memcpy(static_cast<void*>(at), &vertex, sizeof(vertex));
#endif
}

// Orders the vertices stored so far before anything this thread writes next,
// so that whoever synchronises with that sees them: ends every run of StoreVertex.
inline void FinishVertexStores() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace scene::detail
