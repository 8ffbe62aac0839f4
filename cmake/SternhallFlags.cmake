# Compiler settings shared by every target of the project.
#
# The phaser engine is specified bit for bit, so nothing may re-associate or
# contract its floating-point arithmetic: no -ffast-math, and FMA contraction
# switched off explicitly (it would change rounding wherever FMA is available).
set(STERNHALL_FP_FLAGS -ffp-contract=off -fno-fast-math)

# Flags that JUCE's own sources do not take kindly to stay on our code only.
set(STERNHALL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

# Links a target against a JUCE static library (the plug-in's shared code or the
# hosting library) without compiling JUCE again, as JUCE's own plug-in wrappers
# do: the library re-exports its module definitions, the consumer borrows its
# include directories, and the module sources stay inside the library.
function(sternhall_use_juce_library target library)
    target_link_libraries(${target} PRIVATE ${library})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE ${STERNHALL_FP_FLAGS})
    sternhall_reuse_precompiled_juce(${target})
endfunction()

# The framework's headers are most of each program's files' compile time, so
# they are parsed once per build into a precompiled header
# (cmake/PrecompiledJuce.h), made by the object library sternhall_program_pch
# (source/) and used by every program. Not by the libraries: the compiler
# will not mix code for libraries (-fPIC) with code for programs (-fPIE).
function(sternhall_reuse_precompiled_juce target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_precompile_headers(${target} REUSE_FROM sternhall_program_pch)
    endif()
endfunction()
