# A cross build for Windows runs the programs it builds (the strip and icon generators, test
# discovery, the tests) under Wine, through one wrapper that settles the prefix and keeps
# Wine quiet. WINEPREFIX from the environment wins; otherwise the build keeps its own.
find_program(TARNAVEL_WINE wine)
set(TARNAVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
if(NOT TARNAVEL_WINE)
  message(WARNING "wine is not installed: the strip cannot be generated and tests are skipped")
endif()
