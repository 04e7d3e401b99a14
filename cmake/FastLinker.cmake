# The programs and test suites link a static JUCE with full debug information;
# GNU ld takes about 3 s for the window tests' executable alone, LLVM's lld
# under 1 s for the same output, in each Linux tree CI builds (plain,
# sanitizers, fuzzing). Used when the compiler can link with it (Debian: lld);
# otherwise the compiler's default linker, with the same result.
option(VX40_FAST_LINKER "Link with lld when the compiler can use it" ON)

if(VX40_FAST_LINKER AND NOT WIN32)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" VX40_HAVE_LLD)
    if(VX40_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
