# Checks the Windows side of the sources on a Linux machine (ctest -L windows):
#   SOURCE_DIR  src/
#   COMPILER    mingw-w64's g++ (x86_64-w64-mingw32-g++)
#   FILES       the Windows-only files of src/platform/, ;-separated
#   OUTPUT      the DLL to link them into
# Qt's headers exist here only for Linux, so the files built are those that need
# no Qt: the calls into the Windows API.

# Every Windows-only line stays behind src/platform/.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(outside)
foreach(source IN LISTS sources)
    if(source MATCHES "/platform/")
        continue()
    endif()
    file(STRINGS ${source} lines REGEX "_WIN32|Q_OS_WIN|<windows\\.h>|WINAPI")
    if(lines)
        list(APPEND outside "${source}: ${lines}")
    endif()
endforeach()
if(outside)
    list(JOIN outside "\n" outside)
    message(FATAL_ERROR "Windows-only lines outside src/platform/:\n${outside}")
endif()

if(NOT COMPILER)
    message(FATAL_ERROR "mingw-w64 is not installed (g++-mingw-w64-x86-64; ./dev installs it)")
endif()
# Linked, not only compiled: every Windows function named must exist in its import library.
execute_process(
    COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Wpedantic -Werror -shared -I${SOURCE_DIR}
        -o ${OUTPUT} ${FILES}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "mingw-w64 could not build ${FILES}")
endif()
message(STATUS "built ${OUTPUT} from ${FILES}")
