# The program's own modules: shared libraries that hold one optional feature's
# code and link that feature's libraries, so that the program and the static
# libraries under it do not; the feature loads its module at its first use
# (platform::load_module_table). Included by the top-level CMakeLists.txt before any
# target is made.
#
# Every module of the build is made in one folder, and every program of the build
# carries that folder in its run path, where the loader looks (the run path
# written when linking; an installed program gets its install run path instead).
set(PIVOTTA_MODULE_DIR ${PROJECT_BINARY_DIR}/modules)
list(APPEND CMAKE_BUILD_RPATH ${PIVOTTA_MODULE_DIR})

# pivotta_included_headers(<out> <root> <header>...): the headers given
# (absolute, or relative to <root>) and every header they reach by
# #include "...", directly or through another, each found as the compiler finds
# it: beside the file that includes it, else under <root>, the project's include
# folder; absolute paths, sorted. A quoted include found in neither place stops
# the configure: the project's headers reach the standard library and other
# libraries by <...> only. (The device library's install takes its public
# headers from here too.)
function(pivotta_included_headers out root)
  set(files)
  set(pending)
  foreach(header ${ARGN})
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${root})
    list(APPEND pending ${header})
  endforeach()
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST files)
      continue()
    endif()
    list(APPEND files ${file})
    get_filename_component(folder ${file} DIRECTORY)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      if(EXISTS ${folder}/${name})
        get_filename_component(found ${folder}/${name} ABSOLUTE)
      elseif(EXISTS ${root}/${name})
        get_filename_component(found ${root}/${name} ABSOLUTE)
      else()
        message(FATAL_ERROR "${file} includes \"${name}\", which is neither beside it nor under ${root}")
      endif()
      list(APPEND pending ${found})
    endforeach()
  endwhile()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# pivotta_module_digest(<out> <header> <root>): a digest of <header> and of every
# project header it reaches (pivotta_included_headers): their paths relative to
# <root> and their texts go into it, so a change of any of them changes the
# digest. <out>_FILES is the list of those headers.
function(pivotta_module_digest out header root)
  pivotta_included_headers(files ${root} ${header})
  set(text)
  foreach(file ${files})
    file(RELATIVE_PATH name ${root} ${file})
    file(SHA256 ${file} hash)
    string(APPEND text "${name} ${hash}\n")
  endforeach()
  string(SHA256 digest "${text}")
  string(SUBSTRING ${digest} 0 16 digest)
  set(${out} ${digest} PARENT_SCOPE)
  set(${out}_FILES ${files} PARENT_SCOPE)
endfunction()

# pivotta_add_module(<target> <table header> VERSION <version> <sources>...): a
# module made of those sources and nothing of the project's static libraries
# (they are not built for a shared object), compiled with the build's flags.
# <version> is that of what the module belongs to: the device library's for its
# modules, the application's for the application's. The module's version,
# PIVOTTA_MODULE_VERSION in its sources (a string), is <version> and the digest of
# its table header and the project headers it includes (pivotta_module_digest),
# "0.1.4-3f2a9c01d4e5b678": the module states it through its function
# <entry>_version, and the loader refuses a module whose version is not the one
# its user was built with (pivotta_use_module). Each of those headers is a
# configure dependency: a change of any of them configures again and so changes
# the version, which rebuilds the module and the source that loads it.
# The table header names the module's entry, `ENTRY = "<entry>"`, which the
# target keeps as PIVOTTA_MODULE_ENTRY (the tests' module of another build gives
# every entry of the build).
# In the sanitizer builds it is linked
# without the sanitizer's runtime and uses the program's: a module that named
# the runtime among its own libraries would move the runtime's end after the
# libraries loaded with the module, and the leak check that runs there would
# come after Qt has freed the lists that hold what it keeps to the end.
function(pivotta_add_module target header)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" VERSION "")
  if(NOT arg_VERSION)
    message(FATAL_ERROR "pivotta_add_module(${target}) names no VERSION")
  endif()
  get_filename_component(header ${header} ABSOLUTE)
  file(STRINGS ${header} entry REGEX "ENTRY = \"[A-Za-z_][A-Za-z0-9_]*\";")
  if(NOT entry)
    message(FATAL_ERROR "${header} names no ENTRY = \"<entry>\"; (the module's entry function)")
  endif()
  list(GET entry 0 entry)
  string(REGEX REPLACE ".*ENTRY = \"([A-Za-z0-9_]+)\";.*" "\\1" entry "${entry}")
  add_library(${target} MODULE ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PIVOTTA_MODULE_DIR})
  target_link_options(${target} PRIVATE $<$<CONFIG:Sanitize,Tsan>:-fno-sanitize=all>)
  pivotta_module_digest(digest ${header} ${PROJECT_SOURCE_DIR})
  set(version "${arg_VERSION}-${digest}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${digest_FILES})
  set_target_properties(${target} PROPERTIES PIVOTTA_MODULE_VERSION ${version} PIVOTTA_MODULE_ENTRY ${entry})
  target_compile_definitions(${target} PRIVATE "PIVOTTA_MODULE_VERSION=\"${version}\"")
endfunction()

# pivotta_use_module(<target> <source> <module> <define>): <source> of <target>
# names <module>'s file in the preprocessor definition <define> and its version
# in <define>_VERSION (strings), and building <target> builds <module>.
function(pivotta_use_module target source module define)
  get_target_property(version ${module} PIVOTTA_MODULE_VERSION)
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
    "${define}=\"$<TARGET_FILE_NAME:${module}>\"" "${define}_VERSION=\"${version}\"")
  add_dependencies(${target} ${module})
endfunction()
