/*
 * Gives names to the integer ids by which the workspace view's controls and their commands are
 * told apart, grouped by the part of the view they serve. The values are all different and have to
 * stay so, because a shared value would make two controls indistinguishable in a command. They run
 * from 139 to 1409 in no particular order, so a new id must be compared with the whole list and
 * not just with its neighbours.
 */
#pragma once
// The workspace view's child controls by name: the ids of its dialog template's controls and of
// those the view creates itself. A button's id is also the command its click sends. Here rather
// than in workspace/ because the default hot keys (prefs) name the tool buttons they light.

// ---- Transport ----
constexpr int IDC_PREV_KFRAME_BUTTON = 200;
constexpr int IDC_PLAY_BUTTON = 141;
constexpr int IDC_STOP_BUTTON = 140;
constexpr int IDC_NEXT_KFRAME_BUTTON = 139;
constexpr int IDC_PAUSE_BUTTON = 1001;
constexpr int IDC_NEXT_FRAME_BUTTON = 1174;
constexpr int IDC_PREV_FRAME_BUTTON = 1173;
constexpr int IDC_MUTE_BUTTON = 1018;
constexpr int IDC_ZOOM_BUTTON = 1358;

// ---- Markers and fragments ----
constexpr int IDC_ADD_BEGIN_MARKER_BUTTON = 1005;
constexpr int IDC_ADD_END_MARKER_BUTTON = 1326;
constexpr int IDC_KEEP_FRAGMENT_BUTTON = 1006;
constexpr int IDC_CUT_OUT_FRAGMENT_BUTTON = 1017;
constexpr int IDC_CUT_OUT_PREVIOUS_BUTTON = 1328;
// The drop-down has its own id and so sends its own command. Being one above its button is no
// rule: the save drop-down is 1266 while the save button is 1009.
constexpr int IDC_CUT_OUT_DROPDOWN = 1329;
constexpr int IDC_REMOVE_MARKERS_BUTTON = 1007;
constexpr int IDC_INVERT_FRAGMENTS_BUTTON = 1008;
constexpr int IDC_AUDIO_SILENCE_BUTTON = 1195;
constexpr int IDC_MARKER_MODE_DROPDOWN = 1357;

// ---- Saving ----
constexpr int IDC_SAVE_BUTTON = 1009;
constexpr int IDC_SAVE_CURRENT_FRAGMENT_BUTTON = 1175;
constexpr int IDC_SAVE_ALL_FRAGMENTS_BUTTON = 1176;
constexpr int IDC_SLICING_BUTTON = 1267;
constexpr int IDC_CALC_SIZE_BUTTON = 1015;
constexpr int IDC_SAVE_DROPDOWN = 1266;
constexpr int IDC_ADD_TASK_BUTTON = 1177;
constexpr int IDC_BROWSE_OUTPUT_BUTTON = 1373;
constexpr int IDC_START_PREVIEW_BUTTON = 1354;
constexpr int IDC_SCREENSHOT_BUTTON = 1229;
constexpr int IDC_BROWSE_SCREENSHOTS_BUTTON = 1230;

// ---- Files, library, cameras ----
constexpr int IDC_INPUT_BUTTON = 201;
constexpr int IDC_OUTPUT_BUTTON = 202;
constexpr int IDC_OPEN_FILE_BUTTON = 1311;
// 1312, between the two open buttons, belongs to the second video window, so a range test from
// 1311 to 1313 would catch that as well.
constexpr int IDC_OPEN_FILE_BUTTON2 = 1313;
constexpr int IDC_VIDEO_ZOOM_IN_BUTTON = 1302;   // always hidden
constexpr int IDC_VIDEO_ZOOM_OUT_BUTTON = 1314;  // always hidden
constexpr int IDC_ADD_LIBRARY_FILES_BUTTON = 1352;
constexpr int IDC_LINK_SECOND_CAMERA_BUTTON = 1394;
constexpr int IDC_LIBRARY_EXTENDED_VIEW = 1361;
constexpr int IDC_LIBRARY_SIMPLE_VIEW = 1362;
constexpr int IDC_MEDIA_LIBRARY = 1359;
constexpr int IDC_SEARCH_FIELD = 1368;
constexpr int IDC_LIBRARY_CAPTION = 1353;
constexpr int IDC_CAMERA_TABS = 1248;
constexpr int IDC_CAMERA_ADD_TAB = 1403;
constexpr int IDC_PROJECT_TABS = 1395;

