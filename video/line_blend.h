// Vector helpers shared by the renderer's layers (internal to video/):
// 16-bit palette indices composed eight or four at once.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Bytes of a where the mask is set, of b elsewhere.
inline __m128i line_select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Pixel 0 keeps the index below; any other becomes base | pixel.
inline __m128i line_compose(__m128i below, __m128i pixels16, __m128i base) {
    return line_select(_mm_cmpeq_epi16(pixels16, _mm_setzero_si128()), below, _mm_or_si128(pixels16, base));
}

// dst[0..7] under lanes 0-7.
inline void line_blend8(uint16_t* dst, __m128i pixels16, __m128i base) {
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), line_compose(below, pixels16, base));
}

// dst[0..3] under lanes 0-3.
inline void line_blend4(uint16_t* dst, __m128i pixels16, __m128i base) {
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), line_compose(below, pixels16, base));
}
