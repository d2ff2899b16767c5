# The macOS application bundle, "tarvelle uninstaller.app", and its disk image.
#
# Including this file writes the bundle's Info.plist on every platform (a test reads it back).
# tarvelle_make_mac_bundle() turns the program into the bundle with its icon (drawn from
# assets/icon.svg) and the administrators' command (Contents/MacOS/tarvelle-uninstall), installs
# it with the Qt frameworks that macdeployqt brings in, and sets CPack's drag-and-drop generator
# up for the disk image.

set(TARVELLE_BUNDLE_NAME "tarvelle uninstaller")
set(TARVELLE_BUNDLE_IDENTIFIER "com.tarvelle.uninstaller")
set(TARVELLE_BUNDLE_ICON "tarvelle-uninstaller.icns")
set(TARVELLE_INFO_PLIST "${PROJECT_BINARY_DIR}/macOS/Info.plist")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Info.plist.in" "${TARVELLE_INFO_PLIST}" @ONLY)
set(_tarvelle_bundle_templates "${CMAKE_CURRENT_LIST_DIR}")

# A macro, so that CPack is included at the calling directory's scope.
macro(tarvelle_make_mac_bundle target)
    # The written list has no variables left, so CMake's own pass over it changes nothing.
    set_target_properties(${target} PROPERTIES
        MACOSX_BUNDLE TRUE
        OUTPUT_NAME "${TARVELLE_BUNDLE_NAME}"
        MACOSX_BUNDLE_INFO_PLIST "${TARVELLE_INFO_PLIST}"
    )

    # macdeployqt sits beside qmake in every Qt installation (Homebrew's, or Qt's own).
    set(_tarvelle_qmake "")
    foreach(_tarvelle_property IN ITEMS IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE LOCATION)
        if(NOT _tarvelle_qmake AND TARGET Qt6::qmake)
            get_target_property(_tarvelle_qmake Qt6::qmake ${_tarvelle_property})
        endif()
    endforeach()
    get_filename_component(_tarvelle_qt_bin "${_tarvelle_qmake}" DIRECTORY)
    find_program(TARVELLE_MACDEPLOYQT macdeployqt
                 HINTS "${_tarvelle_qt_bin}" "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}"
                 DOC "macdeployqt of the Qt the program is built with")
    set(TARVELLE_QT_LIBRARIES "")
    if(QT6_INSTALL_PREFIX AND QT6_INSTALL_LIBS)
        set(TARVELLE_QT_LIBRARIES "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBS}")
    endif()

    # The icon: each size drawn from assets/icon.svg by the project's own renderer, then packed
    # by iconutil into Contents/Resources, where the Info.plist names it.
    set(_tarvelle_iconset "${PROJECT_BINARY_DIR}/macOS/tarvelle-uninstaller.iconset")
    set(_tarvelle_icns "${PROJECT_BINARY_DIR}/macOS/${TARVELLE_BUNDLE_ICON}")
    find_program(TARVELLE_ICONUTIL iconutil REQUIRED)
    add_custom_command(
        OUTPUT "${_tarvelle_icns}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_tarvelle_iconset}"
        COMMAND tarvelle-render-icon "${PROJECT_SOURCE_DIR}/assets/icon.svg"
                "${_tarvelle_iconset}"
        COMMAND "${TARVELLE_ICONUTIL}" --convert icns --output "${_tarvelle_icns}"
                "${_tarvelle_iconset}"
        DEPENDS tarvelle-render-icon "${PROJECT_SOURCE_DIR}/assets/icon.svg"
        COMMENT "Drawing the application's icon"
        VERBATIM)
    # The program is defined in another folder: the icon is made by a target of its own, and its
    # properties are set where the program can see them.
    add_custom_target(tarvelle-icon DEPENDS "${_tarvelle_icns}")
    add_dependencies(${target} tarvelle-icon)
    target_sources(${target} PRIVATE "${_tarvelle_icns}")
    set_source_files_properties("${_tarvelle_icns}" TARGET_DIRECTORY ${target}
                                PROPERTIES GENERATED TRUE MACOSX_PACKAGE_LOCATION Resources)

    # The administrators' command lives beside the program in Contents/MacOS, in the built bundle
    # and in the installed one, so that it is signed and notarized with the app.
    # The program is defined in another folder, where a step after its link cannot be added from
    # here: a target of its own copies the command in once both are built.
    add_custom_target(tarvelle-uninstall-in-bundle ALL
        COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:tarvelle-uninstall>"
                "$<TARGET_BUNDLE_CONTENT_DIR:${target}>/MacOS/tarvelle-uninstall"
        COMMENT "Putting tarvelle-uninstall into the bundle"
        VERBATIM)
    add_dependencies(tarvelle-uninstall-in-bundle ${target} tarvelle-uninstall)

    install(TARGETS ${target} BUNDLE DESTINATION .)
    install(TARGETS tarvelle-uninstall
            RUNTIME DESTINATION "${TARVELLE_BUNDLE_NAME}.app/Contents/MacOS")
    configure_file("${_tarvelle_bundle_templates}/deploy_bundle.cmake.in"
                   "${PROJECT_BINARY_DIR}/macOS/deploy_bundle.cmake" @ONLY)
    install(SCRIPT "${PROJECT_BINARY_DIR}/macOS/deploy_bundle.cmake")

    set(CPACK_GENERATOR DragNDrop)
    set(CPACK_PACKAGE_NAME "${TARVELLE_BUNDLE_NAME}")
    set(CPACK_PACKAGE_VENDOR "tarvelle")
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGE_FILE_NAME "tarvelle-uninstaller-${PROJECT_VERSION}")
    set(CPACK_DMG_VOLUME_NAME "${TARVELLE_BUNDLE_NAME}")
    include(CPack)
endmacro()