// ---- Panels, splitters and full screen ----
constexpr int IDC_AUDIO_CURVE_ON_BUTTON = 1404;
// The two halves of a pair have separate ids, so the command alone tells which button was clicked.
constexpr int IDC_AUDIO_CURVE_OFF_BUTTON = 1405;
constexpr int IDC_THUMBNAILS_ON_BUTTON = 1406;
constexpr int IDC_THUMBNAILS_OFF_BUTTON = 1407;
constexpr int IDC_ENTER_FULLSCREEN_BUTTON = 1408;
constexpr int IDC_LEAVE_FULLSCREEN_BUTTON = 1409;
constexpr int IDC_EXPAND_SENSORS_BUTTON = 1217;
constexpr int IDC_COLLAPSE_SENSORS_BUTTON = 1218;
constexpr int IDC_CLOSE_MAP_BUTTON = 1220;
constexpr int IDC_CLOSE_SENSORS_BUTTON = 1222;
constexpr int IDC_HIDE_LIBRARY_BUTTON = 1397;
constexpr int IDC_SHOW_LIBRARY_BUTTON = 1398;
constexpr int IDC_COLLAPSE_TIMELINE_BUTTON = 1399;
// Odd and even carry no meaning here: collapse is odd for the timeline, 1399, but even for the
// map, 1402.
constexpr int IDC_EXPAND_TIMELINE_BUTTON = 1400;
constexpr int IDC_EXPAND_MAP_BUTTON = 1401;
constexpr int IDC_COLLAPSE_MAP_BUTTON = 1402;
constexpr int IDC_MAP_TABS = 1228;
constexpr int IDC_MAP_BROWSER = 1215;

// ---- Video, timeline and time fields ----
constexpr int IDC_VIDEO_WINDOW = 1016;
constexpr int IDC_SECOND_VIDEO_WINDOW = 1312;
constexpr int IDC_TIMELINE_SLIDER = 1172;
constexpr int IDC_POSITION_FIELD = 1011;
constexpr int IDC_FRAGMENT_START_FIELD = 1013;
constexpr int IDC_FRAGMENT_END_FIELD = 1014;
constexpr int IDC_GPS_COORDS_FIELD = 1225;
constexpr int IDC_ALTITUDE_FIELD = 1226;

// ---- Labels ----
constexpr int IDC_INPUT_FILE_NAME = 1024;
// The output name is numbered below the input name, the reverse of their order here.
constexpr int IDC_OUTPUT_FILE_NAME = 1023;
constexpr int IDC_INPUT_NAME_LABEL = 1186;
constexpr int IDC_INPUT_INFO_1 = 1025;
constexpr int IDC_INPUT_INFO_2 = 1026;
constexpr int IDC_INPUT_INFO_3 = 1027;
constexpr int IDC_INPUT_INFO_4 = 1028;
constexpr int IDC_OUTPUT_INFO = 1029;
constexpr int IDC_OUTPUT_SIZE = 1030;
constexpr int IDC_DURATION_LABEL = 1178;
constexpr int IDC_VIDEO_ZOOM_HINT = 1315;
// The hidden captions still occupy their ids, so 1316 and 1317 are not free for new controls.
constexpr int IDC_HIDDEN_CAPTION_1 = 1316;  // never shown
constexpr int IDC_HIDDEN_CAPTION_2 = 1317;  // never shown
