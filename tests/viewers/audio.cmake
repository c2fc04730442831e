# The loudness compressor and the audio clock synchroniser on synthetic
# signals, headless.
zm_add_test(tst_audio_dsp SOURCES tst_compressor.cpp tst_audio_sync.cpp LIBS zm_viewers_media)
# Keeping the machine awake, against fake desktop services on a private bus.
zm_add_test(tst_keep_awake SOURCES tst_keep_awake.cpp tst_media_fixtures.cpp tst_media_fixtures.h LIBS zm_viewers_media Qt6::DBus)
# Reopening failed files, over a fake player the test steps.
zm_add_test(tst_media_reconnect SOURCES tst_media_reconnect.cpp LIBS zm_viewers_media Qt6::Test)
