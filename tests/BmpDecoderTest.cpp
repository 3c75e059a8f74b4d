// BMP decoder: conformance against the bmpsuite corpus (read in place), hand-made files
// for the edges the corpus does not pin, and the 16-bit conversion.
#include "display/BmpDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "BmpFile.h"

// Every allocation in this binary is measured, so a test can tell that a hostile header
// was turned away before any pixel memory was taken.
namespace {
// Size of the largest single request since a test last set it to 0, not a running total. Atomic
// because any thread may allocate.
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

// GCC pairs the free() below with the new-expressions it gets inlined into and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global allocator for the whole binary, so the decoder's vectors and strings are
// counted as well as the tests' own. A test therefore resets the mark after its input is built and
// right before the call it measures.
void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // Raises the mark to `size` unless it is already as high. A failed exchange reloads `seen`, so
    // the loop ends either when this size is stored or when another thread has stored one at least
    // as large.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc(0) may return null, which operator new must not do for a successful request, so an
    // empty request takes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, so that arrays are measured by the same code.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
// Memory from the operators above comes from malloc, so each form of delete has to hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized forms instead of the plain ones. They are replaced too, so that
// no block reaches another allocator's delete.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using harness::Build;
using harness::Put32;
using harness::Recipe;

// Root of the corpus, set by the build. The tests use its folders g, q and b for the pictures and
// "expected" for the reference PPM files.
const fs::path kSuite = BMPSUITE_DIR;

// Reads the whole file as raw bytes. A file that cannot be opened throws std::runtime_error, which
// the handlers for bmp::DecodeError do not catch, so a missing input fails the test instead of
// passing for a rejected picture.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Binary PPM, maxval 255, no comments (what the corpus ships).
bmp::Image ReadPpm(const fs::path& path) {
    const Bytes data = ReadFile(path);
    // The text header fits well within 64 bytes, so only that much is copied into the stream; the
    // min keeps the range inside a shorter file.
    std::istringstream header(
        std::string(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 64)));
    std::string magic;
    int maxval = 0;
    bmp::Image image;
    header >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) {
        throw std::runtime_error("unexpected PPM " + path.string());
    }
    // After maxval is read the stream stands just behind its last digit, and a single whitespace
    // byte separates it from the pixels. For "P6\n127 64\n255\n" tellg gives 13 and the pixels
    // start at 14.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    // Three bytes a pixel must all be there before the loop below indexes them without further
    // checks.
    if (data.size() < start + 3 * count) throw std::runtime_error("short PPM " + path.string());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &data[start + 3 * i];
        // PPM stores red, green, blue; they are packed as 0xRRGGBB, the layout the decoder's
        // pixels are compared in.
        image.pixels.push_back((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
    }
    return image;
}

std::uint32_t To565(std::uint32_t rgb) {
    return ((rgb >> 8) & 0xF80000) | ((rgb >> 5) & 0xFC00) | ((rgb >> 3) & 0x1F);
}

// Compares two decodes pixel by pixel, optionally after reducing both to 5-6-5.
::testing::AssertionResult SamePicture(const bmp::Image& got, const bmp::Image& want, bool reduce) {
    // The sizes are compared first: two pictures of 2 x 3 and 3 x 2 hold equally many pixels and
    // would otherwise be matched index by index.
    if (got.width != want.width || got.height != want.height) {
        return ::testing::AssertionFailure() << "size " << got.width << " x " << got.height
                                             << ", want " << want.width << " x " << want.height;
    }
    // Guards the loop, which reads `want` at every index of `got`.
    if (got.pixels.size() != want.pixels.size()) {
        return ::testing::AssertionFailure() << "pixel count " << got.pixels.size();
    }
    std::size_t wrong = 0, first = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        const std::uint32_t a = reduce ? To565(got.pixels[i]) : got.pixels[i];
        const std::uint32_t b = reduce ? To565(want.pixels[i]) : want.pixels[i];
        // The count is raised at each difference, but only the first one, met while it is still 0,
        // leaves its index in `first`.
        if (a != b && wrong++ == 0) first = i;
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    // The index is turned back into a position: in a picture 127 wide, index 130 is reported as
    // (3, 1). The values printed are the pixels as decoded.
    return ::testing::AssertionFailure()
           << wrong << " pixels differ; first at (" << first % got.width << ", "
           << first / got.width << "): " << std::hex << got.pixels[first] << " vs "
           << want.pixels[first];
}

