// Test library for the native-call tests: every mixed signature of 0 to 4 arguments
// (sig_<code>: units digit 1 real result, 2 text result; digit i+1 1 real, 2 text argument)
// and the reals-only ones of 5 to 16 arguments. Each records its call in last_call().
// Generated once by a short script; kept as plain C.
#include <stdio.h>
#include <string.h>

// Records native calls as text so that a caller can compare what it passed with what arrived. Each
// sig_ and reals function runs the same sequence: open_call resets the shared s_last buffer and
// counts the call, put_real or put_text appends each argument in parameter order, and close_call
// adds the bracket. The result is then either the argument count plus 0.25 or s_last itself. The
// functions after the reals group keep out of this record: they return fixed or computed values,
// or store callbacks and a text in separate statics that small getters read back. All state is
// process-wide and unlocked.
static char s_last[1024];
// Raised only by open_call, so it counts the sig_ and reals calls. Reading the log, add2,
// null_text and the registration functions leave it unchanged.
static int s_calls;

// Hands out the live buffer, not a copy: the next recorded call overwrites the text behind this
// pointer. Before the first recorded call it is an empty string, because static storage starts
// zeroed.
const char* last_call(void) { return s_last; }
// The int counter is converted to double on return, so this getter has the same kind of result as
// the other real functions. It does not count itself.
double call_count(void) { return s_calls; }

// at is the write offset into s_last, moved on by the length snprintf reports. A comma goes in
// front unless the previous character is the opening bracket: after "sig_111(" the offset is 8,
// 1.5 is appended bare and moves it to 11, then 2 is appended as ",2" and moves it to 13. The *at
// test comes first so that offset 0 never reads index -1. %g keeps six significant digits, so
// 1234567 is logged as 1.23457e+06.
static void put_real(int* at, double v) { *at += snprintf(s_last + *at, sizeof s_last - *at, "%s%g", *at && s_last[*at - 1] != '(' ? "," : "", v); }
// Uses the same separator rule as put_real. A null pointer is logged as <null>, which keeps it
// distinct from an empty string, logged as nothing. Text is written without quotes or escapes, so
// a comma inside it looks like a separator. An empty first argument leaves the bracket as the last
// character, so the next one gets no comma: sig_222 with "" and "x" logs sig_222(x).
static void put_text(int* at, const char* t) { *at += snprintf(s_last + *at, sizeof s_last - *at, "%s%s", *at && s_last[*at - 1] != '(' ? "," : "", t ? t : "<null>"); }
// Has to run first in a recorded call: it writes from the start of s_last, which discards the
// previous record, and returns the offset where the arguments begin. For "sig_1" that is 6, the
// length of "sig_1(". The name is passed by hand in each function, so it must match the function's
// own name for the log to identify the call.
static int open_call(const char* name) { ++s_calls; return snprintf(s_last, sizeof s_last, "%s(", name); }
// Must come last, since it writes at the current offset without advancing it; a put call after it
// would overwrite the bracket.
static void close_call(int* at) { snprintf(s_last + *at, sizeof s_last - *at, ")"); }

