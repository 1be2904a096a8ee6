# Embeds the GLSL sources of a directory into a generated header, so programs do not
# depend on their working directory to find their shaders.
#
# zeltrav_embed_shaders(<target> <shader dir> <header name>)
#   Generates <build>/generated/<target>/<header name> from <shader dir>/*.vert and *.frag
#   (regenerated when a shader changes) and adds it to <target>'s private include path.
#   Each file becomes `inline constexpr std::string_view k<Name><Stage>` in namespace
#   shaders, e.g. native_lines.frag -> kNativeLinesFrag.
#
# Script mode (cmake -DSHADER_DIR=... -DOUTPUT=... -P ZeltravShaders.cmake) writes the header.

function(zeltrav_shader_identifier file out)
  get_filename_component(name ${file} NAME_WE)
  get_filename_component(ext ${file} EXT)
  string(REPLACE "_" ";" words "${name}")
  list(APPEND words ${ext})
  set(id "k")
  foreach(word IN LISTS words)
    string(REPLACE "." "" word "${word}")
    string(SUBSTRING ${word} 0 1 first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND id "${first}${rest}")
  endforeach()
  set(${out} ${id} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB shader_files ${SHADER_DIR}/*.vert ${SHADER_DIR}/*.frag)
  list(SORT shader_files)
  set(text "// Generated from ${SHADER_DIR} at build time. Do not edit.\n#pragma once\n\n#include <string_view>\n\nnamespace shaders {\n")
  foreach(file IN LISTS shader_files)
    zeltrav_shader_identifier(${file} id)
    file(READ ${file} source)
    string(FIND "${source}" ")glsl\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} contains the raw-string delimiter )glsl\"")
    endif()
    string(APPEND text "\ninline constexpr std::string_view ${id} = R\"glsl(${source})glsl\";\n")
  endforeach()
  string(APPEND text "\n}  // namespace shaders\n")
  # Rewrite only on change so dependants are not rebuilt needlessly.
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
  endif()
  if(NOT "${previous}" STREQUAL "${text}")
    file(WRITE ${OUTPUT} "${text}")
  endif()
  return()
endif()

function(zeltrav_embed_shaders target shader_dir header)
  file(GLOB shader_files CONFIGURE_DEPENDS ${shader_dir}/*.vert ${shader_dir}/*.frag)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/${target})
  set(output ${out_dir}/${header})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSHADER_DIR=${shader_dir} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/cmake/ZeltravShaders.cmake
    DEPENDS ${shader_files} ${CMAKE_SOURCE_DIR}/cmake/ZeltravShaders.cmake
    COMMENT "Embedding shaders of ${shader_dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
