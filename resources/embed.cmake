# Writes INPUT as a C++ byte array for resources::IconFile().
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
"#include <cstdint>\n#include <span>\n\nnamespace resources {\nnamespace {\nconst std::uint8_t kIcon[] = {${bytes}};\n}\nstd::span<const std::uint8_t> IconFile() { return kIcon; }\n}  // namespace resources\n")
