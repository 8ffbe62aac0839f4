/*
 * Numbers URIs in the order they are first asked for, under a lock.
 */
#include "lv2/PrivateUridMap.h"

#include <algorithm>

namespace sternhall::lv2
{
uint32_t PrivateUridMap::map (void* handle, const char* uri)
{
    auto& self = *static_cast<PrivateUridMap*> (handle);
    const std::scoped_lock lock { self.mutex };
    const auto found = std::find (self.uris.begin(), self.uris.end(), uri);

    // The first URI gets 1, as LV2 keeps 0 for failure.
    if (found != self.uris.end())
        return (uint32_t) (found - self.uris.begin()) + 1;

    self.uris.emplace_back (uri);
    return (uint32_t) self.uris.size();
}
} // namespace sternhall::lv2
