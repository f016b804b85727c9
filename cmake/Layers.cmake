# The program's layers, each a library of its own. A layer sees the headers
# of its own folder and of the layers it is allowed to use, and nothing
# else: each layer's include root in the build tree holds only a link to its
# own folder, and a layer is linked PRIVATE to the lower layers it uses, so
# an include that climbs to a higher layer (or reaches sideways to a peer)
# names a header the compiler cannot find.
#
# cc300_add_layers(SOURCE_ROOT PREFIX [EXCLUDE_PLATFORM name] [COMPILE_OPTIONS ...])
# makes the targets ${PREFIX}_errors, ${PREFIX}_text, ... from SOURCE_ROOT.

# Each layer and the layers below it that it may use.
set(CC300_LAYERS core checks io output review report engine archive schedule frontends/dialogue
                 frontends/serial frontends/cli platform)
set(CC300_USES_core "")
set(CC300_USES_checks core)
set(CC300_USES_io core)
set(CC300_USES_output core io)
set(CC300_USES_review core)
set(CC300_USES_report core checks)
set(CC300_USES_engine core checks io output review report)
set(CC300_USES_archive core io)
set(CC300_USES_schedule core checks io output review report engine archive)
set(CC300_USES_frontends/dialogue core io output engine)
set(CC300_USES_frontends/serial core checks io output review report engine)
set(CC300_USES_frontends/cli core checks io output review report engine archive schedule frontends/serial)
set(CC300_USES_platform core io engine frontends/dialogue frontends/serial)

function(cc300_add_layers source_root prefix)
  cmake_parse_arguments(PARSE_ARGV 2 LAYERS "" "EXCLUDE_PLATFORM" "COMPILE_OPTIONS")
  foreach(layer IN LISTS CC300_LAYERS)
    # A layer in a folder of folders (frontends/cli) is named by its path,
    # and its target by the path with underscores (cc300_frontends_cli).
    string(REPLACE "/" "_" name ${layer})
    set(root ${CMAKE_CURRENT_BINARY_DIR}/layers/${prefix}/${name})
    get_filename_component(parent ${root}/${layer} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${source_root}/${layer} ${root}/${layer} SYMBOLIC)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_root}/${layer}/*.cpp)
    if(LAYERS_EXCLUDE_PLATFORM)
      list(FILTER sources EXCLUDE REGEX "/platform/${LAYERS_EXCLUDE_PLATFORM}/")
    endif()
    set(target ${prefix}_${name})
    if(sources)
      add_library(${target} STATIC ${sources})
      target_include_directories(${target} PUBLIC ${root})
      target_compile_options(${target} PRIVATE ${LAYERS_COMPILE_OPTIONS})
      foreach(used IN LISTS CC300_USES_${layer})
        string(REPLACE "/" "_" used ${used})
        target_link_libraries(${target} PRIVATE ${prefix}_${used})
        # A layer's headers may name the lower layers' headers, so whoever
        # uses the layer needs their include roots too, but only those.
        target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${prefix}_${used},INTERFACE_INCLUDE_DIRECTORIES>)
      endforeach()
    else()
      add_library(${target} INTERFACE)
      target_include_directories(${target} INTERFACE ${root})
    endif()
  endforeach()
endfunction()

# What the tests share (the in-memory file system, the console fakes, the
# harnesses that connect the program's parts), as one library over all
# the layers: ${PREFIX}_test_support. Its headers are named from TESTS_ROOT
# ("support/MemoryFileSystem.h").
function(cc300_add_test_support tests_root prefix)
  file(GLOB sources CONFIGURE_DEPENDS ${tests_root}/support/*.cpp)
  add_library(${prefix}_test_support STATIC ${sources})
  target_include_directories(${prefix}_test_support PUBLIC ${tests_root})
  foreach(layer IN LISTS CC300_LAYERS)
    string(REPLACE "/" "_" name ${layer})
    target_link_libraries(${prefix}_test_support PUBLIC ${prefix}_${name})
  endforeach()
endfunction()
