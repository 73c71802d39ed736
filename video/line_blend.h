// Vector helpers shared by the renderer's layers (internal to video/):
// eight 16-bit palette indices composed at once.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Pixel 0 keeps the index below; any other becomes base | pixel.
inline void line_blend8(uint16_t* dst, __m128i pixels16, __m128i base) {
    const __m128i keep = _mm_cmpeq_epi16(pixels16, _mm_setzero_si128());
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i put = _mm_or_si128(pixels16, base);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, put)));
}
