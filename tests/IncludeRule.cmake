# The include rule of the source folders: a folder includes its own headers and those of the folders
# below it, never one above. The window's folders stand app/ > staff/ > student/ > shell/ > ui/; the
# core (store/, records/, cloud/) includes none of the screen folders, and ui/ does not include the store.
# admin/ (velmora-admin) stands on the core alone; nothing includes it.
# Run as a test: cmake -DROOT=<source folder> -P IncludeRule.cmake
cmake_minimum_required(VERSION 3.25)
set(forbidden_admin app staff student shell ui)
set(forbidden_staff app admin)
set(forbidden_student app staff admin)
set(forbidden_shell app staff student admin)
set(forbidden_ui app staff student shell store admin)
set(forbidden_store app staff student shell admin)
set(forbidden_records app staff student shell admin)
set(forbidden_cloud app staff student shell admin)

set(violations "")
foreach(folder admin staff student shell ui store records cloud)
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*$" "\\1" included "${line}")
            if(included IN_LIST forbidden_${folder})
                file(RELATIVE_PATH shown ${ROOT} ${source})
                string(APPEND violations "\n  ${shown}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(violations)
    message(FATAL_ERROR "Includes against the folder order (see README, Layout):${violations}")
endif()
