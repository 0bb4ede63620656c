# cmake -DWINE=... -DLINUX_TOOLS=DIR -DWINDOWS_ASSETS=EXE -DWINDOWS_CAPTURE=EXE -DOUT=DIR -P tools_match.cmake
# Both asset tools write their files; both capture tools draw from the Windows
# tool's files. Every pair of outputs must be the same bytes.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: status ${status}\n${errors}")
  endif()
endfunction()

function(same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE different)
  if(different)
    message(SEND_ERROR "${a} and ${b} differ")
  else()
    message(STATUS "same bytes: ${a} ${b}")
  endif()
endfunction()

run(${WINE} ${WINDOWS_ASSETS} ${OUT}/windows-images)
run(${LINUX_TOOLS}/morvain-assets ${OUT}/linux-images)
foreach(file sx.jrc sy.jrc sz.jrc sc.jrc txt3.jpg)
  same(${OUT}/windows-images/${file} ${OUT}/linux-images/${file})
endforeach()

# capture(FILE ARGS...): both capture tools draw ARGS from the Windows tool's files.
function(capture file)
  run(${WINE} ${WINDOWS_CAPTURE} --images ${OUT}/windows-images ${ARGN} -o ${OUT}/windows-${file})
  run(${LINUX_TOOLS}/morvain-capture --images ${OUT}/windows-images ${ARGN} -o ${OUT}/linux-${file})
  same(${OUT}/windows-${file} ${OUT}/linux-${file})
endfunction()

# A frame at the start, frames over more than a turn onto the same canvas, a clock
# gone negative; PNG and WebP too, from the same versions of their libraries.
capture(start.raw --times 0)
capture(turn.raw --fill 0xFF203040 --times 0,37,500,1500,2048,3000,4096,5000,6144,7000,8191,8192,12000)
capture(negative.raw --times -1000)
capture(frames.png --times 0,1500,4096)
capture(turn.webp --turn 4)
