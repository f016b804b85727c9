#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A file as the "---" and "+++" lines of a unified diff name it, in the
// form patch and git apply read: the name (quoted in C style where it must
// be, as Escaping::diffName writes it), a tab, and the modification time in
// the local time zone, "2026-12-25 17:29:43.123456789 +0000".
namespace DiffHeader {

std::string label(std::string_view name, std::int64_t modifiedNanoseconds);

// A time given in nanoseconds since 1970 (UTC), at `offsetSeconds` east
// of UTC.
std::string timestamp(std::int64_t nanoseconds, int offsetSeconds);
// How far east of UTC the local time zone stands at that moment.
int localOffset(std::int64_t seconds);

}  // namespace DiffHeader
