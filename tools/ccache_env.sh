# Sourced by tools/build.sh and tools/test.sh, which both compile.
# ccache caches the tests' files, which include a precompiled header, only when told to accept
# it; depend mode takes a file's headers from the compiler's own list instead of running the
# preprocessor once more, which a build with an empty cache would pay for every file.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
