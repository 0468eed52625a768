# show_content(<name> <content file> <run dir>): checks a content file and compiles it
# into what the show is built with: the object library <name>_tables (the roster, the
# long texts and the label) and the archive <run dir>/data/images.pak of its portraits.
# A mistake in the content stops the build with one line naming the file, line and
# column, and the outputs of the previous build stay as they were.
function(show_content name content run_dir)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(tables ${out}/content_tables.cpp)
    set(archive ${run_dir}/data/images.pak)
    set(fonts ${PROJECT_SOURCE_DIR}/show/text/fonts)
    file(MAKE_DIRECTORY ${out} ${run_dir}/data)
    add_custom_command(
        OUTPUT ${tables} ${archive}
        COMMAND content_compile ${content} ${fonts}/small_font.txt ${fonts}/large_font.txt
                ${tables} ${archive} ${out}/content.d
        DEPENDS content_compile ${content} ${fonts}/small_font.txt ${fonts}/large_font.txt
        DEPFILE ${out}/content.d
        COMMENT "Checking ${content}; compiling its tables and portraits"
        VERBATIM)
    add_custom_target(${name}_content DEPENDS ${tables} ${archive})
    add_library(${name}_tables OBJECT ${tables})
    target_include_directories(${name}_tables PRIVATE ${PROJECT_SOURCE_DIR}/show)
    target_link_libraries(${name}_tables PRIVATE project_warnings)
    target_compile_options(${name}_tables PRIVATE -fno-exceptions -fno-rtti)
    add_dependencies(${name}_tables ${name}_content)
endfunction()
