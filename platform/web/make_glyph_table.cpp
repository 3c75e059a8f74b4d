// Writes the glyph table (GlyphTable.h) of the faces named on the command line, each as
// FAMILY:POINTS, rasterised by the host's fonts driver: the characters the program draws
// (kTableRanges: its three lines, and the banner's words, its own or a person's) and each
// face's missing glyph.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/HostFonts.h"
#include "platform/web/GlyphTable.h"

namespace {

// Not a character, so no face has it: what it gets is the face's missing glyph.
constexpr char32_t kNoCharacter = 0x10FFFF;

// Throws instead of letting the cast wrap: 40000 would otherwise be written as -25536 and the run
// drawn far from its place.
std::int16_t Narrow(std::int32_t v) {
    if (v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max())
        throw std::runtime_error("a glyph run does not fit 16 bits");
    return static_cast<std::int16_t>(v);
}

// Makes a C++ string literal, putting a backslash before quotes and backslashes so that a family
// name cannot end the literal early. Other characters pass through as they are.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One face's arrays and its TableFace initialiser.
std::string WriteFace(std::ostream& out, int index, platform::Fonts& fonts,
                      const std::string& family, double points) {
    const std::unique_ptr<platform::FontFace> face = fonts.Open(family, points);
    std::vector<platform::GlyphRun> runs;
    std::ostringstream glyphs;
    // Returns one glyph's initialiser. The face's glyphs share one run list, so an entry holds
    // where its runs begin and how many there are: with 12 runs held and 5 added, it says 12 and
    // 5.
    const auto glyph = [&](char32_t code) {
        const std::size_t first = runs.size();
        const std::int32_t advance = face->Rasterise(code, runs);
        std::ostringstream g;
        // The cast makes the code print as a number; C++20 deletes the stream operator for
        // char32_t on a narrow stream.
        g << "{" << static_cast<unsigned long>(code) << "u, " << advance << ", " << first << ", "
          << runs.size() - first << "}";
        return g.str();
    };
    for (const platform::web::TableRange& range : platform::web::kTableRanges)
        for (char32_t code = range.first; code <= range.last; ++code)
            glyphs << "    " << glyph(code) << ",\n";
    // Has to come before the runs are written out below, as it adds its own to the end of the same
    // list.
    const std::string missing = glyph(kNoCharacter);

    // The arrays go straight to the output, but the initialiser is returned, because the list of
    // faces can only be written after the arrays it names.
    out << "constexpr TableGlyph kGlyphs" << index << "[] = {\n" << glyphs.str() << "};\n";
    out << "constexpr TableRun kRuns" << index << "[] = {\n";
    for (const platform::GlyphRun& r : runs)
        out << "    {" << Narrow(r.dx) << ", " << Narrow(r.dy) << ", " << Narrow(r.length)
            << "},\n";
    out << "};\n";
    std::ostringstream init;
    // With 17 significant digits a double reads back as the same value, which TableFonts::Open
    // needs for its exact comparison of sizes; the default 6 would turn 8.1234567 into 8.12346.
    init.precision(17);
    init << "    {" << Quoted(family) << ", " << points << ", " << Quoted(face->Source()) << ", "
         << face->Ascent() << ", " << face->CellHeight() << ", kGlyphs" << index << ", " << missing
         << ", kRuns" << index << "},\n";
    return init.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Needs the output's name and at least one face. A wrong call exits with 2, a failure while
    // working with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_glyph_table OUT.cpp FAMILY:POINTS...\n");
        return 2;
    }
    try {
        const std::unique_ptr<platform::Fonts> fonts = platform::OpenHostFonts();
        std::ostringstream out;
        out << "// Written by make_glyph_table; not to be edited.\n"
               "#include \"platform/web/GlyphTable.h\"\n\n"
               "namespace platform::web {\nnamespace {\n\n";
        std::string faces;
        for (int i = 2; i < argc; ++i) {
            const std::string request = argv[i];
            // The last colon divides the two, so a family name may contain colons itself: "A:B:8"
            // is family "A:B" at 8 points.
            const auto colon = request.rfind(':');
            if (colon == std::string::npos)
                throw std::runtime_error("not FAMILY:POINTS: " + request);
            faces += WriteFace(out, i - 2, *fonts, request.substr(0, colon),
                               std::strtod(request.c_str() + colon + 1, nullptr));
        }
        out << "constexpr TableFace kFaces[] = {\n"
            << faces << "};\n\n}  // namespace\n\n"
            << "std::span<const TableFace> ShippedFaces() {\n    return kFaces;\n}\n\n"
            << "}  // namespace platform::web\n";
        // Opened only once every face has been rasterised, so a font that fails to open leaves an
        // existing table untouched.
        std::ofstream file(argv[1]);
        file << out.str();
        // Flushing here brings out a write error while it can still be reported; the destructor
        // would swallow it.
        if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_glyph_table: %s\n", e.what());
        return 1;
    }
    return 0;
}
