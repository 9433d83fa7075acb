# Sound effects: sfx.sh renders each one into a WAV (played through the mixer on every device),
# and lame encodes the MP3 that Android's event-sound player wants from that same WAV.
find_program(SOX_EXECUTABLE sox REQUIRED)
find_program(LAME_EXECUTABLE lame REQUIRED)
find_program(SH_EXECUTABLE sh REQUIRED)

set(SFX_RECIPE ${CMAKE_SOURCE_DIR}/assets/audio/sfx.sh)
set(SFX_DIR ${QUILLOP_ASSET_DIR}/audio/sfx)
set(SFX_NAMES
  switchPause      # colour swap
  correct3         # gate matched
  death            # run over
  startUpSound2    # run start, first title
  buttonSfx1       # buttons
  buttonSfx        # achievements and leaderboards buttons
  powerUpCollect   # new best score
  levelUpClick)    # new wave

foreach(name ${SFX_NAMES})
  set(wav ${SFX_DIR}/${name}.wav)
  set(mp3 ${SFX_DIR}/${name}.mp3)
  add_custom_command(OUTPUT ${wav}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SFX_DIR}
    COMMAND ${CMAKE_COMMAND} -E env SOX=${SOX_EXECUTABLE} ${SH_EXECUTABLE} ${SFX_RECIPE} ${name} ${wav}
    DEPENDS ${SFX_RECIPE}
    COMMENT "Rendering sound ${name}"
    VERBATIM)
  # Constant 96 kbit/s mono: plenty for short effects, and no VBR header quirks on old decoders.
  add_custom_command(OUTPUT ${mp3}
    COMMAND ${LAME_EXECUTABLE} --quiet -m m -b 96 ${wav} ${mp3}
    DEPENDS ${wav}
    VERBATIM)
  list(APPEND ASSET_OUTPUTS ${wav} ${mp3})
endforeach()
