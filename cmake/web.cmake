# The browser build. web.sh builds SDL2, SDL2_ttf, SDL2_image, SDL2_mixer and freetype from
# Debian's sources into QUILLOP_WEB_PREFIX; they are linked by full path, since naming them
# (-lSDL2_mixer, -sUSE_SDL=2) would turn on Emscripten's ports, which download at build time.
set(QUILLOP_WEB_PREFIX "" CACHE PATH "Prefix of the browser's SDL2 libraries (web.sh builds it)")
if(NOT EXISTS "${QUILLOP_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No browser SDL2 under QUILLOP_WEB_PREFIX='${QUILLOP_WEB_PREFIX}': build with ./web.sh")
endif()
set(P ${QUILLOP_WEB_PREFIX})

# The code catches exceptions (bad documents, bad numbers); the browser build must too.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# A phone downloads and compiles all of the code before the title: it is optimised for size,
# across the whole program at link time, and the link runs binaryen's wasm-opt over it (Debian's,
# which web.sh installs). QUILLOP_WEB_OPT=speed gives the plain release build, to compare.
set(QUILLOP_WEB_OPT "size" CACHE STRING "The browser build's optimisation: size (-Oz, link-time) or speed (-O3)")
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND QUILLOP_WEB_OPT MATCHES "^size")
  add_compile_options(-Oz)
  add_link_options(-Oz)
  if(NOT QUILLOP_WEB_OPT STREQUAL "size-nolto")
    add_compile_options(-flto)
    add_link_options(-flto)
  endif()
endif()

add_library(quillop_sdl INTERFACE)
target_include_directories(quillop_sdl SYSTEM INTERFACE ${P}/include/SDL2 ${P}/include)
target_link_libraries(quillop_sdl INTERFACE
  ${P}/lib/libSDL2_mixer.a ${P}/lib/libSDL2_image.a ${P}/lib/libSDL2_ttf.a ${P}/lib/libfreetype.a
  ${P}/lib/libSDL2.a)
# Without the SDL2 port these two library functions are not pulled in by themselves. The list
# goes through a file: a "$" does not survive the generated build's quoting.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(quillop_sdl INTERFACE
  "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json")

add_library(quillop_net INTERFACE)
target_link_options(quillop_net INTERFACE "SHELL:-s FETCH=1")

set(PLATFORM_BACKEND web)

# The game links to quillop.js and quillop.wasm; platform/web/site.mjs then assembles the served
# folder, site/: the page, the assets in packs, hashed names, compressed twins, manifest, worker.
function(quillop_web_page target)
  set(web ${CMAKE_SOURCE_DIR}/platform/web)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    "SHELL:--pre-js ${web}/page.js"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s EXIT_RUNTIME=0"
    "SHELL:-s EXPORTED_RUNTIME_METHODS=['callMain']"
    # Only the browser's half of the runtime: no code for node or workers.
    "SHELL:-s ENVIRONMENT=web"
    -lidbfs.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/page.js)
  find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)
  # Run on every build: it is quick when nothing changed (compressed twins of hashed files are
  # kept), and the page's own files change without a new link.
  add_custom_target(site ALL
    COMMAND ${NODE_EXECUTABLE} ${web}/site.mjs ${CMAKE_BINARY_DIR} ${QUILLOP_ASSET_DIR} ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/site
    DEPENDS ${target} assets
    VERBATIM)
endfunction()
