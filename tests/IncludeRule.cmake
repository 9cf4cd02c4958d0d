# The include rule of the source folders: a folder includes its own headers and those of the folders
# below it, never one above. The window's folders stand app/ > staff/ > student/ > shell/ > ui/; the
# core (store/ over records/ over cloud/) includes none of the screen folders, cloud/ includes neither
# records/ nor store/, and ui/ does not include the store.
# admin/ (velmora-admin) stands on the core and on postgres/; nothing includes it. postgres/ (the PostgreSQL engine)
# stands on cloud/ alone, and only admin/ and server/ may include it: the application never does. server/
# (velmora-server) stands on cloud/ and postgres/; nothing includes it but its program and its tests.
# Run as a test: cmake -DROOT=<source folder> -P IncludeRule.cmake
cmake_minimum_required(VERSION 3.25)
set(forbidden_app postgres server)
set(forbidden_admin app staff student shell ui server)
set(forbidden_staff app admin postgres server)
set(forbidden_student app staff admin postgres server)
set(forbidden_shell app staff student admin postgres server)
set(forbidden_ui app staff student shell store admin postgres server)
set(forbidden_store app staff student shell admin postgres server)
set(forbidden_records app staff student shell admin postgres server)
set(forbidden_postgres app staff student shell ui store records admin server)
set(forbidden_server app staff student shell ui store records admin)
set(forbidden_cloud app staff student shell ui store records admin postgres server)

set(violations "")
foreach(folder app admin staff student shell ui store records postgres server cloud)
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
