#!/bin/sh
# Runs a compile through ccache: ccache_launcher.sh SOURCE_DIR CCACHE COMPILER ARGS...
# Paths under SOURCE_DIR count relative to it and the working directory is
# not part of an entry, so build/, build-release/ and the sanitizer trees of
# any clone share what they compile alike. The precompiled headers' files are
# made during the build, just before the files that use them.
base="$1"
ccache="$2"
shift 2
CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
CCACHE_BASEDIR="$base"
CCACHE_NOHASHDIR=1
CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_SLOPPINESS
exec "$ccache" "$@"
