# cmake -DSTAGE=<a tree made by "cmake --install --prefix STAGE"> -P InstallPlugins.cmake
# Copies the plug-ins of an installed tree into the per-user plug-in folders
# of whoever runs it ($HOME is read now, not when the project was
# configured), as the tarball's install.sh maps them: lib/vst3 -> ~/.vst3,
# lib/lv2 -> ~/.lv2, lib/clap -> ~/.clap. Each plug-in replaces an earlier copy.
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set")
endif()

foreach(pair "vst3;.vst3" "lv2;.lv2" "clap;.clap")
    list(GET pair 0 kind)
    list(GET pair 1 folder)
    file(GLOB plugins LIST_DIRECTORIES true "${STAGE}/lib/${kind}/*")
    foreach(plugin IN LISTS plugins)
        get_filename_component(name "${plugin}" NAME)
        set(target "$ENV{HOME}/${folder}/${name}")
        file(MAKE_DIRECTORY "$ENV{HOME}/${folder}")
        file(REMOVE_RECURSE "${target}")
        # The staged tree already has the modes the install rules give.
        file(COPY "${plugin}" DESTINATION "$ENV{HOME}/${folder}")
        message(STATUS "Installed ${target}")
    endforeach()
endforeach()
