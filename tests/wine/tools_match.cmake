# cmake -DWINE=... -DLINUX_TOOLS=DIR -DWINDOWS_ASSETS=EXE -DWINDOWS_CAPTURE=EXE -DOUT=DIR -P tools_match.cmake
# Both asset tools write their files; both capture tools draw from the Windows
# tool's files. Every pair of outputs must be the same bytes. The Windows tools'
# folders and files have names outside any ANSI code page, which they must take
# from the command line, open, write and name in their lines as they are.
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

set(WINDOWS_IMAGES ${OUT}/windows-图像)
run(${WINE} ${WINDOWS_ASSETS} ${WINDOWS_IMAGES})
run(${WINE} ${WINDOWS_ASSETS} --check ${WINDOWS_IMAGES})
run(${LINUX_TOOLS}/morvain-assets ${OUT}/linux-images)
foreach(file sx.jrc sy.jrc sz.jrc sc.jrc txt3.jpg)
  same(${WINDOWS_IMAGES}/${file} ${OUT}/linux-images/${file})
endforeach()

# capture(FILE ARGS...): both capture tools draw ARGS from the Windows tool's files.
function(capture file)
  run(${WINE} ${WINDOWS_CAPTURE} --images ${WINDOWS_IMAGES} ${ARGN} -o ${OUT}/windows-帧-${file})
  run(${LINUX_TOOLS}/morvain-capture --images ${WINDOWS_IMAGES} ${ARGN} -o ${OUT}/linux-${file})
  same(${OUT}/windows-帧-${file} ${OUT}/linux-${file})
endfunction()

# A frame at the start, frames over more than a turn onto the same canvas, a clock
# gone negative; PNG and WebP too, from the same versions of their libraries.
capture(start.raw --times 0)
capture(turn.raw --fill 0xFF203040 --times 0,37,500,1500,2048,3000,4096,5000,6144,7000,8191,8192,12000)
capture(negative.raw --times -1000)
capture(frames.png --times 0,1500,4096)
capture(turn.webp --turn 4)

# A refusal names the folder as it was given.
execute_process(COMMAND ${WINE} ${WINDOWS_ASSETS} --check ${OUT}/缺失 RESULT_VARIABLE status ERROR_VARIABLE errors)
string(REPLACE "\r" "" errors "${errors}")
set(expected "morvain-assets: can't open \"${OUT}/缺失/sx.jrc\" for reading: No such file or directory\n")
if(NOT status EQUAL 1 OR NOT errors STREQUAL expected)
  message(SEND_ERROR "--check of a missing folder: status ${status}, stderr \"${errors}\", not 1 and \"${expected}\"")
endif()
