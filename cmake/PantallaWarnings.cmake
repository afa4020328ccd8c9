# Compile options shared by every target of the project.
add_library(pantalla_options INTERFACE)
target_compile_options(pantalla_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
target_compile_definitions(pantalla_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_TO_ASCII)
if(PANTALLA_WERROR)
    target_compile_options(pantalla_options INTERFACE -Werror)
endif()
if(PANTALLA_SANITIZE)
    target_compile_options(pantalla_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pantalla_options INTERFACE -fsanitize=address,undefined)
endif()
