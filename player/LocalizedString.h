#pragma once

#include <cstdint>

// Language ids of the user interface.
inline constexpr uint16_t LANGUAGE_GERMAN = 0x407;  // 1031
inline constexpr uint16_t LANGUAGE_ENGLISH = 0x409; // 1033

// The user-interface language, LANGUAGE_GERMAN or LANGUAGE_ENGLISH; set once
// at start-up from `chooseLanguage`.
extern uint16_t g_language;

// The language of the user's locale (LC_ALL, else LC_MESSAGES, else LANG: one
// beginning with "de" is German), overridden by the number "Language" of the
// machine configuration. Anything but German or English gives English.
uint16_t chooseLanguage();

// The text of string `id` in the language `g_language`, UTF-8, or "" when the
// table has no such id. The text lives in one of twenty buffers used in
// turn: it stays valid until twenty further calls have been made.
const char* loadLocalizedString(uint16_t id);

// The same text in a given language, owned by the table (never overwritten).
const char* localizedString(uint16_t id, uint16_t language);

// Ids of the string tables.
enum StringId : uint16_t
{
    STR_ERROR_CAPTION = 171,
    STR_LOADING_ABORTED = 172,
    STR_ERROR_LOADING_ABORTED = 173,
    STR_INVALID_PROJECT_FILE = 174,
    STR_OPEN_SCENE_TITLE = 175,
    STR_NOT_FOUND = 176,
    STR_MULTISAMPLE_NONE = 177,
    STR_MULTISAMPLE_QUALITY = 178,
    STR_NEWER_PROJECT_FILE = 179,
    STR_MULTISAMPLE_SAMPLES = 181,
    STR_SCENE_CORRUPT = 186,
    STR_NO_SCENE_CHOOSE = 188,
    STR_NEWER_SCENE_FILE = 189,
    STR_INVALID_SCENE_FILE = 190,
    STR_LOAD_SCENE_FIRST = 192,
    STR_NO_SCENE_LOADED = 193,
    STR_NO_BACKGROUND_IMAGE = 194,
    STR_STANDARD_LOADING_IMAGE = 195,
    STR_NO_SCREENSHOT_FOLDER = 196,
    STR_NO_SOUND = 197,
    STR_FPS_NOT_POSITIVE = 198,
    STR_END_NOT_AFTER_START = 199,
    STR_OPEN_BACKGROUND_IMAGE = 200,
    STR_OPEN_LOADING_IMAGE = 201,
    STR_OPEN_AUDIO_FILE = 202,
    STR_CHOOSE_SCREENSHOT_FOLDER = 203,
    STR_STEREO_OFF = 204,
    STR_STEREO_ANAGLYPH = 205,
    STR_STEREO_TWO_CHANNEL = 206,
    STR_CREATE_VIDEO = 207,
    STR_THE_PROJECT_FILE = 208,
    STR_THE_SCENE_FILE = 209,
    STR_THE_BACKGROUND_IMAGE = 210,
    STR_THE_LOADING_IMAGE = 211,
    STR_THE_SCREENSHOT_FOLDER = 212,
    STR_THE_AUDIO_FILE = 213,
    STR_NOT_FOUND_CHOOSE_OR_QUIT = 214,
    STR_NOT_FOUND_CHOOSE = 215,
    STR_CREATE_APPLICATION = 216,
    STR_SAVE_PROJECT_AS = 217,
    STR_OPEN_PROJECT = 218,
    STR_NO_SCENE_FILE = 219,
    STR_PREVIEW_NOT_FOUND = 220,
    STR_UNNAMED_PROJECT = 221,
    STR_NOT_SAVED = 222,
    STR_QUOTE_IN_PROJECT = 223,
    STR_VALUES_REPLACED = 224,
    STR_ALL_FILES_FILTER = 225,
    STR_PROJECT_FILTER = 226,
    STR_SCENE_FILTER = 227,
    STR_JPEG_FILTER = 228,
    STR_AUDIO_FORMATS_FILTER = 229,
    STR_MP3_FILTER = 230,
    STR_WAV_FILTER = 231,
    STR_THE_ADDRESS = 240,
    STR_NOT_OPENED = 241,
    STR_PRESENTATION_UNREADABLE = 242,
    STR_PRESENTATION_INCOMPLETE = 243,
    STR_PRESENTATION_CHANGED = 244,
    STR_PRESENTATION_ARCHIVE_UNREADABLE = 245,
    STR_THE_FILE = 250,
    STR_CANNOT_BE_READ = 251,
    STR_CANNOT_BE_WRITTEN = 252,
    STR_WRITTEN_FILE_DAMAGED = 253,
    STR_NOT_A_PLAYER_PROGRAM = 254,
    STR_FILES_LEFT_OUT = 255,
    STR_PLAYER_PROGRAM_FILTER = 256,
    STR_VIDEO_FILE_FILTER = 257,
    STR_BMP_SEQUENCE = 258,
    STR_PRESENTATION_EMBEDDED_IN = 260,
    STR_IS_DAMAGED = 261,
    STR_CONFIG_FILE = 262,
    STR_CONFIG_LEFT_ALONE = 263,
    STR_CONFIG_CANNOT_BE_READ = 264,
    STR_CONFIG_IS_A_FOLDER = 265,
    STR_CONFIG_NOT_TEXT = 266,
};
