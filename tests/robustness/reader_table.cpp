/*
 * Supplies two fixed lists, the readers of outside bytes and the harness names, which
 * reader_table_test.cpp checks against each other, the loader's chunk tags and the function table.
 * Nothing here opens a file or starts a harness. The lists are tied together by string text alone,
 * so a renamed harness has to change in both or its entries are reported as unknown. Each list is
 * built on the first call to its function and shared by later callers.
 */
#include "tests/robustness/reader_table.h"

// The first field is a lookup key, so its text must be unique, and a chunk entry needs the exact
// prefix "chunk " before its tag. The test skips those six characters: "chunk GEN8" gives "GEN8",
// which must be a tag the loader knows. Other reader texts are free wording. Giving a chunk entry
// "fuzz_chunks" also requires the game from fuzz::ChunkBaseGame() to hold that chunk.
const std::vector<robustness::OutsideReader>& robustness::OutsideReaders() {
    // The built-ins field is split at whitespace and each word must be a registered function; ""
    // yields no words. Where a list spans several literals, each piece but the last ends in a
    // space, because the compiler joins them directly: without it, "file_text_readln" and
    // "file_text_eof" would become one unknown name. A built-in whose name contains a word such as
    // "read" or "load" must appear here or in the test's kReadNothing. Others, such as file_copy,
    // may be listed too.
    static const std::vector<OutsideReader> kReaders = {
        // Game-data chunks: the chunk harness replaces one chunk of a game that holds them all.
        {"chunk GEN8", "fuzz_chunks", ""},
        {"chunk OPTN", "fuzz_chunks", ""},
        {"chunk LANG", "fuzz_chunks", ""},
        {"chunk EXTN", "fuzz_chunks", ""},
        {"chunk SOND", "fuzz_chunks", ""},
        {"chunk AGRP", "fuzz_chunks", ""},
        {"chunk SPRT", "fuzz_chunks", ""},
        {"chunk BGND", "fuzz_chunks", ""},
        {"chunk PATH", "fuzz_chunks", ""},
        {"chunk SCPT", "fuzz_chunks", ""},
        {"chunk GLOB", "fuzz_chunks", ""},
        {"chunk ZNEN", "fuzz_chunks", ""},
        {"chunk FEAT", "fuzz_chunks", ""},
        {"chunk SHDR", "fuzz_chunks", ""},
        {"chunk FONT", "fuzz_chunks", ""},
        {"chunk TMLN", "fuzz_chunks", ""},
        {"chunk OBJT", "fuzz_chunks", ""},
        {"chunk ROOM", "fuzz_chunks", ""},
        {"chunk TPAG", "fuzz_chunks", ""},
        {"chunk TGIN", "fuzz_chunks", ""},
        {"chunk EMBI", "fuzz_chunks", ""},
        {"chunk CODE", "fuzz_chunks", ""},
        {"chunk VARI", "fuzz_chunks", ""},
        {"chunk FUNC", "fuzz_chunks", ""},
        {"chunk STRG", "fuzz_chunks", ""},
        {"chunk TXTR", "fuzz_chunks", ""},
        {"chunk AUDO", "fuzz_chunks", ""},
        {"chunk TAGS", "fuzz_chunks", ""},
        // The animation-curve chunk alone, with its channels evaluated.
        {"chunk ACRV", "fuzz_anim_curves", ""},
        // The effect-description chunk alone, with its JSON texts parsed.
        {"chunk FEDS", "fuzz_effects", ""},
        // The particle chunks alone, with systems made from what they read and stepped.
        {"chunk PSEM", "fuzz_particles", ""},
        {"chunk PSYS", "fuzz_particles", ""},
        // Chunks the loader knows but reads nothing of: reached through whole files.
        {"chunk NINE", "fuzz_loader", ""},
        {"chunk DAFL", "fuzz_loader", ""},
        {"chunk HELP", "fuzz_loader", ""},
        {"chunk RASP", "fuzz_loader", ""},
        {"chunk PSPS", "fuzz_loader", ""},
        {"chunk STAT", "fuzz_loader", ""},
        // Sequences: reached through the sequence fuzzer's files.
        {"chunk SEQN", "fuzz_sequences", ""},

        // Files and other outside bytes.
        {"game-data file (the FORM container and both passes)", "fuzz_loader", ""},
        {"audio-group files (audiogroup<n>.dat)", "fuzz_chunks", "audio_group_load"},
        {"shader reflection containers", "fuzz_shaders", ""},
        {"PNG images", "fuzz_png", "sprite_add sprite_replace texturegroup_load"},
        {"GIF images", "fuzz_gif", ""},
        {"JPEG images", "fuzz_jpeg", ""},
        {"compressed textures", "fuzz_qiof", ""},
        {"CSV files", "fuzz_csv", "load_csv"},
        {"the runner's options.ini", "fuzz_ini", ""},
        {"strings from files and the network, through the string built-ins", "fuzz_strings", "base64_decode"},
        {"saved games", "fuzz_savegame", "game_load game_load_buffer"},
        {"watch expressions' bytecode from the debugger", "fuzz_debug_eval", ""},
        {"a game's bytecode, run in the fast loop", "fuzz_vm", ""},
        {"Ogg Vorbis data (decoder and streaming reader)", "fuzz_ogg", "audio_create_stream"},
        {"JSON", "fuzz_json", "json_parse json_decode"},
        {"TrueType and OpenType fonts", "fuzz_font", "font_add"},
        {"buffer files and compressed buffers", "fuzz_buffer", "buffer_load buffer_load_ext buffer_load_partial buffer_load_async buffer_decompress buffer_read buffer_base64_decode buffer_base64_decode_ext"},
        {"input recordings (-playback)", "fuzz_recording", ""},
        {"zip archives", "fuzz_zip", "zip_unzip"},
        {"data-structure text forms", "fuzz_ds_text", "ds_map_read ds_list_read ds_grid_read ds_stack_read ds_queue_read ds_priority_read ds_map_secure_load ds_map_secure_load_buffer"},
        {"INI files through the file built-ins", "fuzz_ini_builtins", "ini_open ini_open_from_string ini_read_string ini_read_real"},
        {"debugger packets", "fuzz_debugger_packets", ""},
        {"wallpaper connection packets", "fuzz_wallpaper_packets", ""},
        {"gamepad mappings (text and database file)", "fuzz_gamepad_mapping", ""},
        {"the high-score file", "fuzz_highscore", ""},
        {"HTTP responses (headers and bodies)", "fuzz_http", ""},
        {"script socket streams (framed packets and the handshake reply)", "fuzz_net_framing", ""},
        {"WebSocket frames, upgrade requests and URLs", "fuzz_websocket", ""},
        {"HTTP responses through libcurl from a loopback server", "fuzz_http_transfer",
         "http_get http_get_file http_request"},
        {"text and binary files read line by line or byte by byte", "fuzz_file_builtins",
         "file_text_open_from_string file_text_open_read file_text_read_string file_text_read_real file_text_readln "
         "file_text_eof file_text_eoln file_bin_open file_bin_size file_bin_position file_bin_seek "
         "file_bin_read_byte file_copy"},
        {"video files (demuxing)", "fuzz_video", "video_open"},
        {"rollback states (saved frames, the state summary and the diff)", "fuzz_rollback_state", ""},
        {"skeletal sprite atlases (.atlas page lists)", "fuzz_skeleton_atlas", ""},
        {"skeletal sprite skeletons (.json, format 4.0)", "fuzz_skeleton_json", ""},
    };
    // Returned by reference because the test's Entry() hands out pointers to elements, which would
    // dangle if each call made a copy.
    return kReaders;
}

