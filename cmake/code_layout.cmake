# The program's code laid out by what runs. Only this process maps the
# program's own pages, and the kernel maps the 64 KiB around every first
# touch of its code, so functions that start-up calls, scattered among code
# that waits for an update, a download or a rare page call, make nearly all
# of the text resident. Each function gets its own section, and the linker
# (LLVM's lld: GNU ld has no ordering of its own before binutils 2.43, and
# gold would put read-only data into the code's executable segment) places
# the functions listed in src/code_layout.txt (those that start-up and a
# window at rest call, in the order they first run; bench/code_layout/profile
# makes the list) side by side, ahead of the rest. A function missing from
# the list still links, only further away; a name in the list that no longer
# exists is passed over.
option(KESTRUNE_CODE_LAYOUT "Place the functions that start-up runs side by side (src/code_layout.txt)" ON)
set(KESTRUNE_CODE_LAYOUT_FILE ${PROJECT_SOURCE_DIR}/src/code_layout.txt)
if(KESTRUNE_CODE_LAYOUT AND NOT KESTRUNE_SANITIZE AND NOT KESTRUNE_SANITIZE_THREAD
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld;-Wl,--symbol-ordering-file=${KESTRUNE_CODE_LAYOUT_FILE}"
                    KESTRUNE_HAVE_SYMBOL_ORDERING)
endif()
if(KESTRUNE_HAVE_SYMBOL_ORDERING)
  add_compile_options(-ffunction-sections)
endif()

# Links `target` with the functions of src/code_layout.txt side by side.
function(shellkit_code_layout target)
  if(KESTRUNE_HAVE_SYMBOL_ORDERING)
    target_link_options(${target} PRIVATE -fuse-ld=lld "-Wl,--symbol-ordering-file=${KESTRUNE_CODE_LAYOUT_FILE}"
                        -Wl,--no-warn-symbol-ordering -Wl,--build-id=sha1)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTRUNE_CODE_LAYOUT_FILE})
  endif()
endfunction()
