// The release as `strings` finds it in the program file, so an installed copy tells which
// release it is without being run (--version prints the same text). A source of the
// executable itself rather than of the core library, so the linker never leaves it out.
[[gnu::used]] extern const char kTarnavelVersion[] = "Tarnavel " TARNAVEL_VERSION;
