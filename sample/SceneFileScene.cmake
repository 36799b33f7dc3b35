# Writes qzsscene.lws, the scene by which the project front end shows the
# sample as a scene file: hall.lws with the preview range of the whole show
# (frames 0 to 1080 at 30 frames a second, the 36 seconds of scene.scr).
#   cmake -DHALL=hall.lws -DOUT=qzsscene.lws -P SceneFileScene.cmake
file(READ ${HALL} text)
string(REGEX REPLACE "PreviewFirstFrame [^\n]*" "PreviewFirstFrame 0" text "${text}")
string(REGEX REPLACE "PreviewLastFrame [^\n]*" "PreviewLastFrame 1080" text "${text}")
string(REGEX REPLACE "FramesPerSecond [^\n]*" "FramesPerSecond 30" text "${text}")
file(WRITE ${OUT} "${text}")
