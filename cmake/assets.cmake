# Turns the sources under assets/ into the files the game loads:
#  - every assets/images/**/X.svg becomes images/**/X.png plus X@2x, X@3x and X@4x
#    (the SVG's own width and height are the plain size in content units);
#  - the game fonts are copied from their Debian packages, with their licence texts;
#  - assets/data/* (text catalogues, build configuration) is copied as it stands.
# Game fonts: "fluctuation_rg" is the display font for every text, "FutureMillennium" the
# second face, and the CJK face covers Chinese, Japanese and Korean.
set(FONT_MAP
  "fluctuation_rg.ttf=/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
  "FutureMillennium.ttf=/usr/share/fonts/truetype/play/Play-Bold.ttf"
  "cjk.ttc=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")

# The assets depend on assets/ and the font packages alone, not on the build type or the
# target: a build of the same checkout that has made them (CI's test build, before the
# package and the browser build) lends them, and they are made once.
set(QUILLOP_ASSETS_FROM "" CACHE PATH "The assets folder of another build of this checkout, copied instead of made again")
if(QUILLOP_ASSETS_FROM)
  if(NOT EXISTS ${QUILLOP_ASSETS_FROM}/data)
    message(FATAL_ERROR "QUILLOP_ASSETS_FROM=${QUILLOP_ASSETS_FROM} holds no built assets")
  endif()
  add_custom_target(assets ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUILLOP_ASSETS_FROM} ${QUILLOP_ASSET_DIR}
    COMMENT "Copying the assets of ${QUILLOP_ASSETS_FROM}"
    VERBATIM)
  return()
endif()

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(ASSET_OUTPUTS)

file(GLOB_RECURSE SVG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/*.svg)
foreach(svg ${SVG_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/assets ${svg})
  string(REGEX REPLACE "\\.svg$" "" stem ${rel})
  get_filename_component(outdir ${QUILLOP_ASSET_DIR}/${stem} DIRECTORY)
  set(outs)
  set(cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir})
  foreach(zoom 1 2 3 4)
    if(zoom EQUAL 1)
      set(png ${QUILLOP_ASSET_DIR}/${stem}.png)
    else()
      set(png ${QUILLOP_ASSET_DIR}/${stem}@${zoom}x.png)
    endif()
    list(APPEND outs ${png})
    list(APPEND cmds COMMAND ${RSVG_CONVERT} -z ${zoom} -o ${png} ${svg})
  endforeach()
  add_custom_command(OUTPUT ${outs} ${cmds} DEPENDS ${svg} VERBATIM)
  list(APPEND ASSET_OUTPUTS ${outs})
endforeach()

set(FONT_LICENCES
  "LICENSE-comfortaa.txt=/usr/share/doc/fonts-comfortaa/copyright"
  "LICENSE-play.txt=/usr/share/doc/fonts-play/copyright"
  "LICENSE-wqy-microhei.txt=/usr/share/doc/fonts-wqy-microhei/copyright")
foreach(entry ${FONT_MAP} ${FONT_LICENCES})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 src)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "Missing ${src}: run ./setup.sh to install the font packages")
  endif()
  set(dst ${QUILLOP_ASSET_DIR}/fonts/${name})
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLOP_ASSET_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dst} DEPENDS ${src} VERBATIM)
  list(APPEND ASSET_OUTPUTS ${dst})
endforeach()

file(GLOB_RECURSE DATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/data/*)
foreach(src ${DATA_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/assets ${src})
  set(dst ${QUILLOP_ASSET_DIR}/${rel})
  add_custom_command(OUTPUT ${dst} COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dst} DEPENDS ${src} VERBATIM)
  list(APPEND ASSET_OUTPUTS ${dst})
endforeach()

# Sound effects are rendered from recipes (see assets/audio).
if(EXISTS ${CMAKE_SOURCE_DIR}/assets/audio/sounds.cmake)
  include(${CMAKE_SOURCE_DIR}/assets/audio/sounds.cmake)
endif()

add_custom_target(assets ALL DEPENDS ${ASSET_OUTPUTS})