// File names, without their folder, of the .bmp files in one corpus folder. The list feeds the
// parameterized tests, so every file found becomes a test of its own.
std::vector<std::string> ListBmp(const char* folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder gives an empty range instead of an exception, and so no
    // tests, which lets the binary still run without the corpus.
    for (const auto& entry : fs::directory_iterator(kSuite / folder, error)) {
        if (entry.path().extension() == ".bmp") names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

// Names a test after its file. GoogleTest accepts only letters, digits and underscores there, so
// "pal8os2-hs.bmp" becomes "pal8os2_hs". Names must also be unique within a suite: two files that
// differ only in punctuation would clash.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Reads the depth straight from the file, without the decoder under test. It does no bounds
// checks, so it is meant for a file that has already decoded.
int BitsPerPixel(const Bytes& file) {
    const std::uint32_t headerSize = file[14] | file[15] << 8;
    // The header starts at byte 14. In the 12-byte form width and height take two bytes each, so
    // the depth is at 14 + 4 + 2 + 2 + 2 = 24; with four-byte sizes it is at 14 + 4 + 4 + 4 + 2 =
    // 28.
    const std::size_t at = headerSize == 12 ? 24 : 28;
    return file[at] | file[at + 1] << 8;
}

// Decodes, or returns the error text; "" never is one.
std::string ErrorOf(const Bytes& file) {
    // Only DecodeError is turned into text. Anything else the decoder throws escapes and fails the
    // calling test.
    try {
        bmp::Decode(file);
    } catch (const bmp::DecodeError& e) {
        // A rejection without a message gets a text of its own, or it would look like a successful
        // decode.
        return e.what()[0] != '\0' ? e.what() : "(empty message)";
    }
    return "";
}

// ---- Corpus ---------------------------------------------------------------------------

// The corpus sits beside the project, not in it; a checkout without it skips the
// conformance cases loudly instead of failing the build.
TEST(BmpSuite, CorpusIsPresent) {
    if (!fs::is_directory(kSuite)) GTEST_SKIP() << "BMP corpus not found at " << kSuite;
    // An exact count for the good files, so that an incomplete corpus fails here instead of
    // quietly running fewer conformance tests.
    EXPECT_EQ(ListBmp("g").size(), 27u);
    EXPECT_FALSE(ListBmp("q").empty());
    EXPECT_FALSE(ListBmp("b").empty());
}

// Carries nothing but the file name; the good files must all decode and match their reference.
class GoodFile : public ::testing::TestWithParam<std::string> {};
// GoogleTest reports a parameterized suite that ends up without parameters as a failure. These
// lines permit it for all three suites, as happens when the corpus is absent. The macro needs only
// the name, so the classes may follow later.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoodFile);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QuestionableFile);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BadFile);

TEST_P(GoodFile, MatchesReference) {
    // The reference shares the picture's stem: g/pal8.bmp is checked against expected/pal8.ppm.
    const Bytes file = ReadFile(kSuite / "g" / GetParam());
    const bmp::Image want =
        ReadPpm(kSuite / "expected" / fs::path(GetParam()).replace_extension(".ppm"));
    bmp::Image got;
    // A fatal assertion: after a rejection `got` is empty and comparing it would only add noise.
    ASSERT_NO_THROW(got = bmp::Decode(file));
    // 16-bit sources hold 5 or 6 bits per channel; the reference widened them its own way.
    EXPECT_TRUE(SamePicture(got, want, BitsPerPixel(file) == 16));
}

// ListBmp supplies one parameter per file, and CaseName makes the readable end of the test's name.
INSTANTIATE_TEST_SUITE_P(G, GoodFile, ::testing::ValuesIn(ListBmp("g")), CaseName);

// Questionable files: either outcome is allowed, but never a crash, and a decode must be
// whole. Those whose picture is certain are checked against it too.
class QuestionableFile : public ::testing::TestWithParam<std::string> {};

TEST_P(QuestionableFile, DecodesOrRejectsCleanly) {
    // Questionable files whose picture is known. A value ending in .bmp names another corpus file
    // to decode for comparison, any other value a reference in "expected". A file listed here must
    // decode; one not listed may be rejected.
    static const std::map<std::string, std::string> kSamePictureAs = {
        {"pal8offs.bmp", "pal8"},
        {"pal8os2-hs.bmp", "pal8"},
        {"pal8os2-sz.bmp", "pal8"},
        {"pal8os2v2-16.bmp", "pal8"},
        {"pal8os2v2-40sz.bmp", "pal8"},
        {"pal8os2v2-sz.bmp", "pal8"},
        {"pal8os2v2.bmp", "pal8"},
        {"pal8oversizepal.bmp", "pal8"},
        {"rgb24largepal.bmp", "rgb24"},
        {"rgb24lprof.bmp", "rgb24"},
        {"rgb24prof.bmp", "rgb24"},
        {"rgb32-xbgr.bmp", "rgb24"},
        {"rgb32fakealpha.bmp", "rgb24"},
        {"rgb32h52.bmp", "rgb24"},
        {"rgba16-5551.bmp", "rgb16"},
        // The alpha pictures have no reference; the same pixels under other mask layouts
        // and headers must at least agree.
        {"rgba32-2.bmp", "q/rgba32-1.bmp"},
        {"rgba32abf.bmp", "q/rgba32-1.bmp"},
        {"rgba32h56.bmp", "q/rgba32-1.bmp"},
    };
    const Bytes file = ReadFile(kSuite / "q" / GetParam());
    bmp::Image image;
    try {
        image = bmp::Decode(file);
    } catch (const bmp::DecodeError& e) {
        // Even an allowed rejection has to say why.
        EXPECT_STRNE(e.what(), "");
        // The table doubles as the list of files that may not be rejected: finding the name in it
        // here is a failure.
        EXPECT_EQ(kSamePictureAs.count(GetParam()), 0u) << "rejected: " << e.what();
        return;
    }
    // Fatal, since a size of zero or less would make the product below meaningless.
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height);
    if (const auto same = kSamePictureAs.find(GetParam()); same != kSamePictureAs.end()) {
        // With a .bmp partner both sides come from the same decoder, so a match proves that the
        // two layouts are read alike, not that either is right. With a PPM the reference is
        // independent.
        const bmp::Image want = same->second.ends_with(".bmp")
                                    ? bmp::Decode(ReadFile(kSuite / same->second))
                                    : ReadPpm(kSuite / "expected" / (same->second + ".ppm"));
        EXPECT_TRUE(SamePicture(image, want, same->second == "rgb16"));
    }
}

INSTANTIATE_TEST_SUITE_P(Q, QuestionableFile, ::testing::ValuesIn(ListBmp("q")), CaseName);

// Bad files: rejected with a message naming the fault, or, where only a field the
// decoder does not need is damaged, decoded to the undamaged picture.
class BadFile : public ::testing::TestWithParam<std::string> {};

TEST_P(BadFile, RejectedOrHarmless) {
    // What each bad file must lead to. A value starting with "=" names the reference picture the
    // file must still decode to; any other value is a piece of text the error message must
    // contain. Files that are not listed may do either.
    static const std::map<std::string, std::string> kExpected = {
        {"badbitcount.bmp", "bit depth"},
        {"badbitssize.bmp", "=pal1"},
        {"baddens1.bmp", "=pal1"},
        {"baddens2.bmp", "=pal1"},
        {"badfilesize.bmp", "=pal1"},
        {"badheadersize.bmp", "header size"},
        {"badpalettesize.bmp", "palette"},
        {"badplanes.bmp", "plane"},
        {"badrle.bmp", "RLE"},
        {"badrle4.bmp", "RLE"},
        {"badrle4bis.bmp", "RLE"},
        {"badrle4ter.bmp", "RLE"},
        {"badrlebis.bmp", "RLE"},
        {"badrleter.bmp", "RLE"},
        {"badwidth.bmp", "width"},
        {"pal8badindex.bmp", "palette index"},
        {"reallybig.bmp", "too large"},
        {"rgb16-880.bmp", "mask"},
        {"rletopdown.bmp", "top-down"},
        {"shortfile.bmp", "truncated"},
    };
    const Bytes file = ReadFile(kSuite / "b" / GetParam());
    // Reset only after the file is read, since ReadFile's own buffer counts too.
    largestAllocation = 0;
    bmp::Image image;
    std::string error;
    try {
        image = bmp::Decode(file);
    } catch (const bmp::DecodeError& e) {
        error = e.what();
        EXPECT_NE(error, "");
    }
    // Nothing in b/ is a picture larger than 127 x 64.
    EXPECT_LT(largestAllocation.load(), 127u * 64 * 4 + 4096);

    const auto expected = kExpected.find(GetParam());
    if (expected == kExpected.end()) {
        // An unlisted file that decodes must at least have a pixel for every position.
        if (error.empty()) {
            EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height);
        }
    } else if (expected->second.starts_with("=")) {
        // Fatal, so that a rejected file reports its error and not a mismatch with an empty
        // picture. The comparison is exact, as pal1 holds palette colours.
        ASSERT_EQ(error, "");
        EXPECT_TRUE(SamePicture(
            image, ReadPpm(kSuite / "expected" / (expected->second.substr(1) + ".ppm")), false));
    } else {
        // Searches for a part of the message, which leaves its exact wording free; the hand-made
        // files below pin full messages.
        EXPECT_NE(error.find(expected->second), std::string::npos) << "error: " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(B, BadFile, ::testing::ValuesIn(ListBmp("b")), CaseName);

// ---- Hand-made files ------------------------------------------------------------------

bmp::Image MustDecode(const Recipe& recipe) {
    // A DecodeError is let through: the calling test fails with it, or catches it with
    // ASSERT_NO_THROW to name its case.
    return bmp::Decode(Build(recipe));
}

// The palette most hand-made files share: index 1 is red, 2 green, 3 blue. Index 0 is deliberately
// a colour other than black in its effect: a pixel an RLE stream never draws comes out as 0x112233
// and can be told from a zeroed one.
const std::vector<std::uint32_t> kFour = {0x112233, 0xFF0000, 0x00FF00, 0x0000FF};

// Every proper prefix of a valid file, down to nothing, is reported as truncated.
TEST(BmpTruncation, EveryPrefixIsRejected) {
    struct Case {
        const char* name;
        Recipe recipe;
    };
    // One file for each way the headers and pixels can be laid out. Every picture ends on a byte
    // the decoder needs: the rows have no padding (4 * 2 * 3 = 24 bytes in the third case) and the
    // RLE streams end with the marker 0, 1. Keep this when adding a case, since a prefix that
    // lacks only padding might decode.
    const std::vector<Case> cases = {
        {"OS/2 1.x, 8 bits",
         {.headerSize = 12,
          .width = 4,
          .height = 1,
          .bpp = 8,
          .palette = kFour,
          .pixels = {0, 1, 2, 3}}},
        {"OS/2 2.x, 16-byte header",
         {.headerSize = 16,
          .width = 4,
          .height = 1,
          .bpp = 8,
          .palette = kFour,
          .pixels = {0, 1, 2, 3}}},
        {"info header, 24 bits", {.width = 4, .height = 2, .pixels = Bytes(24, 0x80)}},
        {"info header, bit fields",
         {.width = 2,
          .height = 1,
          .bpp = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = Bytes(4, 1)}},
        {"V5 header, 32 bits",
         {.headerSize = 124,
          .width = 1,
          .height = 2,
          .bpp = 32,
          .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0},
          .pixels = Bytes(8, 7)}},
        {"RLE8",
         {.width = 4,
          .height = 1,
          .bpp = 8,
          .compression = 1,
          .palette = kFour,
          .pixels = {4, 1, 0, 1}}},
        {"RLE4",
         {.width = 4,
          .height = 1,
          .bpp = 4,
          .compression = 2,
          .palette = kFour,
          .pixels = {0, 4, 0x12, 0x30, 0, 1}}},
    };
    for (const Case& c : cases) {
        const Bytes full = Build(c.recipe);
        // The whole file must decode first; if it were faulty in itself, the failures of its
        // prefixes would prove nothing.
        ASSERT_EQ(ErrorOf(full), "") << c.name;
        // Starts at the empty file and stops one byte short of the full one, so the cut falls in
        // every header field, palette entry and pixel.
        for (std::size_t length = 0; length < full.size(); ++length) {
            const Bytes prefix(full.begin(), full.begin() + length);
            const std::string error = ErrorOf(prefix);
            EXPECT_NE(error.find("truncated"), std::string::npos)
                << c.name << ", " << length << " bytes: \"" << error << "\"";
        }
    }
}

// Sizes that pass the bounds must still be backed by data before memory is taken; sizes
// that do not are refused outright.
TEST(BmpBounds, HugeDeclaredSizes) {
    struct Case {
        std::int32_t width, height;
        std::uint16_t bpp;
        const char* error;
    };
    // The expected errors fix two limits: 16384 for a side and 2^24 pixels in all. 16384 x 1024
    // and 4096 x 4096 both come to 16777216 and pass on to the data check, while 4097 x 4096 is
    // too many pixels and 16385 x 1 too wide. The smallest 32-bit height has no positive
    // counterpart in 32 bits, so its size, 2147483648, has to be worked out in a wider type.
    const Case cases[] = {
        {16384, 1024, 24, "truncated pixel data"},
        {4096, -4096, 32, "truncated pixel data"},
        {16384, 1024, 1, "truncated pixel data"},
        {40000, 40000, 24, "image too large: 40000 x 40000"},
        {16385, 1, 24, "image too large: 16385 x 1"},
        {1, 16385, 24, "image too large: 1 x 16385"},
        {4097, 4096, 24, "image too large: 4097 x 4096"},
        {1, std::numeric_limits<std::int32_t>::min(), 24, "image too large: 1 x 2147483648"},
        {std::numeric_limits<std::int32_t>::max(), 1, 24, "image too large: 2147483647 x 1"},
    };
    for (const Case& c : cases) {
        // Sixteen bytes of pixels are far too few for any of these sizes; even 16384 x 1024 at one
        // bit needs 2048 * 1024 bytes.
        Recipe recipe{.width = c.width, .height = c.height, .bpp = c.bpp, .pixels = Bytes(16, 0)};
        // Without a palette the one-bit case would be rejected for that and never reach the size
        // check.
        if (c.bpp == 1) recipe.palette = {0, 0xFFFFFF};
        const Bytes file = Build(recipe);
        // The file is built before the reset, so only the decoder's allocations are measured.
        largestAllocation = 0;
        EXPECT_EQ(ErrorOf(file), c.error) << c.width << " x " << c.height;
        // The same small limit holds for both kinds of rejection: pixel memory may not be taken
        // before the data is known to be there.
        EXPECT_LT(largestAllocation.load(), 4096u) << c.width << " x " << c.height;
    }
}

// Pins the full message for each fault in the headers, the palette or an index, so a change of
// wording has to be made here too.
TEST(BmpHeader, FaultsAreNamed) {
    const Bytes fourPixels = {0, 1, 2, 3};
    struct Case {
        Recipe recipe;
        const char* error;
    };
    // Compression numbers depend on the header: with 64 bytes 3 is Huffman 1D and 4 is RLE24,
    // elsewhere they are bit fields and JPEG. Among the masks, 0xF0F0 has a gap, and 0xF800 and
    // 0x0FE0 share bit 11. Offsets 50 and 52 fall short of 14 + 40 = 54, where the headers end. In
    // the last case 0x40 holds the one-bit indices 0 and 1, and only index 0 has a colour.
    const Case cases[] = {
        {{.planes = 0, .pixels = Bytes(4)}, "invalid plane count 0"},
        {{.bpp = 3, .pixels = Bytes(4)}, "unsupported bit depth 3"},
        {{.bpp = 0, .compression = 4}, "unsupported compression 4 (JPEG)"},
        {{.bpp = 0, .compression = 5}, "unsupported compression 5 (PNG)"},
        {{.compression = 9, .pixels = Bytes(4)}, "unknown compression 9"},
        {{.headerSize = 64, .bpp = 1, .compression = 3, .palette = {0, 0xFFFFFF}},
         "unsupported compression 3 (Huffman 1D)"},
        {{.headerSize = 64, .compression = 4}, "unsupported compression 4 (RLE24)"},
        {{.headerSize = 41, .pixels = Bytes(4)}, "unsupported header size 41"},
        {{.headerSize = 8, .pixels = Bytes(4)}, "unsupported header size 8"},
        {{.width = 0, .pixels = Bytes(4)}, "invalid width 0"},
        {{.width = -3, .pixels = Bytes(4)}, "invalid width -3"},
        {{.height = 0, .pixels = Bytes(4)}, "invalid height 0"},
        {{.bpp = 8, .compression = 2, .palette = kFour, .pixels = {0, 1}},
         "RLE4 needs 4 bits per pixel, not 8"},
        {{.bpp = 4, .compression = 1, .palette = kFour, .pixels = {0, 1}},
         "RLE8 needs 8 bits per pixel, not 4"},
        {{.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .pixels = Bytes(4)},
         "bit fields need 16 or 32 bits per pixel, not 24"},
        {{.height = -1, .bpp = 8, .compression = 1, .palette = kFour, .pixels = {0, 1}},
         "RLE image stored top-down"},
        {{.bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0}, .pixels = Bytes(4)},
         "blue mask is zero"},
        {{.bpp = 16, .compression = 3, .masks = {0xF0F0, 0x0F00, 0x000F}, .pixels = Bytes(4)},
         "red mask 0xF0F0 is not contiguous"},
        {{.bpp = 16, .compression = 3, .masks = {0xF800, 0x0FE0, 0x001F}, .pixels = Bytes(4)},
         "red and green masks overlap"},
        {{.bpp = 16, .compression = 3, .masks = {0x1F0000, 0x07E0, 0x001F}, .pixels = Bytes(4)},
         "red mask 0x1F0000 exceeds 16 bits"},
        {{.bpp = 8, .colorsUsed = 5, .palette = kFour, .pixels = Bytes(4)},
         "palette of 5 colours does not fit before the pixel data"},
        {{.bpp = 8, .pixels = Bytes(4)}, "missing palette"},
        {{.pixels = Bytes(4), .dataOffset = 50}, "pixel data offset 50 overlaps the headers"},
        {{.bpp = 8, .palette = kFour, .pixels = Bytes(4), .dataOffset = 52},
         "pixel data offset 52 overlaps the headers"},
        {{.bpp = 8, .palette = kFour, .pixels = {7}},
         "palette index 7 outside a palette of 4 colours"},
        {{.width = 2, .bpp = 1, .palette = {0x123456}, .pixels = {0x40, 0, 0, 0}},
         "palette index 1 outside a palette of 1 colours"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(Build(c.recipe)), c.error);
    }
    // Starts from a file with a valid layout and spoils only the second letter of the "BM"
    // signature.
    Bytes notBmp = Build({.pixels = Bytes(4)});
    notBmp[1] = 'A';
    EXPECT_EQ(ErrorOf(notBmp), "not a BMP file");
}

