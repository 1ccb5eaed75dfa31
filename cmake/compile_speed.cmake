# What keeps repeated builds short: a compiler cache when one is installed,
# and precompiled headers for the headers most files include.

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
# Only headers of the target's own layer: the portable core's targets get the
# standard library, JSON and the test framework, never a platform header.
option(KESTRUNE_PCH "Precompile the headers most files include" ON)
function(shellkit_precompile target)
  if(KESTRUNE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
# The standard library and JSON headers nearly every file of the core includes.
set(SHELLKIT_PCH_CORE <string> <string_view> <vector> <map> <optional> <functional> <memory> <nlohmann/json.hpp>)
set(SHELLKIT_PCH_TESTS ${SHELLKIT_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h>)
