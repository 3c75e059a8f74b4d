# Runs make_icon into OUT and compares what it writes with the committed files in RESOURCES:
# the .ico must stay byte for byte the same and the PNGs must be regenerated with it.
set(names tarnavel.ico tarnavel-16.png tarnavel-32.png tarnavel-48.png tarnavel-64.png
          tarnavel-128.png)
file(MAKE_DIRECTORY ${OUT})
set(outputs "")
foreach(name IN LISTS names)
  list(APPEND outputs ${OUT}/${name})
endforeach()
execute_process(COMMAND ${MAKE_ICON} ${outputs} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_icon failed: ${status}")
endif()
set(stale "")
foreach(name IN LISTS names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${RESOURCES}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale ${name})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "resources/ differs from make_icon's output: ${stale} "
                      "(cmake --build BUILD_DIR --target icons rewrites them)")
endif()
message(STATUS "icon files match make_icon's output")
