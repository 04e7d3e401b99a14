# Nearly every file of ours parses JUCE's module headers (several seconds
# each) and the tests GoogleTest's too. Precompiled once per target, they are
# parsed once instead of once a file: a build of ours takes a good deal less,
# in each of the trees CI builds (plain, sanitizers, fuzzing, Windows).
option(VX40_PRECOMPILED_HEADERS "Precompile JUCE's and GoogleTest's headers for the project's targets" ON)

# vx40_precompile(target header...): the headers, as <...> names, for every
# C++ file of the target.
function(vx40_precompile target)
    if(VX40_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
