# Embeds a file's bytes in the program as a std::string_view constant.
#
#   shellkit_embed(<out_cpp> <namespace::name> <input_file>)
#
# Generates <out_cpp> (relative paths land in the current binary directory) at
# build time, regenerated whenever <input_file> changes. The generated file
# defines `const std::string_view namespace::name`; declare it in a header of
# your own as `extern const std::string_view name;` inside that namespace, and
# add <out_cpp> to the sources of a target.
#
# This file is also its own generator: the build runs it in script mode with
# KESTRUNE_EMBED_IN, KESTRUNE_EMBED_OUT and KESTRUNE_EMBED_SYMBOL set.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${KESTRUNE_EMBED_IN}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  # Every byte as a '\xNN' character literal, so bytes above 0x7f stay valid for char.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # Wrap the initializer every 16 bytes to keep the generated file readable.
  string(REPEAT "'[^']+'," 16 sixteen_bytes)
  string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " bytes "${bytes}")

  string(FIND "${KESTRUNE_EMBED_SYMBOL}" "::" has_namespace REVERSE)
  if(has_namespace EQUAL -1)
    set(namespace_name "")
    set(symbol_name "${KESTRUNE_EMBED_SYMBOL}")
  else()
    string(SUBSTRING "${KESTRUNE_EMBED_SYMBOL}" 0 ${has_namespace} namespace_name)
    math(EXPR name_start "${has_namespace} + 2")
    string(SUBSTRING "${KESTRUNE_EMBED_SYMBOL}" ${name_start} -1 symbol_name)
  endif()

  set(content "// Generated from ${KESTRUNE_EMBED_IN} by cmake/embed.cmake; do not edit.\n")
  string(APPEND content "#include <string_view>\n\n")
  if(namespace_name)
    string(APPEND content "namespace ${namespace_name} {\n\n")
  endif()
  string(APPEND content "namespace {\n")
  # A trailing NUL keeps the array non-empty for an empty input; it is not part of the view.
  string(APPEND content "constexpr char embedded_bytes[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND content "}  // namespace\n\n")
  string(APPEND content "extern const std::string_view ${symbol_name};\n")
  string(APPEND content "const std::string_view ${symbol_name}(embedded_bytes, ${byte_count});\n")
  if(namespace_name)
    string(APPEND content "\n}  // namespace ${namespace_name}\n")
  endif()

  # Only touch the output when it changes, so dependents do not rebuild needlessly.
  if(EXISTS "${KESTRUNE_EMBED_OUT}")
    file(READ "${KESTRUNE_EMBED_OUT}" previous)
    if(previous STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${KESTRUNE_EMBED_OUT}" "${content}")
  return()
endif()

set(KESTRUNE_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}" CACHE INTERNAL "The embed generator script")

function(shellkit_embed out_cpp symbol input_file)
  if(NOT IS_ABSOLUTE "${out_cpp}")
    set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/${out_cpp}")
  endif()
  if(NOT IS_ABSOLUTE "${input_file}")
    set(input_file "${CMAKE_CURRENT_SOURCE_DIR}/${input_file}")
  endif()
  add_custom_command(
    OUTPUT "${out_cpp}"
    COMMAND "${CMAKE_COMMAND}" "-DKESTRUNE_EMBED_IN=${input_file}" "-DKESTRUNE_EMBED_OUT=${out_cpp}"
            "-DKESTRUNE_EMBED_SYMBOL=${symbol}" -P "${KESTRUNE_EMBED_SCRIPT}"
    DEPENDS "${input_file}" "${KESTRUNE_EMBED_SCRIPT}"
    COMMENT "Embedding ${input_file}"
    VERBATIM)
endfunction()
