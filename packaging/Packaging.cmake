# What "cmake --install" puts where, and the two packages CPack makes of it:
# the Debian package (under /usr) and the tarball (the same tree at its top,
# with install.sh). scripts/package.sh builds both.

include(GNUInstallDirs)

# The bundles' folder names, as hosts and the packages know them.
set(sternhall_vst3_dir "lib/vst3/Sternhall Phaser.vst3")
set(sternhall_lv2_dir "lib/lv2/Sternhall Phaser.lv2")

# Modes are set here, not copied from the build tree, whose modes follow the
# builder's umask (a umask of 0 would ship world-writable folders).
set(sternhall_file_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(sternhall_program_mode PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The plug-in modules as targets, with the files JUCE's build steps and ours
# wrote beside them (the VST3's moduleinfo.json, the LV2's Turtle files).
install(TARGETS SternhallPhaser_VST3 LIBRARY DESTINATION "${sternhall_vst3_dir}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux" ${sternhall_file_mode})
install(FILES "$<TARGET_FILE_DIR:SternhallPhaser_VST3>/../Resources/moduleinfo.json"
        DESTINATION "${sternhall_vst3_dir}/Contents/Resources" ${sternhall_file_mode})
install(TARGETS SternhallPhaser_LV2 LIBRARY DESTINATION "${sternhall_lv2_dir}" ${sternhall_file_mode})
install(DIRECTORY "$<TARGET_FILE_DIR:SternhallPhaser_LV2>/" DESTINATION "${sternhall_lv2_dir}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES_MATCHING PATTERN "*.ttl")
if(TARGET SternhallPhaser_CLAP)
    install(TARGETS SternhallPhaser_CLAP LIBRARY DESTINATION lib/clap ${sternhall_file_mode})
endif()
# The Standalone installs under its command name, which install(TARGETS)
# cannot rename.
install(PROGRAMS "$<TARGET_FILE:SternhallPhaser_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sternhall-phaser)
if(TARGET sternhall-render)
    install(TARGETS sternhall-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${sternhall_program_mode})
endif()

# Stripped the way Debian wants (no .comment or .note sections), which plain
# "install --strip" does not do; the renamed Standalone is no target at all.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        foreach(library \"lib/vst3/Sternhall Phaser.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/Sternhall Phaser.so\"
                        \"lib/lv2/Sternhall Phaser.lv2/libSternhall Phaser.so\"
                        \"lib/clap/Sternhall Phaser.clap\")
            if(NOT EXISTS \"\${root}/\${library}\")
                continue()
            endif()
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                    \"\${root}/\${library}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\${root}/${CMAKE_INSTALL_BINDIR}/sternhall-phaser\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")

# The main command's per-user install: these same rules stage the tree in the
# build folder, and the plug-ins go from there into ~/.vst3, ~/.lv2 and
# ~/.clap, as install.sh maps the tarball's tree.
set(sternhall_user_stage "${CMAKE_BINARY_DIR}/user-stage")
set(sternhall_installed_targets SternhallPhaser_VST3 SternhallPhaser_LV2_bundle SternhallPhaser_Standalone packaging-files)
foreach(optional SternhallPhaser_CLAP sternhall-render)
    if(TARGET ${optional})
        list(APPEND sternhall_installed_targets ${optional})
    endif()
endforeach()
add_custom_target(install-plugins
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${sternhall_user_stage}"
    COMMAND ${CMAKE_COMMAND} --install "${CMAKE_BINARY_DIR}" --prefix "${sternhall_user_stage}"
    COMMAND ${CMAKE_COMMAND} "-DSTAGE=${sternhall_user_stage}" -P "${PROJECT_SOURCE_DIR}/cmake/InstallPlugins.cmake"
    DEPENDS ${sternhall_installed_targets}
    VERBATIM)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/sternhall-phaser.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sternhall-phaser)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/sternhall-phaser.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The man pages carry the project's version.
foreach(page sternhall-render.1 sternhall-phaser.1)
    configure_file("${CMAKE_CURRENT_LIST_DIR}/${page}.in" "${CMAKE_BINARY_DIR}/packaging/${page}" @ONLY)
endforeach()

# Debian wants changelog and man pages compressed with gzip -9n (no time stamp).
set(sternhall_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/sternhall-phaser)
set(sternhall_gzipped)
foreach(source "${CMAKE_CURRENT_LIST_DIR}/changelog" "${CMAKE_BINARY_DIR}/packaging/sternhall-render.1"
               "${CMAKE_BINARY_DIR}/packaging/sternhall-phaser.1")
    get_filename_component(name "${source}" NAME)
    set(output "${CMAKE_BINARY_DIR}/packaging/${name}.gz")
    add_custom_command(OUTPUT "${output}"
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip "${source}" "${output}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND sternhall_gzipped "${output}")
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${sternhall_gzipped})

install(FILES "${PROJECT_SOURCE_DIR}/README.md" ${CMAKE_CURRENT_LIST_DIR}/copyright
              "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION ${sternhall_doc_dir})
install(FILES "${CMAKE_BINARY_DIR}/packaging/sternhall-render.1.gz" "${CMAKE_BINARY_DIR}/packaging/sternhall-phaser.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/TarballExtras.cmake")
set(CPACK_STERNHALL_INSTALL_SH "${CMAKE_CURRENT_LIST_DIR}/install.sh")
set(CPACK_STERNHALL_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_NAME sternhall-phaser)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvane <packaging@quorvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo lamp-and-photocell phaser (VST3, LV2, CLAP, standalone)")
# The synopsis is the summary above; CPack indents this and marks blank lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Sternhall Phaser models a phaser whose sweep comes from a lamp shining on a
photocell: eight all-pass stages per channel, feedback through a low-pass
filter and soft saturation, and two stereo modes (one LFO for both
channels, or one each, half a cycle apart).

This package holds the VST3, LV2 and CLAP plug-ins, the standalone application
sternhall-phaser for a live input (JACK or ALSA) and sternhall-render, which
renders audio files through the plug-in.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's and the tarball's names for the architecture built for.
if(JUCE_TARGET_ARCHITECTURE STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(JUCE_TARGET_ARCHITECTURE STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${JUCE_TARGET_ARCHITECTURE}")
endif()
set(CPACK_STERNHALL_TARBALL_NAME "sternhall-phaser-${PROJECT_VERSION}-linux-${JUCE_TARGET_ARCHITECTURE}")
set(CPACK_STERNHALL_MACHINE "${JUCE_TARGET_ARCHITECTURE}")
# Depends is computed from the binaries by dpkg-shlibdeps. JUCE opens the X11
# libraries (and JACK's client library) with dlopen, where dpkg-shlibdeps
# cannot see them: the two it cannot run without are added here, the optional
# ones recommended. PipeWire's JACK provides libjack0 too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
if(STERNHALL_PORTABLE)
    # Built against a Debian 11 root: this machine's dpkg-shlibdeps would
    # answer for its own, newer C library (Debian 12's symbol files ask for
    # glibc 2.34 where the binaries need 2.31) and knows no other
    # architecture. scripts/package.sh runs it in the build's root and leaves
    # its answer in this file, which CPackPerGenerator.cmake reads.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_STERNHALL_SHLIBS_DEPENDS_FILE "${CMAKE_BINARY_DIR}/packaging/shlibs-depends")
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_SOURCE_DIR}/dist")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
