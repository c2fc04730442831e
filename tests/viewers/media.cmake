# The media player's readers, sidecar subtitles and position store, headless,
# over files that ffmpeg and iconv make at test time.
zm_add_test(tst_media_readers
  SOURCES tst_container_tracks.cpp tst_subtitle_file.cpp tst_media_store.cpp tst_media_fixtures.cpp
    tst_media_fixtures.h
  LIBS zm_viewers_media)
# The track rules as tables and the track model over a real player.
zm_add_test(tst_media_tracks SOURCES tst_media_tracks.cpp LIBS zm_viewers_media Qt6::Test)
# The transport bar and seek bar, built alone and driven by events.
zm_add_test(tst_player_controls SOURCES tst_player_controls.cpp LIBS zm_viewers_media Qt6::Test)
# The player window over real files, on the X server.
zm_add_test(tst_player_window SOURCES tst_player_window.cpp tst_media_fixtures.cpp tst_media_fixtures.h
  LIBS zm_viewers_media Qt6::Network Qt6::Test DISPLAY)
# The video view and its seek bubble, built alone.
zm_add_test(tst_video_view SOURCES tst_video_view.cpp LIBS zm_viewers_media Qt6::Test)
# The inline media widget built alone, and the control strip's backdrop in
# both media hosts.
zm_add_test(tst_inline_media_widget SOURCES tst_inline_media_widget.cpp tst_media_backdrop.cpp LIBS zm_viewers_media Qt6::Test)
# The album art, placeholder and input mapping the player window and the
# inline widget share.
zm_add_test(tst_media_common SOURCES tst_media_common.cpp LIBS zm_viewers_media Qt6::Test)
