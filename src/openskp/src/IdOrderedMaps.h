// Filling the reader's ordered maps of entities by id. Files list entities
// mostly in ascending id order, so a key above every key held goes in at the
// end without a search; any other key takes the map's own search.
#pragma once

#include <utility>

namespace openskp::detail {

// `map[key] = value`, at O(1) for a key above every key in the map.
template <class Map, class Value>
void AssignById(Map& map, const typename Map::key_type& key, Value&& value) {
    if (map.empty() || map.rbegin()->first < key) {
        map.emplace_hint(map.end(), key, std::forward<Value>(value));
    } else {
        map.insert_or_assign(key, std::forward<Value>(value));
    }
}

// Where `key` is or would go: the end for a key above every key in the map,
// else its lower bound.
template <class Map>
typename Map::iterator PlaceOfId(Map& map, const typename Map::key_type& key) {
    if (map.empty() || map.rbegin()->first < key) return map.end();
    return map.lower_bound(key);
}

}  // namespace openskp::detail
