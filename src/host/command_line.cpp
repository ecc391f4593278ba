/*
 * Turns one turn's command line into a CommandLine and builds the line for the next turn. Text is
 * split into tokens, StartParse copies the previous switches and resets the per-turn ones, and
 * Parser walks the tokens once, letting an option consume the tokens after it as its values. The
 * walk also fills g_arguments, the process-wide list behind the argument accessors, which
 * therefore answer for the latest parse. Some options write runtime globals or console settings at
 * once, so a parse has effects even if its result is dropped. Options act in line order, so their
 * order can change the result.
 */
#include "host/command_line.h"

#include <climits>
#include <cstring>
#include <optional>

#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/timing.h"

RunnerSwitches g_RunnerSwitches;

namespace {

// Emptied and refilled by ParseTokens. Pointers handed out by CommandLine_Argument point into
// these strings, so they end with the next parse that gets that far.
std::vector<std::string> g_arguments;

// Leading blanks, an optional sign and the leading digits; anything else reads as 0. Clamped to
// the int32 range.
int32_t ParseNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Stops once the value passes 2147483648, the largest magnitude an int32 needs, so a long
        // digit string can't overflow the int64. "-2147483648" still gets through whole, while
        // "99999999999" stops at 9999999999 and is clamped below to 2147483647.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A whole number of decimal digits only (no sign, blank or suffix) within [low, high].
std::optional<int64_t> StrictNumber(const std::string& text, int64_t low, int64_t high) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        // The overflow test comes before the multiply, because value * 10 + digit has to stay
        // within INT64_MAX (9223372036854775807). With value 922337203685477580 the digit 7 passes
        // and the digit 8 is refused.
        if (c < '0' || c > '9' || value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The end of the message for a refused value: the value quoted, or that none was given.
std::string Refused(const std::optional<std::string>& value) {
    // An empty token counts as given and shows as empty quotes; the "got none" ending is for an
    // option that closes the line.
    return value ? ", not \"" + *value + "\"" : std::string(", but got none");
}

// One walk over a token list. m_next is the index of the next unread token and moves in Take
// alone, so each token is consumed once, as an option or as a value. The token list and the result
// are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const std::vector<std::string>& tokens, CommandLine& out) : m_tokens(tokens), m_out(out) {}

    void Run() {
        while (m_next < m_tokens.size()) Act(Take());
    }

private:
    const std::string& Take() {
        const std::string& token = m_tokens[m_next++];
        // Option arguments pass through here too, so the game finds them in its list. Past the cap
        // a token is still returned and still acts; it just isn't recorded.
        if (g_arguments.size() < static_cast<size_t>(COMMAND_LINE_MAX_ARGUMENTS)) g_arguments.push_back(token);
        return token;
    }
    // An option's argument: the next token, or "" at the end of the line.
    std::string Argument() { return m_next < m_tokens.size() ? Take() : std::string(); }
    // The argument of one of the runner's own options, or nullopt at the end of the line.
    std::optional<std::string> OwnArgument() {
        if (m_next < m_tokens.size()) return Take();
        return std::nullopt;
    }
    // True when the next token is another option ("-" and a non-digit), not a value.
    bool NextIsOption() const {
        // A digit after the minus marks a number: following -debugger, "-5" is taken as a value
        // and refused as a port, while "-game" leaves the port out.
        if (m_next >= m_tokens.size()) return false;
        const std::string& t = m_tokens[m_next];
        return t.size() >= 2 && t[0] == '-' && !(t[1] >= '0' && t[1] <= '9');
    }
    // The first malformed value is the one reported.
    void Refuse(const std::string& message) {
        // A non-empty text is what marks a refusal, so the messages passed in must not be empty.
        if (m_out.refused.empty()) m_out.refused = message;
    }

    void Act(const std::string& token);

    const std::vector<std::string>& m_tokens;
    CommandLine& m_out;
    size_t m_next = 0;
};

// The options in comparison order. Every comparison is exact and case-sensitive.
void Parser::Act(const std::string& t) {
    RunnerSwitches& s = m_out.switches;
    if (t == "-debug") {
        // The position on the line matters. Without a default game, "-debug -game a.win" enters
        // this block, but "-game a.win -debug" skips it because gameFile is set by then.
        if (!m_out.gameFile) {
            s.debugMode = true;
            s.debugOverlayFlags = 2;
            s.physicsAssertHook = true;
        }
    } else if (t == "-trace") {
        s.trace = true;
    } else if (t == "-vmtrace") {
        s.vmTrace = true;
    } else if (t == "-ext") {
        s.extCallsDisabled = true;
    } else if (t == "-noerrors") {
        g_ErrorDisplayOn = false;
    } else if (t == "-oldexec") {
        g_CodeExecutionEnabled = false;
    } else if (t == "-noaudio") {
        s.noAudio = true;
    } else if (t == "-inawindow") {
        s.inAWindow = true;
    } else if (t == "-minidump") {
        s.minidump = true;
        // Clears what an earlier -fullminidump set; of these two options the later one wins.
        s.fullMinidump = false;
    } else if (t == "-fullminidump") {
        s.minidump = true;
        s.fullMinidump = true;
    } else if (t == "-outputdebugstring") {
        g_OutputDebugOn = true;
    } else if (t == "-minidumpdir") {
        s.minidumpDir = Argument();
    } else if (t == "-game") {
        m_out.gameFile = Argument();
    } else if (t == "-exit") {
        m_out.exitGame = Argument();
    } else if (t == "-dir") {
        s.dir = Argument();
    } else if (t == "-vxdebugpath") {
        s.vxDebugPath = Argument();
    } else if (t == "-record") {
        s.recording = true;
        s.inputFile = Argument();
    } else if (t == "-steam") {
        s.steam = true;
    } else if (t == "-nosteamrestart") {
        s.noSteamRestart = true;
    } else if (t == "-software") {
        s.software = true;
    } else if (t == "-intel") {
        s.intel = true;
        s.intelSecond = true;
    } else if (t == "-audiodebug") {
        s.debugOverlayFlags |= 0x10;
    } else if (t == "-networkdebug") {
        s.networkDebug = true;
    } else if (t == "-vanillaGFX") {
        s.vanillaGfx = true;
    } else if (t == "-steps") {
        // The runner's own options take whole numbers only; anything else stops the run.
        const std::optional<std::string> n = OwnArgument();
        // A missing token and a malformed one both end as nullopt here, so they share the Refuse
        // branch and stepLimit is left as it was.
        const std::optional<int64_t> steps = n ? StrictNumber(*n, 1, INT64_MAX) : std::nullopt;
        if (steps)
            s.stepLimit = *steps;
        else
            Refuse("-steps wants a whole number of steps above 0" + Refused(n));
    } else if (t == "-playback") {
        s.playback = true;
        s.inputFile = Argument();
    } else if (t == "-output") {
        s.outputFile = Argument();
        Console_SetOutputFile(s.outputFile.c_str());
    } else if (t == "-debugoutput") {
        s.debugOutputFile = Argument();
        Console_SetDebugOutputFile(s.debugOutputFile.c_str());
    } else if (t == "-headless") {
        g_Headless = true;
        s.headless = true;
        s.skipFrameLoop = true;
        s.noSplash = true;
        s.minidump = true;
        // Overrides an earlier -fullminidump, while one that comes later on the line turns the
        // full dump back on.
        s.fullMinidump = false;
        s.gcAutoCollect = false;
    } else if (t == "-profiledump") {
        s.profileFile = Argument();
        // Separate statements fix the order of the two tokens: the file first, then the period. If
        // the line ends after the file, the period reads as 0.
        s.profilePeriod = ParseNumber(Argument());
    } else if (t == "-sleepmargin") {
        Timing_SetSleepMargin(ParseNumber(Argument()));
        s.sleepMarginFromCommandLine = true;
    } else if (t == "-multivb") {
        s.vbMethodFromCommandLine = true;
        s.vbMethod = false;
    } else if (t == "-novb") {
        s.vbMethodFromCommandLine = true;
        s.vbSecond = true;
    } else if (t == "-compresstextures") {
        s.compressTextures = true;
    } else if (t == "-manualvsync") {
        s.alternateSync = true;
        s.alternateSyncFromCommandLine = true;
    } else if (t == "-nodirectinput") {
        s.noDirectInput = true;
    } else if (t == "-runTest") {
        s.runTest = true;
    } else if (t == "-debugger") {
        // The port may be left out (at the end of the line or before another option): 0, the
        // game's own port or the default.
        s.debugger = true;
        s.debuggerPort = 0;
        // A following option is left unread so that it still acts: "-debugger -debuggerwait" keeps
        // port 0 and then sets debuggerWait, while "-debugger 6000" consumes the number.
        if (m_next < m_tokens.size() && !NextIsOption()) {
            const std::optional<std::string> n = OwnArgument();
            // Dereferencing n is valid because the condition above found a token left to take.
            const std::optional<int64_t> port = StrictNumber(*n, 0, 65535);
            if (port)
                s.debuggerPort = static_cast<int32_t>(*port);
            else
                Refuse("-debugger wants a port from 0 to 65535" + Refused(n));
        }
    } else if (t == "-debuggerwait") {
        s.debuggerWait = true;
    } else if (t == "-wallpaper") {
        s.wallpaper = true;
    } else if (t == "-monitor") {
        std::string which = Argument();
        if (which == "span") {
            s.monitor = MonitorChoice::Span;
        } else if (which == "main") {
            s.monitor = MonitorChoice::Main;
        } else {
            s.monitor = MonitorChoice::Numbered;
            // Whatever is neither "span" nor "main" lands here: "2" gives monitor 2, and a word
            // such as "left" gives 0.
            s.monitorNumber = ParseNumber(which);
        }
    } else if (t.size() >= 2 && t[0] == '-' && !(t[1] >= '0' && t[1] <= '9')) {
        // No option of the runner's: it stays in the argument list for the game, and is named.
        m_out.unknown.push_back(t);
    }
}

// The start of a parse: the switches of the turn before with the per-turn ones reset.
CommandLine StartParse(const RunnerSwitches& previous, const std::optional<std::string>& defaultGame) {
    // This global lives outside the copied switches, so an -oldexec of an earlier turn would
    // otherwise carry over into a line that doesn't name it.
    g_CodeExecutionEnabled = true;
    // The values follow the field order of CommandLine: switches, gameFile, exitGame, refused,
    // unknown. Reordering the struct changes what is set here.
    CommandLine out{previous, defaultGame, std::nullopt, {}, {}};
    RunnerSwitches& s = out.switches;
    s.debugOverlayFlags = 0;
    s.debugMode = false;
    s.extCallsDisabled = false;
    s.recording = false;
    s.playback = false;
    s.stepLimit = 0;
    s.noAudio = false;
    s.inAWindow = false;
    return out;
}

void ParseTokens(const std::vector<std::string>& tokens, CommandLine& out) {
    // Must come before Run, because Take appends to the list while the options act.
    g_arguments.clear();
    Parser(tokens, out).Run();
}

// Zero is left out so that scans stop at the terminator. Where char is signed, the bytes of
// multi-byte UTF-8 characters are negative and so don't separate either.
bool IsSeparator(char c) { return c >= 1 && c <= 32; }

}  // namespace

