#pragma once

#include <cstdint>
#include <optional>

// The building blocks of the checks that the toolbox and the import panel
// make on their number fields. Each check puts them in its own order, and
// the first that fires decides, so the two panels differ exactly where the
// order does (a negative X with a Width past the edge, say).
namespace FieldRule {

// `least`, when the value lies below it.
inline std::optional<int64_t> AtLeast(int64_t value, int64_t least)
{
    return value < least ? std::optional<int64_t>(least) : std::nullopt;
}

// The value that makes partner + value end at `limit`, when it ends past it
// (negative when the partner alone passes the limit).
inline std::optional<int64_t> EndsWithin(int64_t value, int64_t partner, int64_t limit)
{
    return value + partner > limit ? std::optional<int64_t>(limit - partner) : std::nullopt;
}

}  // namespace FieldRule
