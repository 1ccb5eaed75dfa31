# The update key is checked when CMake configures, not first when the program
# starts: the Base64 of
# the whole minisign.pub file ("untrusted comment: ..." and the RW... key
# line), as `base64 -w0 minisign.pub` prints it. Empty: a build without updates.
function(kestrune_check_update_key key)
  if(key STREQUAL "")
    return()
  endif()
  set(expected "give the Base64 of the whole minisign.pub file: -DKESTRUNE_UPDATE_PUBKEY=$(base64 -w0 minisign.pub)")
  if(key MATCHES "^RW[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "KESTRUNE_UPDATE_PUBKEY is the key line of minisign.pub (RW...), not the file; ${expected}")
  endif()
  # "untrusted comment:" is 18 bytes, so its Base64 is a fixed prefix.
  if(NOT key MATCHES "^dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]*=?=?$")
    message(FATAL_ERROR "KESTRUNE_UPDATE_PUBKEY is not a Base64 minisign public key file; ${expected}")
  endif()
  string(SHA1 key_hash "${key}")
  set(encoded ${CMAKE_BINARY_DIR}/CMakeFiles/kestrune-update-key-${key_hash}.b64)
  file(WRITE ${encoded} "${key}")
  execute_process(COMMAND base64 -d ${encoded} OUTPUT_VARIABLE decoded RESULT_VARIABLE failed ERROR_QUIET)
  file(REMOVE ${encoded})
  # The second line: "RW" and 42 bytes in Base64 (the algorithm, the key id, the Ed25519 key).
  if(failed OR NOT decoded MATCHES "^untrusted comment: [^\n]*\nRW[A-Za-z0-9+/]+\r?\n?$")
    message(FATAL_ERROR "KESTRUNE_UPDATE_PUBKEY does not decode to a minisign public key file; ${expected}")
  endif()
  string(REGEX REPLACE "^[^\n]*\n(RW[A-Za-z0-9+/]+).*$" "\\1" line "${decoded}")
  string(LENGTH "${line}" length)
  if(NOT length EQUAL 56)
    message(FATAL_ERROR "KESTRUNE_UPDATE_PUBKEY's key line is ${length} characters, not 56; ${expected}")
  endif()
endfunction()