std::vector<std::string> CommandLine_Split(const char* line) {
    std::vector<std::string> tokens;
    if (!line) return tokens;
    const char* p = line;
    for (;;) {
        while (IsSeparator(*p)) ++p;
        if (!*p) break;
        std::string token;
        bool quoted = false;
        // An unclosed quote runs to the end of the line. A bare pair of quotes still yields an
        // empty token, because the push below doesn't look at the token's length.
        for (; *p && (quoted || !IsSeparator(*p)); ++p) {
            if (*p == '"') {
                quoted = !quoted;
            } else {
                token.push_back(*p);
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

CommandLine ParseCommandLine(const char* line, const RunnerSwitches& previous,
                             const std::optional<std::string>& defaultGame) {
    CommandLine out = StartParse(previous, defaultGame);
    // The temporary token list lives until the end of this statement, which covers the parser's
    // reference to it. A null line skips the step, so the argument list of the previous parse
    // stays.
    if (line) ParseTokens(CommandLine_Split(line), out);
    return out;
}

CommandLine ParseCommandLine(const std::vector<std::string>& tokens, const RunnerSwitches& previous,
                             const std::optional<std::string>& defaultGame) {
    CommandLine out = StartParse(previous, defaultGame);
    ParseTokens(tokens, out);
    return out;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> tokens;
    // A null entry becomes an empty token, so later arguments keep their positions.
    for (int i = 0; argv && i < argc; ++i) tokens.emplace_back(argv[i] ? argv[i] : "");
    // Takes the declared defaults: fresh switches and no default game file.
    return ParseCommandLine(tokens);
}

int32_t CommandLine_ArgumentCount() { return static_cast<int32_t>(g_arguments.size()); }

const char* CommandLine_Argument(int32_t index) {
    if (index < 0 || index >= CommandLine_ArgumentCount()) return nullptr;
    return g_arguments[static_cast<size_t>(index)].c_str();
}

RestartCommandLine BuildRestartCommandLine(const char* requestGame, const char* requestSecond, const char* exitGame) {
    RestartCommandLine out;
    // Writes one option in both forms: add("-game", "b.win") appends -game "b.win" to the text and
    // the two tokens -game and b.win to the vector. The value isn't escaped in the text.
    auto add = [&out](const char* option, const char* value) {
        if (!out.line.empty()) out.line += ' ';
        out.line += option;
        out.line += " \"";
        out.line += value;
        out.line += '"';
        out.arguments.emplace_back(option);
        out.arguments.emplace_back(value);
    };
    // A request takes precedence: with requestGame set, exitGame isn't looked at, even when
    // requestSecond is null.
    if (requestGame) {
        add("-game", requestGame);
        if (requestSecond) add("-exit", requestSecond);
        out.restart = true;
        out.fromRequest = true;
    } else if (exitGame && *exitGame) {  // an empty -exit names no game
        add("-game", exitGame);
        out.restart = true;
    }
    return out;
}
