// The release as `strings` finds it in the program file: the program reads no command line,
// so this is how an installed copy tells which release it is. A source of the executable
// itself rather than of the core library, so the linker never leaves it out.
[[gnu::used]] extern const char kTarnavelVersion[] = "Tarnavel " TARNAVEL_VERSION;