// Palettes that are shorter, longer or placed otherwise than the depth suggests. Indices are read
// from the high bits down: 0x12, 0x3F at 4 bits gives 1, 2, 3 and a padding F, 0xB0 at 2 bits
// gives 2 and 3, and 0x40 at 1 bit gives 0 and 1.
TEST(BmpPalette, SizesAndPlacement) {
    // Only the pixels are checked against the palette: the padding nibble of an odd-width
    // 4-bit row may hold anything.
    EXPECT_EQ(
        MustDecode({.width = 3, .bpp = 4, .palette = kFour, .pixels = {0x12, 0x3F, 0, 0}}).pixels,
        (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
    // No count given and fewer entries than the depth allows: the short palette is used.
    EXPECT_EQ(MustDecode({.width = 4, .bpp = 8, .palette = kFour, .pixels = {3, 2, 1, 0}}).pixels,
              (std::vector<std::uint32_t>{0x0000FF, 0x00FF00, 0xFF0000, 0x112233}));
    // More entries than 8 bits can reach.
    std::vector<std::uint32_t> big(300, 0x010203);
    // Marks the last entry an 8-bit index can reach; the 44 entries after it still have to be
    // stepped over to find the pixels.
    big[255] = 0xABCDEF;
    EXPECT_EQ(
        MustDecode({.bpp = 8, .colorsUsed = 300, .palette = big, .pixels = {255, 0, 0, 0}}).pixels,
        (std::vector<std::uint32_t>{0xABCDEF}));
    // A gap before the pixel data.
    EXPECT_EQ(
        MustDecode(
            {.width = 2, .bpp = 2, .palette = kFour, .pixels = {0xB0, 0, 0, 0}, .dataOffset = 200})
            .pixels,
        (std::vector<std::uint32_t>{0x00FF00, 0x0000FF}));
    // OS/2 1.x: three bytes per entry.
    EXPECT_EQ(MustDecode({.headerSize = 12,
                          .width = 2,
                          .bpp = 1,
                          .palette = {0x102030, 0x405060},
                          .pixels = {0x40, 0, 0, 0}})
                  .pixels,
              (std::vector<std::uint32_t>{0x102030, 0x405060}));
}

TEST(BmpRows, BottomUpAndTopDown) {
    // Pixels are stored blue, green, red, so 01 02 03 reads as 0x030201, and each row is padded to
    // four bytes.
    const Bytes rows = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};  // 1 x 2, 24 bits
    // With a positive height the last stored row is the top one, so the second row comes out
    // first.
    EXPECT_EQ(MustDecode({.height = 2, .pixels = rows}).pixels,
              (std::vector<std::uint32_t>{0x060504, 0x030201}));
    // A negative height means the rows are stored from the top and keep their order.
    EXPECT_EQ(MustDecode({.height = -2, .pixels = rows}).pixels,
              (std::vector<std::uint32_t>{0x030201, 0x060504}));
}

// Channels of any width widen to 8 bits by repeating their bits; alpha is dropped.
TEST(BmpBitFields, ChannelsScaleExactly) {
    struct Case {
        std::uint32_t headerSize;
        std::uint16_t bpp;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint32_t pixel;
        std::uint32_t rgb;
    };
    // In 0x1861 the channels are 3 of 5 bits, 3 of 6 and 1 of 5: 00011 widens to 00011000 = 0x18,
    // 000011 to 00001100 = 0x0C, and 00001 to 0x08. Narrow ones repeat more often: 0x1B under the
    // 2-3-1 masks holds 01, 101 and 1, which become 0x55, 0xB6 and 0xFF. Ten-bit channels keep
    // their top eight, so 0x200 gives 0x80 and 0x1FF gives 0x7F.
    const Case cases[] = {
        {40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFFFFF},
        {40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x1861, 0x180C08},  // 3, 3, 1
        {40, 16, 0, {}, 0x7FFF, 0xFFFFFF},                        // 5-5-5 by default
        {40, 16, 0, {}, 0x8C63, 0x181818},                        // top bit ignored
        {40, 16, 3, {0x30, 0x0E, 0x01}, 0x1B, 0x55B6FF},          // 2-3-1 bits
        {40, 16, 3, {0x4, 0x2, 0x1}, 0x5, 0xFF00FF},
        {40, 32, 0, {}, 0xAB123456, 0x123456},
        {40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, 0xFFF801FF, 0xFF807F},  // 10 bits each
        {40, 32, 6, {0xFF000000, 0xFF00, 0xFF, 0xFF0000}, 0x12345678, 0x125678},
        {56, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0x44332211, 0x112233},
        {124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xF18F, 0x1188FF},
    };
    for (const Case& c : cases) {
        // The size is left at the recipe's default of one pixel, and a row takes four bytes at
        // both depths: for 16 bits the upper half of the value is only padding.
        Recipe recipe{.headerSize = c.headerSize,
                      .bpp = c.bpp,
                      .compression = c.compression,
                      .masks = c.masks};
        Put32(recipe.pixels, c.pixel);
        EXPECT_EQ(MustDecode(recipe).pixels, std::vector<std::uint32_t>{c.rgb})
            << std::hex << "pixel " << c.pixel << " in a " << c.headerSize << "-byte header";
    }
}

TEST(BmpRle, StreamsDecode) {
    constexpr std::uint32_t o = 0x112233, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes stream;
        std::vector<std::uint32_t> pixels;  // top row first, 4 x 2
    };
    // A pair (n, i) draws n pixels of index i. After a 0 comes an escape: 0 ends the line, 1 the
    // bitmap, 2 moves right and up by the next two bytes, and 3 or more copies that many indices,
    // padded to an even number of bytes. Streams fill the bottom row first, so "runs" draws red
    // below and green and blue above. An RLE4 run alternates its two nibbles: 3, 0x12 gives 1, 2,
    // 1. Whatever is not drawn shows index 0.
    const Case cases[] = {
        {"runs", 1, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {g, g, b, b, r, r, r, r}},
        {"absolute, padded", 1, {0, 3, 1, 2, 3, 0, 1, 3, 0, 1}, {o, o, o, o, r, g, b, b}},
        {"delta skips", 1, {0, 2, 1, 1, 1, 2, 0, 1}, {o, g, o, o, o, o, o, o}},
        {"early end of line", 1, {1, 1, 0, 0, 1, 2, 0, 1}, {g, o, o, o, r, o, o, o}},
        {"early end of bitmap", 1, {2, 3, 0, 1}, {o, o, o, o, b, b, o, o}},
        {"end of line after the last row",
         1,
         {4, 1, 0, 0, 4, 2, 0, 0, 0, 1},
         {g, g, g, g, r, r, r, r}},
        {"RLE4 runs", 2, {3, 0x12, 0, 0, 4, 0x33, 0, 1}, {b, b, b, b, r, g, r, o}},
        {"RLE4 absolute",
         2,
         {0, 3, 0x32, 0x10, 0, 0, 0, 4, 0x12, 0x31, 0, 1},
         {r, g, b, r, b, g, r, o}},
    };
    for (const Case& c : cases) {
        // The depth follows from the compression, since RLE8 allows only 8 bits and RLE4 only 4.
        Recipe recipe{.width = 4,
                      .height = 2,
                      .bpp = std::uint16_t(c.compression == 1 ? 8 : 4),
                      .compression = c.compression,
                      .palette = kFour,
                      .pixels = c.stream};
        bmp::Image image;
        // Fatal, with the case's name, because the error text alone would not tell which stream
        // failed.
        ASSERT_NO_THROW(image = MustDecode(recipe)) << c.name;
        EXPECT_EQ(image.pixels, c.pixels) << c.name;
    }
}

