# FlatBuffers schemas compiled by Debian's flatc at build time; the generated
# headers live only in the build tree.
#
# zeltrav_flatbuffers_schema(<target> <schema.fbs> <include-subdir>)
#   Generates <include-subdir>/<name>_generated.h (with the object API, which
#   tests use to build altered buffers) under the build tree and adds it to
#   <target>, whose users include it as "<include-subdir>/<name>_generated.h".
#   The generated code is a system include, so its warnings are not ours.

find_program(ZELTRAV_FLATC flatc REQUIRED)
find_path(ZELTRAV_FLATBUFFERS_INCLUDE_DIR flatbuffers/flatbuffers.h REQUIRED)

function(zeltrav_flatbuffers_schema target schema subdir)
  get_filename_component(name ${schema} NAME_WE)
  set(root ${CMAKE_BINARY_DIR}/generated)
  set(header ${root}/${subdir}/${name}_generated.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${ZELTRAV_FLATC} --cpp --gen-object-api -o ${root}/${subdir} ${schema}
    DEPENDS ${schema} ${ZELTRAV_FLATC}
    COMMENT "Compiling the ${name} schema with flatc"
    VERBATIM)
  add_custom_target(${target}_schema DEPENDS ${header})
  add_dependencies(${target} ${target}_schema)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} SYSTEM PUBLIC ${root} ${ZELTRAV_FLATBUFFERS_INCLUDE_DIR})
endfunction()
