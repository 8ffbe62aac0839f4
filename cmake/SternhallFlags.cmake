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
endfunction()
