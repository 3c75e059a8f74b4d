/*
 * Fills, copies and colour-keyed copies of rectangles of 16-bit pixels, with pitches counted in
 * pixels rather than bytes. The keyed copy has three forms that give the same pixels: a plain
 * loop, one that works 8 pixels at a time with SSE2 and one that works 16 at a time with AVX2.
 * CopyKeyed picks the widest form the processor has, while CopyKeyedWith runs the one its caller
 * names. A row too narrow for one form falls to the next narrower, AVX2 to SSE2 to the plain loop.
 */
#include "display/Blit.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define TARNAVEL_X86 1
#endif

namespace blit {

void Fill(std::uint16_t* dst, int dstPitch, int width, int height, std::uint16_t value) {
    // With the pitch equal to the width the rows lie end to end, so one memset clears them all:
    // 640 x 480 is 614,400 bytes. With a wider pitch this would also wipe what lies between the
    // rows.
    if (value == 0 && dstPitch == width) {
        std::memset(dst, 0, static_cast<std::size_t>(width) * height * sizeof *dst);
        return;
    }
    // Row by row through the library's fills, which are as fast as a fill of the whole.
    for (int y = 0; y < height; ++y, dst += dstPitch) {
        if (value == 0)
            std::memset(dst, 0, static_cast<std::size_t>(width) * sizeof *dst);
        else
            std::fill_n(dst, width, value);
    }
}

void Copy(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch, int width,
          int height) {
    // memmove allows an overlap within one row only. Rows go top to bottom, so copying to a lower
    // place in the same pixels would read rows already overwritten; the caller has to stage such a
    // copy.
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        std::memmove(dst, src, static_cast<std::size_t>(width) * sizeof *dst);
}

namespace {

void KeyedRowPlain(std::uint16_t* dst, const std::uint16_t* src, int width, std::uint16_t key) {
    for (int x = 0; x < width; ++x)
        if (src[x] != key) dst[x] = src[x];
}

void CopyKeyedPlain(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch,
                    int width, int height, std::uint16_t key) {
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        KeyedRowPlain(dst, src, width, key);
}

#if TARNAVEL_X86

// A row too short for a vector is done pixel by pixel. Otherwise the last vector is put flush
// with the row's end, overlapping the one before: a keyed copy done twice over a pixel leaves
// what it left once, since source and destination are apart.

inline void Keyed8(std::uint16_t* dst, const std::uint16_t* src, __m128i key) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    // A lane equal to the key becomes 0xFFFF and keeps the destination; any other becomes 0 and
    // takes the source. With key 0, source pixels 0, 5 over 7, 7 leave 7, 5.
    const __m128i keep = _mm_cmpeq_epi16(s, key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s)));
}

void KeyedRowSse2(std::uint16_t* dst, const std::uint16_t* src, int width, std::uint16_t key16,
                  __m128i key) {
    // Below 8 pixels the closing vector at width - 8 would start before the row.
    if (width < 8) return KeyedRowPlain(dst, src, width, key16);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Keyed8(dst + x, src + x, key);
        Keyed8(dst + x + 8, src + x + 8, key);
    }
    if (x + 8 <= width) {
        Keyed8(dst + x, src + x, key);
        x += 8;
    }
    // For width 29 the loop does pixels 0 to 15, the single vector 16 to 23, and this one 21 to
    // 28.
    if (x < width) Keyed8(dst + width - 8, src + width - 8, key);
}

void CopyKeyedSse2(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch,
                   int width, int height, std::uint16_t key) {
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        KeyedRowSse2(dst, src, width, key, k);
}

[[gnu::target("avx2")]] inline void Keyed16(std::uint16_t* dst, const std::uint16_t* src,
                                            __m256i key) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    // The compare sets both bytes of a lane alike, so the bytewise blend cannot split a pixel. A
    // set lane takes the destination.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi16(s, key)));
}

// The target attribute admits AVX2 instructions here without building the whole file for them, so
// this may run only where kHasAvx2 is true.
[[gnu::target("avx2")]] void CopyKeyedAvx2(std::uint16_t* dst, int dstPitch,
                                           const std::uint16_t* src, int srcPitch, int width,
                                           int height, std::uint16_t key) {
    if (width < 16) return CopyKeyedSse2(dst, dstPitch, src, srcPitch, width, height, key);
    const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            Keyed16(dst + x, src + x, k);
            Keyed16(dst + x + 16, src + x + 16, k);
        }
        if (x + 16 <= width) {
            Keyed16(dst + x, src + x, k);
            x += 16;
        }
        if (x < width) Keyed16(dst + width - 16, src + width - 16, k);
    }
}

// Settled once; callers may run before the compiler's own start-up code has looked.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

}  // namespace

bool Supported(Isa isa) {
    switch (isa) {
        case Isa::Plain:
            return true;
#if TARNAVEL_X86
        case Isa::Sse2:
            return true;  // part of x86-64 itself
        case Isa::Avx2:
            return kHasAvx2;
#else
        case Isa::Sse2:
        case Isa::Avx2:
            return false;
#endif
    }
    return false;
}

void CopyKeyedWith(Isa isa, std::uint16_t* dst, int dstPitch, const std::uint16_t* src,
                   int srcPitch, int width, int height, std::uint16_t key) {
    switch (isa) {
#if TARNAVEL_X86
        case Isa::Sse2:
            return CopyKeyedSse2(dst, dstPitch, src, srcPitch, width, height, key);
        case Isa::Avx2:
            return CopyKeyedAvx2(dst, dstPitch, src, srcPitch, width, height, key);
#endif
        // Without TARNAVEL_X86 the vector values land here too and run the plain loop.
        default:
            return CopyKeyedPlain(dst, dstPitch, src, srcPitch, width, height, key);
    }
}

void CopyKeyed(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch, int width,
               int height, std::uint16_t key) {
#if TARNAVEL_X86
    if (kHasAvx2) return CopyKeyedAvx2(dst, dstPitch, src, srcPitch, width, height, key);
    return CopyKeyedSse2(dst, dstPitch, src, srcPitch, width, height, key);
#else
    CopyKeyedPlain(dst, dstPitch, src, srcPitch, width, height, key);
#endif
}

}  // namespace blit