TEST(BmpRle, MalformedStreamsAreRejected) {
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes stream;
        const char* error;
    };
    // The picture is 4 x 2. A run may not wrap: 3 + 2 pixels in a row are as wrong as 5 at once.
    // Two line ends after two rows are accepted in the test above, but a third, or a pixel drawn
    // after the second, is past the top. A delta of 5 to the right or 2 up from the start leaves
    // the image. A stream that stops without 0, 1 is truncated even when what it drew was in
    // order.
    const Case cases[] = {
        {"run past the row end", 1, {5, 1, 0, 1}, "RLE run past the end of row"},
        {"run past the row end after others", 1, {3, 1, 2, 1, 0, 1}, "RLE run past the end of row"},
        {"absolute past the row end",
         1,
         {0, 5, 1, 1, 1, 1, 1, 0, 0, 1},
         "RLE run past the end of row"},
        {"RLE4 run past the row end", 2, {5, 0x11, 0, 1}, "RLE run past the end of row"},
        {"rows past the top", 1, {0, 0, 0, 0, 0, 0, 0, 1}, "RLE data past the last row"},
        {"run past the top", 1, {0, 0, 0, 0, 1, 1, 0, 1}, "RLE data past the last row"},
        {"delta past the row end", 1, {0, 2, 5, 0, 0, 1}, "RLE delta moves outside the image"},
        {"delta past the top", 1, {0, 2, 0, 2, 0, 1}, "RLE delta moves outside the image"},
        {"no end of bitmap", 1, {4, 1}, "truncated RLE data"},
        {"absolute run cut short", 1, {0, 4, 1, 2}, "truncated RLE data"},
        {"lone escape byte", 1, {4, 1, 0}, "truncated RLE data"},
        {"delta cut short", 1, {0, 2, 1}, "truncated RLE data"},
        {"run index", 1, {2, 9, 0, 1}, "palette index 9 outside a palette of 4 colours"},
        {"absolute index",
         1,
         {0, 3, 1, 4, 1, 0, 0, 1},
         "palette index 4 outside a palette of 4 colours"},
        {"RLE4 index", 2, {2, 0x1F, 0, 1}, "palette index 15 outside a palette of 4 colours"},
        {"no data after the offset", 1, {}, "truncated RLE data"},
    };
    for (const Case& c : cases) {
        // Same size, palette and depth rule as in the streams that decode, so the stream alone
        // causes the error.
        Recipe recipe{.width = 4,
                      .height = 2,
                      .bpp = std::uint16_t(c.compression == 1 ? 8 : 4),
                      .compression = c.compression,
                      .palette = kFour,
                      .pixels = c.stream};
        if (c.stream.empty()) recipe.dataOffset = 1000;
        EXPECT_EQ(ErrorOf(Build(recipe)), c.error) << c.name;
    }
}

