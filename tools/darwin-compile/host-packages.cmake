# Included right after project() in the Darwin configure (toolchain.cmake): where the Mac build's
# files find, here, the headers a Mac gives them.
#
# Apple's frameworks: the declarations of our own that the Apple layers' tests are built on
# (tests/apple/include), visible to every file as a framework is on a Mac. Not its sys/ folder,
# which would hide the C library's headers of Apple's SDK that Zig carries.
set(tarvelle_darwin_frameworks "${CMAKE_BINARY_DIR}/darwin-frameworks")
file(REMOVE_RECURSE "${tarvelle_darwin_frameworks}")
file(MAKE_DIRECTORY "${tarvelle_darwin_frameworks}")
file(GLOB tarvelle_declared_frameworks LIST_DIRECTORIES true
     "${PROJECT_SOURCE_DIR}/tests/apple/include/*")
foreach(framework IN LISTS tarvelle_declared_frameworks)
    get_filename_component(framework_name "${framework}" NAME)
    if(IS_DIRECTORY "${framework}" AND NOT framework_name STREQUAL "sys")
        file(CREATE_LINK "${framework}" "${tarvelle_darwin_frameworks}/${framework_name}" SYMBOLIC)
    endif()
endforeach()
include_directories(SYSTEM "${tarvelle_darwin_frameworks}")

# Libraries found through pkg-config (libplist): Debian's headers, each in a folder of its own,
# since /usr/include as a whole would bring in the GNU C library's. Only the packages written
# here are found.
set(tarvelle_darwin_pkgconfig "${CMAKE_BINARY_DIR}/darwin-pkgconfig")
file(MAKE_DIRECTORY "${tarvelle_darwin_pkgconfig}")
foreach(package IN ITEMS "libplist-2.0|plist")
    string(REPLACE "|" ";" package "${package}")
    list(GET package 0 module)
    list(GET package 1 header_folder)
    execute_process(COMMAND pkg-config --modversion "${module}" OUTPUT_VARIABLE version
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(include "${CMAKE_BINARY_DIR}/darwin-include/${module}")
    file(MAKE_DIRECTORY "${include}")
    if(NOT EXISTS "${include}/${header_folder}")
        file(CREATE_LINK "/usr/include/${header_folder}" "${include}/${header_folder}" SYMBOLIC)
    endif()
    file(WRITE "${tarvelle_darwin_pkgconfig}/${module}.pc"
         "Name: ${module}\nDescription: Debian's headers\nVersion: ${version}\n"
         "Cflags: -isystem ${include}\nLibs:\n")
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${tarvelle_darwin_pkgconfig}")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's configuration on Apple links the OpenGL and AGL frameworks, which it looks for with
# FindOpenGL, and gives Vulkan's headers, which Debian has in /usr/include. Nothing is linked
# here and the window uses neither: targets without libraries or headers stand in for them.
foreach(target IN ITEMS WrapOpenGL::WrapOpenGL WrapVulkanHeaders::WrapVulkanHeaders)
    if(NOT TARGET ${target})
        add_library(${target} INTERFACE IMPORTED)
    endif()
endforeach()
