# The Mac build, configured off a Mac: CMake takes the system for Darwin (so every if(APPLE) and
# every Apple-only file is chosen as on a Mac), and the compiler is Zig's clang aimed at macOS,
# with the C library headers of Apple's SDK that Zig carries. Used by scripts/check-darwin-compile
# to compile the build's C++ files; nothing made this way is linked or run.
#   -DTARVELLE_ZIG=/path/to/zig  -DTARVELLE_DARWIN_ARCH=aarch64|x86_64
set(CMAKE_SYSTEM_NAME Darwin)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVELLE_ZIG TARVELLE_DARWIN_ARCH)
if(NOT TARVELLE_ZIG OR NOT TARVELLE_DARWIN_ARCH)
    message(FATAL_ERROR "the Darwin toolchain needs -DTARVELLE_ZIG and -DTARVELLE_DARWIN_ARCH")
endif()
set(CMAKE_SYSTEM_PROCESSOR "${TARVELLE_DARWIN_ARCH}")

# The oldest macOS the project supports chooses the SDK headers, as Xcode's clang would be told by
# -mmacosx-version-min; the top-level CMakeLists.txt sets it before project() reads this file.
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
    message(FATAL_ERROR "the Darwin toolchain needs CMAKE_OSX_DEPLOYMENT_TARGET")
endif()
set(zig_target "${TARVELLE_DARWIN_ARCH}-macos.${CMAKE_OSX_DEPLOYMENT_TARGET}...${CMAKE_OSX_DEPLOYMENT_TARGET}")

# `zig c++ -target …`, `zig ar` and `zig ranlib`, each as one program, for CMake. The compilers
# compile only: linking for macOS would first build Zig's libc++ for it, a minute or more, for
# nothing. Refused a link, CMake identifies the compiler from an object file instead.
function(tarvelle_zig_tool name)
    set(tool "${CMAKE_BINARY_DIR}/zig-${name}")
    string(JOIN " " command ${ARGN})
    file(WRITE "${tool}.in" "#!/bin/sh\nexec '${TARVELLE_ZIG}' ${command} \"$@\"\n")
    file(COPY_FILE "${tool}.in" "${tool}")
    file(CHMOD "${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
set(compile_only [=[
for argument in "$@"; do
    case $argument in
    -c | -S | -E | -M | -MM | -fsyntax-only | --version | -v | -dumpversion | -dumpmachine | -print-*)
        exec "$0.compile" "$@" ;;
    esac
done
echo "$0: compiles for macOS only; nothing is linked here" >&2
exit 1
]=])
foreach(language IN ITEMS c++ cc)
    tarvelle_zig_tool(${language}.compile ${language} -target ${zig_target})
    file(WRITE "${CMAKE_BINARY_DIR}/zig-${language}.in" "#!/bin/sh\n${compile_only}")
    file(COPY_FILE "${CMAKE_BINARY_DIR}/zig-${language}.in" "${CMAKE_BINARY_DIR}/zig-${language}")
    file(CHMOD "${CMAKE_BINARY_DIR}/zig-${language}" PERMISSIONS OWNER_READ OWNER_WRITE
         OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
tarvelle_zig_tool(ar ar)
tarvelle_zig_tool(ranlib ranlib)
set(CMAKE_CXX_COMPILER "${CMAKE_BINARY_DIR}/zig-c++")
set(CMAKE_C_COMPILER "${CMAKE_BINARY_DIR}/zig-cc")
# Objective-C++ stays on GNUstep (tests/apple); the language is still enabled, as on a Mac.
set(CMAKE_OBJCXX_COMPILER "${CMAKE_BINARY_DIR}/zig-c++")
set(CMAKE_AR "${CMAKE_BINARY_DIR}/zig-ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${CMAKE_BINARY_DIR}/zig-ranlib" CACHE FILEPATH "" FORCE)
# Debian's Qt and libplist, in their multiarch folders, give their headers.
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
set(CMAKE_PROJECT_tarvelle_uninstaller_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/host-packages.cmake")
# Nothing is installed either: CMake only asks that the tool exists.
find_program(true_program true REQUIRED)
set(CMAKE_INSTALL_NAME_TOOL "${true_program}" CACHE FILEPATH "" FORCE)
# Zig links for macOS too, but nothing built here is ever linked: CMake's probes stop at a
# library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
