# What keeps repeated builds short: a compiler cache when one is installed,
# and precompiled headers for the heaviest headers.

# ccache, through cmake/ccache_launcher.sh: the cache lives in the user's cache
# folder (${XDG_CACHE_HOME:-~/.cache}/ccache unless CCACHE_DIR says otherwise)
# and paths are taken relative to the source tree, so every build tree of a
# checkout (and of another clone) shares its entries. A launcher given on the
# command line (-DCMAKE_CXX_COMPILER_LAUNCHER=...) is kept.
option(KESTRUNE_CCACHE "Compile through ccache when it is installed" ON)
if(KESTRUNE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(KESTRUNE_CCACHE_PROGRAM ccache)
  if(KESTRUNE_CCACHE_PROGRAM)
    set(launcher ${CMAKE_CURRENT_LIST_DIR}/ccache_launcher.sh ${PROJECT_SOURCE_DIR} ${KESTRUNE_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()

# Precompiled headers, per target: shellkit_precompile(<target> <header>...).
# Only headers of the target's own layer: the portable core's targets never
# get a platform header. Only C headers so far (GTK, WebKit): with the C++
# standard headers precompiled (as JSON's and the test framework's pull them
# in), GCC 12 reports its false -Warray-bounds findings inside std::string
# (GCC bug 105651's kind) in files that compile cleanly without them.
option(KESTRUNE_PCH "Precompile the platform headers of the GTK backend" ON)
function(shellkit_precompile target)
  if(KESTRUNE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
