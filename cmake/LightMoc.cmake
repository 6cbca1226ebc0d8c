# moc follows every #include to learn macros; through Qt's, the standard library's and
# nlohmann's headers that costs seconds per file and was most of a clean build's moc time.
# Our classes are declared with moc's own keywords, so moc reads only the project's headers:
# automoc runs a wrapper that drops the include paths outside the source and build trees.
function(lapidor_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        lapidor_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(lapidor_use_light_moc)
    if(NOT UNIX OR NOT TARGET Qt6::moc)
        return()
    endif()
    # Without the system headers the compiler's predefined macros tell moc nothing either.
    set(predefs AUTOMOC_COMPILER_PREDEFINES OFF)
    set(wrapper "${PROJECT_BINARY_DIR}/moc-project-includes.sh")
    file(GENERATE OUTPUT "${wrapper}"
        CONTENT "#!/bin/sh
# Generated: runs moc with only the include paths under the source and build trees.
count=$#
while [ \"$count\" -gt 0 ]; do
    arg=$1
    shift
    count=$((count - 1))
    case $arg in
        -I'${PROJECT_SOURCE_DIR}'*|-I'${PROJECT_BINARY_DIR}'*) set -- \"$@\" \"$arg\" ;;
        -I*) ;;
        *) set -- \"$@\" \"$arg\" ;;
    esac
done
exec '$<TARGET_FILE:Qt6::moc>' \"$@\"
"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    lapidor_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(type ${target} TYPE)
        if(automoc AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}" ${predefs})
        endif()
    endforeach()
endfunction()