// Only the nibbles a run draws are looked up: a one-pixel RLE4 run may carry anything in
// its unused half.
TEST(BmpRle, UnusedNibbleIsIgnored) {
    // The run length of 1 draws only the high nibble, 2, which is green. The low nibble F has no
    // entry among the four colours and would be an error if it were looked up.
    EXPECT_EQ(
        MustDecode(
            {.width = 1, .bpp = 4, .compression = 2, .palette = kFour, .pixels = {1, 0x2F, 0, 1}})
            .pixels,
        (std::vector<std::uint32_t>{0x00FF00}));
}

// ---- DIBs without a file header -------------------------------------------------------

// The info header and what follows it, as a DIB is held without its file header.
Bytes DibOf(const Recipe& recipe) {
    // The file header is 14 bytes long and holds the offset of the pixels, which is lost with it.
    // DecodeDib has to find them from the header, masks and palette alone, so a recipe with fewer
    // colours than its depth allows must state them in colorsUsed.
    const Bytes file = Build(recipe);
    return Bytes(file.begin() + 14, file.end());
}

// Each row is whole to its last byte, so that every proper prefix lacks bytes the decode
// reads.
TEST(BmpDib, ReadsWhatTheFileReadsAndEveryPrefixIsTruncated) {
    // Header sizes, depths and mask layouts, each with no bytes left over: 32 pixels of one bit,
    // 16 of two bits or 4 of 24 bits fill their rows to a multiple of four bytes. The 24-bit case
    // with a palette checks that its entries are skipped although the pixels do not use them.
    const std::vector<Recipe> cases = {
        {.headerSize = 12,
         .width = 32,
         .bpp = 1,
         .palette = {0x102030, 0x405060},
         .pixels = {0x80, 0x01, 0xF0, 0x0F}},
        {.headerSize = 16,
         .width = 16,
         .bpp = 2,
         .palette = kFour,
         .pixels = {0x1B, 0xE4, 0, 0xFF}},
        {.width = 4,
         .height = 2,
         .bpp = 8,
         .colorsUsed = 4,
         .palette = kFour,
         .pixels = {3, 2, 1, 0, 0, 1, 2, 3}},
        {.width = 4, .colorsUsed = 2, .palette = {0xABCDEF, 0x123456}, .pixels = Bytes(12, 0x40)},
        {.width = 4, .height = -2, .pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {.width = 2, .bpp = 16, .pixels = {0xFF, 0x7F, 0x21, 0x04}},
        {.width = 2,
         .bpp = 16,
         .compression = 3,
         .masks = {0xF800, 0x07E0, 0x001F},
         .pixels = {0x61, 0x18, 0xFF, 0xFF}},
        {.bpp = 32,
         .compression = 6,
         .masks = {0xFF000000, 0xFF00, 0xFF, 0xFF0000},
         .pixels = {0x78, 0x56, 0x34, 0x12}},
        {.headerSize = 124,
         .height = 2,
         .bpp = 32,
         .compression = 3,
         .masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         .pixels = {1, 2, 3, 4, 5, 6, 7, 8}},
        {.bpp = 32, .pixels = {0x56, 0x34, 0x12, 0xAB}},
        {.width = 4,
         .height = 2,
         .bpp = 4,
         .compression = 2,
         .colorsUsed = 4,
         .palette = kFour,
         .pixels = {0, 4, 0x12, 0x30, 0, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Bytes dib = DibOf(cases[i]);
        // The same recipe decoded as a file is the reference, so this test shows that both entry
        // points agree; the colours themselves are checked elsewhere.
        const bmp::Image want = MustDecode(cases[i]);
        bmp::Image got;
        ASSERT_NO_THROW(got = bmp::DecodeDib(dib)) << "case " << i;
        EXPECT_TRUE(SamePicture(got, want, false)) << "case " << i;
        for (std::size_t length = 0; length < dib.size(); ++length) {
            // Checks the type, TruncatedError, and not just the text, so that a caller can tell
            // missing bytes from other faults. The span only narrows the view of `dib`, and
            // nothing is copied.
            EXPECT_THROW(bmp::DecodeDib(std::span(dib).first(length)), bmp::TruncatedError)
                << "case " << i << ", " << length << " bytes";
        }
    }
}

TEST(BmpDib, AlphaAndTheAndMask) {
    struct Case {
        const char* name;
        Recipe recipe;
        bmp::DibOptions options;
        std::vector<std::uint32_t> pixels;  // top row first
    };
    // With `alpha` the top byte of a result is the opacity. Only plain 32-bit pixels bring their
    // own, and a zero there leaves the colour as it is: 1, 2, 3, 0 gives 0x00030201. All other
    // kinds get 0xFF, including RLE pixels that were never drawn. With `andMask` the stated height
    // covers colour and mask rows together, so 4 means a picture of 2 rows; mask bytes 0x80 and
    // 0x40 clear the left and the right pixel, and a cleared pixel is 0 throughout.
    const Case cases[] = {
        {"32 bits keep their fourth byte",
         {.width = 2, .bpp = 32, .pixels = {0x56, 0x34, 0x12, 0x80, 1, 2, 3, 0}},
         {.alpha = true},
         {0x80123456, 0x00030201}},
        {"bit fields are opaque",
         {.bpp = 32,
          .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF},
          .pixels = {0x56, 0x34, 0x12, 0x80}},
         {.alpha = true},
         {0xFF123456}},
        {"16 bits are opaque",
         {.bpp = 16, .pixels = {0xFF, 0x7F, 0, 0}},
         {.alpha = true},
         {0xFFFFFFFF}},
        {"palette entries are opaque",
         {.width = 4, .bpp = 8, .colorsUsed = 4, .palette = kFour, .pixels = {0, 1, 2, 3}},
         {.alpha = true},
         {0xFF112233, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
        {"RLE pixels are opaque",
         {.width = 4,
          .bpp = 8,
          .compression = 1,
          .colorsUsed = 4,
          .palette = kFour,
          .pixels = {2, 1, 0, 1}},
         {.alpha = true},
         {0xFFFF0000, 0xFFFF0000, 0xFF112233, 0xFF112233}},
        // Colour rows bottom-up, then mask rows bottom-up: (1, 0) and (0, 1) are clear.
        {"the mask clears its pixels, row by row",
         {.width = 2,
          .height = 4,
          .bpp = 8,
          .colorsUsed = 4,
          .palette = kFour,
          .pixels = {3, 2, 0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0}},
         {.andMask = true},
         {0xFF0000, 0, 0, 0x00FF00}},
        {"the mask clears alpha too",
         {.width = 2, .height = 2, .bpp = 24, .pixels = {1, 2, 3, 4, 5, 6, 0, 0, 0x40, 0, 0, 0}},
         {.andMask = true, .alpha = true},
         {0xFF030201, 0}},
    };
    for (const Case& c : cases) {
        bmp::Image image;
        // Goes through DecodeDib, the entry point that takes these options.
        ASSERT_NO_THROW(image = bmp::DecodeDib(DibOf(c.recipe), c.options)) << c.name;
        EXPECT_EQ(image.pixels, c.pixels) << c.name;
    }
}

TEST(BmpDib, AndMaskFaultsAreNamed) {
    struct Case {
        const char* name;
        Recipe recipe;
        const char* error;
    };
    // RLE pixels cannot carry a mask, and a height of 3 cannot be split into equal halves. In the
    // last case one row of two 24-bit pixels takes 8 bytes with padding and its mask row 4, so 11
    // bytes are one too few.
    const Case cases[] = {
        {"compressed",
         {.width = 4,
          .height = 2,
          .bpp = 8,
          .compression = 1,
          .colorsUsed = 4,
          .palette = kFour,
          .pixels = {2, 1, 0, 1}},
         "an AND mask needs uncompressed pixels"},
        {"odd height",
         {.height = 3, .pixels = Bytes(24)},
         "an AND mask needs an even height, not 3"},
        {"last mask row short",
         {.width = 2, .height = 2, .pixels = Bytes(11)},
         "truncated pixel data"},
    };
    for (const Case& c : cases) {
        try {
            bmp::DecodeDib(DibOf(c.recipe), {.andMask = true});
            // Reached only when nothing was thrown. ErrorOf does not serve here, as it decodes
            // whole files and takes no options.
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const bmp::DecodeError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

// ---- Conversion -----------------------------------------------------------------------

TEST(BmpConvert, PacksTopBitsOfEachChannel) {
    struct Case {
        platform::PixelFormat format;
        std::uint32_t rgb;
        std::uint16_t packed;
    };
    // The low bits are cut off, not rounded: in 5-6-5, 0x7F keeps 15, 31 and 15, which pack to
    // 0x7BEF, and 0x070307 falls to 0. The last case puts red in the low bits, so the positions
    // must come from the masks and not from a fixed order.
    const Case cases[] = {
        {platform::kRgb565, 0xFFFFFF, 0xFFFF},        {platform::kRgb565, 0xFF0000, 0xF800},
        {platform::kRgb565, 0x00FF00, 0x07E0},        {platform::kRgb565, 0x0000FF, 0x001F},
        {platform::kRgb565, 0x000000, 0x0000},        {platform::kRgb565, 0x7F7F7F, 0x7BEF},
        {platform::kRgb565, 0x0F0F0F, 0x0861},        {platform::kRgb565, 0x070307, 0x0000},
        {platform::kRgb555, 0xFFFFFF, 0x7FFF},        {platform::kRgb555, 0xFF0000, 0x7C00},
        {platform::kRgb555, 0x00FF00, 0x03E0},        {platform::kRgb555, 0x0000FF, 0x001F},
        {platform::kRgb555, 0x7F7F7F, 0x3DEF},        {platform::kRgb555, 0x080808, 0x0421},
        {{0x001F, 0x07E0, 0xF800}, 0xFF0000, 0x001F},  // BGR order
    };
    for (const Case& c : cases) {
        // A single pixel converted at its own size leaves scaling out of the test.
        const bmp::Image image{1, 1, {c.rgb}};
        EXPECT_EQ(bmp::Convert(image, 1, 1, c.format), std::vector<std::uint16_t>{c.packed})
            << std::hex << c.rgb << " into " << c.format.redMask << "/" << c.format.greenMask << "/"
            << c.format.blueMask;
    }
}

// Source pixel i carries i in its blue channel, so the packed result names the source.
TEST(BmpConvert, NearestNeighbourThroughPixelCentres) {
    struct Case {
        int srcWidth, srcHeight, width, height;
        std::vector<std::uint16_t> picks;  // source index per target pixel
    };
    // The picks follow the centre of each target pixel, (2x + 1) * source / (2 * target), rounded
    // down. From 4 to 2 that gives columns and rows 1 and 3, hence 5, 7, 13 and 15; from 2 to 3 it
    // gives 0, 1, 1; from 6 to 4 it gives 0, 2, 3, 5. Taking x * source / target instead would
    // start the second case at 0.
    const Case cases[] = {
        {2, 2, 4, 4, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}},
        {4, 4, 2, 2, {5, 7, 13, 15}},
        {3, 1, 2, 1, {0, 2}},
        {2, 1, 3, 1, {0, 1, 1}},
        {1, 3, 1, 2, {0, 2}},
        {5, 2, 5, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, 1, 2, 3, {0, 0, 0, 0, 0, 0}},
        {6, 1, 4, 1, {0, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        bmp::Image image{c.srcWidth, c.srcHeight, {}};
        // Conversion to 5-6-5 drops the three low bits of blue, so i << 3 comes out as i again.
        // That works up to 31; the largest source here has 16 pixels.
        for (int i = 0; i < c.srcWidth * c.srcHeight; ++i) image.pixels.push_back(i << 3);
        EXPECT_EQ(bmp::Convert(image, c.width, c.height, platform::kRgb565), c.picks)
            << c.srcWidth << " x " << c.srcHeight << " -> " << c.width << " x " << c.height;
    }
}

TEST(BmpConvert, TheStripAtItsTargetSize) {
    // Same size in and out: every pixel maps to itself, none off by one.
    bmp::Image image{300, 600, {}};
    // The multiplication wraps at 32 bits and the shift leaves 24, which scatters the colours:
    // neighbours differ widely, so a row or column read one off shows up.
    for (std::uint32_t i = 0; i < 300 * 600; ++i) image.pixels.push_back(i * 2654435761u >> 8);
    const std::vector<std::uint16_t> out = bmp::Convert(image, 300, 600, platform::kRgb565);
    // Fatal, as the loop reads both vectors with the same index.
    ASSERT_EQ(out.size(), image.pixels.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // Packs the pixel here once more, independently of Convert: the top 5, 6 and 5 bits of
        // red, green and blue. Mismatches are counted, so a failure prints one number and not up
        // to 180000 lines.
        wrong += out[i] != (((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(BmpConvert, RejectsBadFormatsAndSizes) {
    const bmp::Image pixel{1, 1, {0}};
    struct Case {
        platform::PixelFormat format;
        const char* error;
    };
    // The format's masks are held to the same rules as those in a file and are reported in the
    // same words. 0x0660 has bits 5, 6, 9 and 10 set, with a gap between them.
    const Case formats[] = {
        {{0, 0x07E0, 0x001F}, "red mask is zero"},
        {{0xF800, 0x07E0, 0}, "blue mask is zero"},
        {{0xF800, 0x0660, 0x001F}, "green mask 0x660 is not contiguous"},
        {{0xF800, 0x0FE0, 0x001F}, "red and green masks overlap"},
        {{0x1F0000, 0x07E0, 0x001F}, "red mask 0x1F0000 exceeds 16 bits"},
    };
    for (const Case& c : formats) {
        try {
            bmp::Convert(pixel, 1, 1, c.format);
            // Getting here means that the format was accepted.
            ADD_FAILURE() << "accepted " << c.error;
        } catch (const bmp::DecodeError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // From here on the format is valid, so only the sizes can be the cause: a target side of 0, a
    // negative one, a target with too many pixels, a source without pixels, and a source that
    // claims 2 x 2 but holds one pixel, which would be read past its end.
    EXPECT_THROW(bmp::Convert(pixel, 0, 1, platform::kRgb565), bmp::DecodeError);
    EXPECT_THROW(bmp::Convert(pixel, 1, -1, platform::kRgb565), bmp::DecodeError);
    EXPECT_THROW(bmp::Convert(pixel, 20000, 20000, platform::kRgb565), bmp::DecodeError);
    EXPECT_THROW(bmp::Convert(bmp::Image{}, 1, 1, platform::kRgb565), bmp::DecodeError);
    EXPECT_THROW(bmp::Convert(bmp::Image{2, 2, {0}}, 1, 1, platform::kRgb565), bmp::DecodeError);
}

}  // namespace
