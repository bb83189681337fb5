# ribbonfall_module(<target> <file name> <entry source> <library>): a part of
# the program that it loads with dlopen only when a request needs it, as
# <file name>.so beside the executable, with only its entry point visible.
function(ribbonfall_module target file_name source library)
  add_library(${target} MODULE ${source})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${library})
  # The static libraries inside keep their symbols to themselves too.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()
