# WebAssembly with Debian's emscripten. Debian ships its library cache prebuilt and frozen
# under /usr/share, where a build must not write (emscripten takes a lock file there even to
# read it); the web preset points EM_CACHE into its build folder, and the cache is copied
# there once. Nothing is fetched: emscripten ports are never used.
if(NOT DEFINED ENV{EM_CACHE})
  message(FATAL_ERROR "EM_CACHE is not set: configure with the web preset")
endif()
set(debian_cache /usr/share/emscripten/cache)
if(NOT EXISTS "$ENV{EM_CACHE}/sysroot_install.stamp")
  if(NOT EXISTS ${debian_cache}/sysroot_install.stamp)
    message(FATAL_ERROR "no prebuilt emscripten cache in ${debian_cache}: install emscripten")
  endif()
  file(MAKE_DIRECTORY "$ENV{EM_CACHE}")
  execute_process(COMMAND cp -a ${debian_cache}/. "$ENV{EM_CACHE}/" COMMAND_ERROR_IS_FATAL ANY)
endif()
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
