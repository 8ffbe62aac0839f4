# Run by CPack after staging, before archiving (CPACK_PRE_BUILD_SCRIPTS): the
# tarball gets install.sh, told the oldest C library the staged binaries run
# on and the processor they are built for, and the README beside the tree.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    return()
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

# The newest C library symbol version any staged binary needs.
file(GLOB_RECURSE binaries LIST_DIRECTORIES false "${stage}/bin/*" "${stage}/lib/*.so" "${stage}/lib/*.clap")
set(glibc_min "0")
foreach(binary IN LISTS binaries)
    execute_process(COMMAND objdump -T "${binary}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "objdump cannot read ${binary}")
    endif()
    string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
    foreach(version IN LISTS versions)
        string(REPLACE "GLIBC_" "" version "${version}")
        if(version VERSION_GREATER glibc_min)
            set(glibc_min "${version}")
        endif()
    endforeach()
endforeach()

file(READ "${CPACK_STERNHALL_INSTALL_SH}" script)
string(REPLACE "@GLIBC_MIN@" "${glibc_min}" script "${script}")
string(REPLACE "@MACHINE@" "${CPACK_STERNHALL_MACHINE}" script "${script}")
file(WRITE "${stage}/install.sh" "${script}")
file(CHMOD "${stage}/install.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY_FILE "${CPACK_STERNHALL_README}" "${stage}/README.md")
file(CHMOD "${stage}/README.md" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "The tarball's binaries need glibc ${glibc_min} or newer")
