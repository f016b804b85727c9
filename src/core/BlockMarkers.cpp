#include "core/BlockMarkers.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if !defined(__SSE2__)
// The first letters of the markers; every other byte is passed over at once.
constexpr std::array<bool, 256> startsMarker = [] {
    std::array<bool, 256> starts{};
    for (const unsigned char letter : {'D', 'M', 'F', 'Z'}) starts[letter] = true;
    return starts;
}();
#endif

bool followedBy(std::string_view block, std::size_t at, std::string_view rest) {
    if (block.size() - at - 1 < rest.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (block[at + 1 + i] != rest[i]) return false;
    }
    return true;
}

// Notes the marker, if any, that starts at a byte known to be a first letter.
void noteMarkerAt(std::string_view block, std::size_t at, BlockMarkers& found) {
    switch (block[at]) {
        case 'D': found.dfs = found.dfs || followedBy(block, at, "FS"); break;
        case 'M':
            found.msg = found.msg || followedBy(block, at, "SG");
            found.m30 = found.m30 || followedBy(block, at, "30");
            break;
        case 'F': found.f5000 = found.f5000 || followedBy(block, at, "5000"); break;
        default: found.z = true; break;
    }
}

#if defined(__SSE2__)
// A bit for each of 16 bytes that is one of the first letters.
unsigned firstLettersIn(const char* sixteen) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('D')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('M'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('F')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('Z'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

}  // namespace

BlockMarkers BlockMarkers::of(std::string_view block) {
    BlockMarkers found;
    const std::size_t size = block.size();
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; only the first letters found are looked at.
    for (; at + 16 <= size; at += 16) {
        for (unsigned hits = firstLettersIn(block.data() + at); hits != 0; hits &= hits - 1) {
            noteMarkerAt(block, at + static_cast<std::size_t>(__builtin_ctz(hits)), found);
        }
    }
    if (at == size) return found;
    if (size >= 16) {
        // The last sixteen bytes, less those already looked at.
        const std::size_t last = size - 16;
        unsigned hits = firstLettersIn(block.data() + last) >> (at - last) << (at - last);
        for (; hits != 0; hits &= hits - 1) {
            noteMarkerAt(block, last + static_cast<std::size_t>(__builtin_ctz(hits)), found);
        }
    } else {
        // A short block goes through the same test from a padded copy.
        char padded[16] = {};
        std::memcpy(padded, block.data(), size);
        for (unsigned hits = firstLettersIn(padded); hits != 0; hits &= hits - 1) {
            noteMarkerAt(block, static_cast<std::size_t>(__builtin_ctz(hits)), found);
        }
    }
#else
    for (; at < size; ++at) {
        if (startsMarker[static_cast<unsigned char>(block[at])]) noteMarkerAt(block, at, found);
    }
#endif
    return found;
}