// Names carry the "fuzz_" prefix, unlike the replay test's list, where "fuzz_png" is just "png".
// The check runs one way: an entry's harness must be found here, but a name that no entry uses
// passes.
const std::vector<const char*>& robustness::FuzzHarnessNames() {
    // Order does not matter, as the test searches from the front and compares text with strcmp. A
    // dropped comma still compiles: "fuzz_gif" "fuzz_jpeg" would merge into "fuzz_giffuzz_jpeg",
    // and the entries for both would fail as unknown.
    static const std::vector<const char*> kNames = {
        "fuzz_loader", "fuzz_chunks", "fuzz_png", "fuzz_gif", "fuzz_jpeg", "fuzz_qiof", "fuzz_csv", "fuzz_ini",
        "fuzz_strings", "fuzz_shaders", "fuzz_savegame", "fuzz_debug_eval",
        // Harnesses added alongside this table.
        "fuzz_ogg", "fuzz_json", "fuzz_font", "fuzz_buffer", "fuzz_recording", "fuzz_zip", "fuzz_ds_text",
        "fuzz_ini_builtins", "fuzz_debugger_packets", "fuzz_wallpaper_packets", "fuzz_gamepad_mapping",
        "fuzz_highscore", "fuzz_http", "fuzz_video", "fuzz_file_builtins", "fuzz_anim_curves", "fuzz_sequences",
        "fuzz_effects", "fuzz_net_framing", "fuzz_particles", "fuzz_rollback_state",
        "fuzz_websocket",
        "fuzz_http_transfer", "fuzz_vm", "fuzz_skeleton_atlas", "fuzz_skeleton_json",
    };
    // The static vector outlives its callers, so references and iterators to it stay valid between
    // calls.
    return kNames;
}
