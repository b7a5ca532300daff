#pragma once
// The two readers behind parseJson (core/json.h), named for the tests that hold them to one result and for
// the parse benchmark. Documents of kFastJsonBytes or more go through the fast reader, which leaves anything
// it cannot read exactly as the reference reader would (an error, a nesting near the limit, an integer -0 or
// one beyond 64 bits) to that reader. Everything else calls parseJson.
#include "core/json.h"

namespace qv::detail {

inline constexpr qsizetype kFastJsonBytes = 32 * 1024;
Json parseJsonReference(const QByteArray& bytes);
Json parseJsonFast(const QByteArray& bytes);

} // namespace qv::detail