// Real results are the argument count plus 0.25, here 0.25 for no arguments. The fraction is exact
// in binary, so it can be compared for equality, and it would be lost if the result were handled
// as an integer. The record reads "sig_1()", as the first argument is what would follow the
// bracket.
double sig_1(void) { int at = open_call("sig_1"); close_call(&at); return 0.0 + 0.25; }
// Text results return s_last after close_call has finished it, so the caller receives the same
// pointer and text that last_call gives, here "sig_2()". The buffer is static and therefore
// outlives the call, but the caller does not own it and must not free it.
const char* sig_2(void) { int at = open_call("sig_2"); close_call(&at); return s_last; }
// The smallest case with an argument: called with 1.5 it logs "sig_11(1.5)" and returns 1.25.
double sig_11(double a0) { int at = open_call("sig_11"); put_real(&at, a0); close_call(&at); return 1.0 + 0.25; }
const char* sig_12(double a0) { int at = open_call("sig_12"); put_real(&at, a0); close_call(&at); return s_last; }
// A null a0 is accepted: the log becomes "sig_21(<null>)" and the result is still 1.25, because
// real results depend on the number of arguments and not on their values.
double sig_21(const char* a0) { int at = open_call("sig_21"); put_text(&at, a0); close_call(&at); return 1.0 + 0.25; }
const char* sig_22(const char* a0) { int at = open_call("sig_22"); put_text(&at, a0); close_call(&at); return s_last; }
// Called with 1 and 2 it logs "sig_111(1,2)" and returns 2.25.
double sig_111(double a0, double a1) { int at = open_call("sig_111"); put_real(&at, a0); put_real(&at, a1); close_call(&at); return 2.0 + 0.25; }
const char* sig_112(double a0, double a1) { int at = open_call("sig_112"); put_real(&at, a0); put_real(&at, a1); close_call(&at); return s_last; }
// The code is read from the right, so its digits run opposite to the parameter list: in 211 the
// units 1 is the real result, the middle 1 is a0 as real and the leading 2 is a1 as text.
double sig_211(double a0, const char* a1) { int at = open_call("sig_211"); put_real(&at, a0); put_text(&at, a1); close_call(&at); return 2.0 + 0.25; }
const char* sig_212(double a0, const char* a1) { int at = open_call("sig_212"); put_real(&at, a0); put_text(&at, a1); close_call(&at); return s_last; }
// The mirror of sig_211, with the text first. The two differ only in which position holds the
// pointer, so a caller that reads the code from the wrong end would pass a double where a pointer
// is expected.
double sig_121(const char* a0, double a1) { int at = open_call("sig_121"); put_text(&at, a0); put_real(&at, a1); close_call(&at); return 2.0 + 0.25; }
const char* sig_122(const char* a0, double a1) { int at = open_call("sig_122"); put_text(&at, a0); put_real(&at, a1); close_call(&at); return s_last; }
double sig_221(const char* a0, const char* a1) { int at = open_call("sig_221"); put_text(&at, a0); put_text(&at, a1); close_call(&at); return 2.0 + 0.25; }
const char* sig_222(const char* a0, const char* a1) { int at = open_call("sig_222"); put_text(&at, a0); put_text(&at, a1); close_call(&at); return s_last; }
// Three arguments give eight mixes of real and text, each with both result kinds, so sixteen
// functions follow from here, and the real ones return 3.25.
double sig_1111(double a0, double a1, double a2) { int at = open_call("sig_1111"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_1112(double a0, double a1, double a2) { int at = open_call("sig_1112"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); close_call(&at); return s_last; }
double sig_2111(double a0, double a1, const char* a2) { int at = open_call("sig_2111"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_2112(double a0, double a1, const char* a2) { int at = open_call("sig_2112"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); close_call(&at); return s_last; }
// The text sits between two reals: 1211 from the right is real result, real a0, text a1, real a2.
// Called with 1, "x" and 2 it logs "sig_1211(1,x,2)".
double sig_1211(double a0, const char* a1, double a2) { int at = open_call("sig_1211"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_1212(double a0, const char* a1, double a2) { int at = open_call("sig_1212"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); close_call(&at); return s_last; }
double sig_2211(double a0, const char* a1, const char* a2) { int at = open_call("sig_2211"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_2212(double a0, const char* a1, const char* a2) { int at = open_call("sig_2212"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); close_call(&at); return s_last; }
double sig_1121(const char* a0, double a1, double a2) { int at = open_call("sig_1121"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_1122(const char* a0, double a1, double a2) { int at = open_call("sig_1122"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); close_call(&at); return s_last; }
// The reverse pattern of sig_1211, with a real between two texts. The put calls must follow the
// parameter order, as the log carries no argument names to tell them apart.
double sig_2121(const char* a0, double a1, const char* a2) { int at = open_call("sig_2121"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_2122(const char* a0, double a1, const char* a2) { int at = open_call("sig_2122"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); close_call(&at); return s_last; }
double sig_1221(const char* a0, const char* a1, double a2) { int at = open_call("sig_1221"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_1222(const char* a0, const char* a1, double a2) { int at = open_call("sig_1222"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); close_call(&at); return s_last; }
double sig_2221(const char* a0, const char* a1, const char* a2) { int at = open_call("sig_2221"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); close_call(&at); return 3.0 + 0.25; }
const char* sig_2222(const char* a0, const char* a1, const char* a2) { int at = open_call("sig_2222"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); close_call(&at); return s_last; }
// Four arguments give sixteen mixes, again with both result kinds, so there are thirty-two
// functions up to sig_22222, and the real ones return 4.25.
double sig_11111(double a0, double a1, double a2, double a3) { int at = open_call("sig_11111"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_11112(double a0, double a1, double a2, double a3) { int at = open_call("sig_11112"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_21111(double a0, double a1, double a2, const char* a3) { int at = open_call("sig_21111"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_21112(double a0, double a1, double a2, const char* a3) { int at = open_call("sig_21112"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_12111(double a0, double a1, const char* a2, double a3) { int at = open_call("sig_12111"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_12112(double a0, double a1, const char* a2, double a3) { int at = open_call("sig_12112"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_22111(double a0, double a1, const char* a2, const char* a3) { int at = open_call("sig_22111"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_22112(double a0, double a1, const char* a2, const char* a3) { int at = open_call("sig_22112"); put_real(&at, a0); put_real(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_11211(double a0, const char* a1, double a2, double a3) { int at = open_call("sig_11211"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_11212(double a0, const char* a1, double a2, double a3) { int at = open_call("sig_11212"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
// Alternates starting with a real: 21211 from the right is real result, then real, text, real,
// text. Called with 1, "a", 2 and "b" it logs "sig_21211(1,a,2,b)".
double sig_21211(double a0, const char* a1, double a2, const char* a3) { int at = open_call("sig_21211"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_21212(double a0, const char* a1, double a2, const char* a3) { int at = open_call("sig_21212"); put_real(&at, a0); put_text(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_12211(double a0, const char* a1, const char* a2, double a3) { int at = open_call("sig_12211"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_12212(double a0, const char* a1, const char* a2, double a3) { int at = open_call("sig_12212"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_22211(double a0, const char* a1, const char* a2, const char* a3) { int at = open_call("sig_22211"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_22212(double a0, const char* a1, const char* a2, const char* a3) { int at = open_call("sig_22212"); put_real(&at, a0); put_text(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_11121(const char* a0, double a1, double a2, double a3) { int at = open_call("sig_11121"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_11122(const char* a0, double a1, double a2, double a3) { int at = open_call("sig_11122"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_21121(const char* a0, double a1, double a2, const char* a3) { int at = open_call("sig_21121"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_21122(const char* a0, double a1, double a2, const char* a3) { int at = open_call("sig_21122"); put_text(&at, a0); put_real(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
// The other alternation, starting with a text. Together with sig_21211 it puts both kinds in each
// of the four positions.
double sig_12121(const char* a0, double a1, const char* a2, double a3) { int at = open_call("sig_12121"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_12122(const char* a0, double a1, const char* a2, double a3) { int at = open_call("sig_12122"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_22121(const char* a0, double a1, const char* a2, const char* a3) { int at = open_call("sig_22121"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_22122(const char* a0, double a1, const char* a2, const char* a3) { int at = open_call("sig_22122"); put_text(&at, a0); put_real(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_11221(const char* a0, const char* a1, double a2, double a3) { int at = open_call("sig_11221"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_11222(const char* a0, const char* a1, double a2, double a3) { int at = open_call("sig_11222"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_21221(const char* a0, const char* a1, double a2, const char* a3) { int at = open_call("sig_21221"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_21222(const char* a0, const char* a1, double a2, const char* a3) { int at = open_call("sig_21222"); put_text(&at, a0); put_text(&at, a1); put_real(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
double sig_12221(const char* a0, const char* a1, const char* a2, double a3) { int at = open_call("sig_12221"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return 4.0 + 0.25; }
const char* sig_12222(const char* a0, const char* a1, const char* a2, double a3) { int at = open_call("sig_12222"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); put_real(&at, a3); close_call(&at); return s_last; }
double sig_22221(const char* a0, const char* a1, const char* a2, const char* a3) { int at = open_call("sig_22221"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return 4.0 + 0.25; }
// The last mixed signature, with four pointers and no real at all. Called with "a", "b", "c" and
// "d" it returns "sig_22222(a,b,c,d)".
const char* sig_22222(const char* a0, const char* a1, const char* a2, const char* a3) { int at = open_call("sig_22222"); put_text(&at, a0); put_text(&at, a1); put_text(&at, a2); put_text(&at, a3); close_call(&at); return s_last; }
// From here the number in the name is the argument count, not a digit code, and the suffix gives
// the result: _r for real, _t for text. With all arguments real there is no mix left to encode.
// This one returns 5.25.
double reals5_r(double a0, double a1, double a2, double a3, double a4) { int at = open_call("reals5_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); close_call(&at); return 5.0 + 0.25; }
// The _t partner takes the same arguments but returns the record, so one call with 1 to 5 yields
// "reals5_t(1,2,3,4,5)" directly.
const char* reals5_t(double a0, double a1, double a2, double a3, double a4) { int at = open_call("reals5_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); close_call(&at); return s_last; }
double reals6_r(double a0, double a1, double a2, double a3, double a4, double a5) { int at = open_call("reals6_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); close_call(&at); return 6.0 + 0.25; }
const char* reals6_t(double a0, double a1, double a2, double a3, double a4, double a5) { int at = open_call("reals6_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); close_call(&at); return s_last; }
double reals7_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { int at = open_call("reals7_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); close_call(&at); return 7.0 + 0.25; }
const char* reals7_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { int at = open_call("reals7_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); close_call(&at); return s_last; }
double reals8_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { int at = open_call("reals8_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); close_call(&at); return 8.0 + 0.25; }
const char* reals8_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { int at = open_call("reals8_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); close_call(&at); return s_last; }
// On x86-64 Linux and on AArch64 the first eight floating-point arguments travel in registers, so
// a8 is the first one here that is passed on the stack. A caller that places it wrongly shows up
// as a wrong ninth value in the log.
double reals9_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { int at = open_call("reals9_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); close_call(&at); return 9.0 + 0.25; }
const char* reals9_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { int at = open_call("reals9_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); close_call(&at); return s_last; }
// The longer name needs no special care, since open_call returns its real length: 10 for
// "reals10_r(" against 9 for "reals9_r(".
double reals10_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { int at = open_call("reals10_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); close_call(&at); return 10.0 + 0.25; }
const char* reals10_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { int at = open_call("reals10_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); close_call(&at); return s_last; }
double reals11_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { int at = open_call("reals11_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); close_call(&at); return 11.0 + 0.25; }
const char* reals11_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { int at = open_call("reals11_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); close_call(&at); return s_last; }
double reals12_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { int at = open_call("reals12_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); close_call(&at); return 12.0 + 0.25; }
const char* reals12_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { int at = open_call("reals12_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); close_call(&at); return s_last; }
double reals13_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { int at = open_call("reals13_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); close_call(&at); return 13.0 + 0.25; }
const char* reals13_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { int at = open_call("reals13_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); close_call(&at); return s_last; }
double reals14_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { int at = open_call("reals14_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); close_call(&at); return 14.0 + 0.25; }
const char* reals14_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { int at = open_call("reals14_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); close_call(&at); return s_last; }
double reals15_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { int at = open_call("reals15_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); put_real(&at, a14); close_call(&at); return 15.0 + 0.25; }
const char* reals15_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { int at = open_call("reals15_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); put_real(&at, a14); close_call(&at); return s_last; }
// The largest record made of reals alone. The longest %g text is 13 characters, such as
// -1.23457e+308, so sixteen values and fifteen commas need at most 223 characters, plus 11 for the
// name and brackets, which fits easily in s_last.
double reals16_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { int at = open_call("reals16_r"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); put_real(&at, a14); put_real(&at, a15); close_call(&at); return 16.0 + 0.25; }
// Called with 1 to 16 it returns "reals16_t(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", so a
// swapped, dropped or repeated argument is visible at its position.
const char* reals16_t(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { int at = open_call("reals16_t"); put_real(&at, a0); put_real(&at, a1); put_real(&at, a2); put_real(&at, a3); put_real(&at, a4); put_real(&at, a5); put_real(&at, a6); put_real(&at, a7); put_real(&at, a8); put_real(&at, a9); put_real(&at, a10); put_real(&at, a11); put_real(&at, a12); put_real(&at, a13); put_real(&at, a14); put_real(&at, a15); close_call(&at); return s_last; }

// Does not go through open_call, so it leaves the log and the call count as they were; its result
// depends on the argument values, unlike the sig_ functions.
double add2(double a, double b) { return a + b; }
// The 0 is a null pointer here, not an empty string, so a caller has to cope with a text result
// that points to nothing. The call is not logged.
const char* null_text(void) { return 0; }

typedef void* (*post_fn)(int, int);
// Kept apart from s_calls, so registering callbacks does not disturb call_count.
static int s_registered;
// The pointers are only stored and tested in this library, never called through. All four are null
// until the first registration.
static void* s_callbacks[4];
// Each call replaces all four slots, so only the latest set is kept, while the counter keeps
// growing. Null arguments are stored as they are and do not stop the registration from being
// counted.
void MyRegisterCallbacks(void* a, void* b, void* c, void* d) { ++s_registered; s_callbacks[0] = a; s_callbacks[1] = b; s_callbacks[2] = c; s_callbacks[3] = d; }
// Tells a repeated registration from a single one, which callbacks_set cannot: after two calls
// this gives 2.
double registered_count(void) { return s_registered; }
// The && chain yields 1 or 0, returned as 1.0 or 0.0. It is 1 only if the latest registration
// passed four non-null pointers; one null among them, or no registration yet, gives 0.
double callbacks_set(void) { return s_callbacks[0] && s_callbacks[1] && s_callbacks[2] && s_callbacks[3]; }

// Has its own buffer so that later recorded calls, which rewrite s_last, leave this text in place.
static char s_pre[256];
// Copies the text, so the caller's string need not outlive the call. Passing it through "%s" keeps
// percent signs literal. At most 255 characters are kept, followed by the terminator, and the
// result is 1 even when the text was cut. A later call replaces the earlier text.
double PreGraphicsInitialisation(const char* text) { snprintf(s_pre, sizeof s_pre, "%s", text); return 1; }
// Gives an empty string until PreGraphicsInitialisation has run, so the text also shows whether
// that call happened with a non-empty argument.
const char* pre_graphics_text(void) { return s_pre; }

