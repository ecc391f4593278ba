// On-screen virtual buttons on the runner's frame loop: shapes, kinds and their refusals, the life
// of a touch as the game sees it, the analogue ramp, d-pad sectors and thumbstick offers, follow
// and release behaviours, the capture order, the touch player, the functions over all buttons and
// the debug view drawn on the software GL.
//
// Fingers are SDL touch events. The first finger held takes the runner's touch slot 0 (the mouse's
// position, pressed only by the mouse), so each test keeps one resting finger down in a corner and
// the fingers after it are touch points 1 to 9.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "input/player_test_support.h"
#include "render/image_decode.h"

namespace virtual_buttons_test {

using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PlayerTest;
using inputtest::Set;
using Finger = inputtest::InputHarness::FingerAction;
using zsc::str;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The offers a stand-in touch player gets, one "verb raw value analogue" line each.
std::vector<std::string> s_offers;
void RecordOffer(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        char text[64];
        const RValue& v = *argv[i];
        if (v.Kind() == KIND_REAL)
            std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
        else
            std::snprintf(text, sizeof text, "%s", inputtest::Text(v).c_str());
        line += (i ? " " : "") + std::string(text);
    }
    s_offers.push_back(line);
    RValue_SetUndefined(&result);
}

class VirtualButtons : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        h.Step(2);  // the controller runs the library's tick from here on
        // No automatic source assignment: a touch would hand player 0 the mouse (and so touch
        // input) in the middle of a test, which lets go of every touch.
        h.CallScript("input_source_mode_set", {RValue(0)});
        // The GUI layer at one unit per window pixel, so touches land where the tests put them
        // (the game scales its own surface to the window and may resize the window).
        h.CallBuiltin("display_set_gui_maximize", {RValue(1), RValue(1), RValue(0), RValue(0)});
        h.Finger(kResting, Finger::Down, 767, 479);
        h.Step();
        s_offers.clear();
    }

    static constexpr int64_t kResting = 1000;

    RValue Create() { return h.CallScript("input_virtual_create"); }
    RValue Rect(double l, double t, double r, double b) {
        return Call(Create(), "rectangle", {RValue(l), RValue(t), RValue(r), RValue(b)});
    }
    RValue Circle(double x, double y, double radius) {
        return Call(Create(), "circle", {RValue(x), RValue(y), RValue(radius)});
    }
    double Num(const RValue& target, const char* member) { return static_cast<double>(h.Member(target, member)); }
    std::string Member(const RValue& target, const char* member) { return Text(h.Member(target, member)); }
    // pressed, check and released of a button as three characters.
    std::string Touch(const RValue& b) {
        std::string s;
        for (const char* m : {"pressed", "check", "released"}) s += Text(Call(b, m)) == "1" ? "1" : "0";
        return s;
    }
    bool Dirty() { return static_cast<bool>(h.Field("__virtual_order_dirty")); }
    // The buttons' priorities in array order.
    std::string Order() {
        std::string s;
        const RValue array = h.Field("__virtual_array");
        for (int i = 0; i < Length(array); ++i) s += (i ? " " : "") + Text(h.Member(At(array, i), "__priority"));
        return s;
    }
    void MakeTouchPlayer() { h.CallScript("input_source_set", {h.Field("__source_mouse"), RValue(0)}); }
    // Members of a struct in the order named, "name value" each.
    std::string Fields(const RValue& s, std::initializer_list<const char*> names) {
        std::string out;
        for (const char* name : names) out += (out.empty() ? "" : ", ") + std::string(name) + " " + Member(s, name);
        return out;
    }
    std::string Position(const RValue& b) {
        return Fields(Call(b, "get_position"),
                      {"left", "top", "right", "bottom", "width", "height", "x", "y", "radius"});
    }
    std::string Verbs(const RValue& b) {
        return Fields(Call(b, "get_verbs"), {"click", "left", "right", "up", "down"});
    }
    // A struct standing in for the touch player: it records every offer.
    RValue RecordingPlayer() {
        const RValue recorder = zsc::NewStruct();
        Set(h, recorder, "__verb_set_from_virtual", MethodOf(RecordOffer));
        h.CallScript("__input_virtual_player_set", {recorder});
        return recorder;
    }
    std::vector<std::string> TakeOffers() {
        std::vector<std::string> out;
        out.swap(s_offers);
        return out;
    }
    // What a verb of player 0 was offered this frame: "raw value analogue".
    std::string PlayerOffer(const char* verb) {
        const RValue state = h.Member(h.Member(Player(0), "__verb_state_dict"), verb);
        return Text(h.Member(state, "__virtual_raw_value")) + " " + Text(h.Member(state, "__virtual_value")) + " " +
               Text(h.Member(state, "__virtual_analogue"));
    }
    bool VerbHeld(const char* verb) { return static_cast<bool>(h.CallScript("input_check", {str(verb)})); }
};

// ---- Shapes, kinds and configuration ------------------------------------------------------------

TEST_F(VirtualButtons, ShapesKindsAndSharedResultStructs) {
    const RValue rect = Rect(10, 20, 109, 59);
    const RValue position = Call(rect, "get_position");
    EXPECT_EQ(Position(rect),
              "left 10, top 20, right 109, bottom 59, width 100, height 40, x 59.50, y 39.50, "
              "radius undefined");
    EXPECT_EQ(Member(rect, "__start_x") + " " + Member(rect, "__start_y"), "59.50 39.50");
    EXPECT_EQ(Member(rect, "__circular"), "0");

    // Setters chain: each returns the button.
    const RValue circle = Call(Call(Call(Create(), "circle", {RValue(100), RValue(200), RValue(30)}), "thumbstick",
                                    {str("accept"), str("left"), str("right"), str("up"), str("down")}),
                               "threshold", {RValue(10), RValue(20)});
    ASSERT_EQ(circle.Kind(), KIND_OBJECT);
    // One result struct for every button, holding the last call's values.
    EXPECT_TRUE(Same(Call(circle, "get_position"), position));
    EXPECT_EQ(Fields(position, {"left", "top", "right", "bottom", "width", "height", "x", "y", "radius"}),
              "left 70, top 170, right 130, bottom 230, width 60, height 60, x 100, y 200, radius 30");
    EXPECT_EQ(Member(circle, "__start_x") + " " + Member(circle, "__start_y"), "100 200");
    EXPECT_EQ(Verbs(circle), "click accept, left left, right right, up up, down down");
    EXPECT_EQ(Fields(Call(circle, "get_threshold"), {"mini", "maxi"}), "mini 10, maxi 20");

    // Kinds: the d-pad is eight-way unless its sixth argument is true; a button forgets directions.
    struct Case {
        const char* method;
        std::vector<RValue> args;
        const char* type;
        const char* verbs;
    };
    const Case cases[] = {
        {"dpad", {str("a"), str("l"), str("r"), str("u"), str("d")}, "2", "click a, left l, right r, up u, down d"},
        {"dpad",
         {str("a"), str("l"), str("r"), str("u"), str("d"), RValue(true)},
         "1",
         "click a, left l, right r, up u, down d"},
        {"dpad",
         {str("a"), str("l"), str("r"), str("u"), str("d"), RValue(false)},
         "2",
         "click a, left l, right r, up u, down d"},
        {"thumbstick",
         {str("a"), str("l"), str("r"), str("u"), str("d")},
         "3",
         "click a, left l, right r, up u, down d"},
        {"button", {str("b")}, "0", "click b, left undefined, right undefined, up undefined, down undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.type);
        const std::vector<RValue>& a = c.args;
        const RValue result = a.size() == 1   ? Call(circle, c.method, {a[0]})
                              : a.size() == 5 ? Call(circle, c.method, {a[0], a[1], a[2], a[3], a[4]})
                                              : Call(circle, c.method, {a[0], a[1], a[2], a[3], a[4], a[5]});
        EXPECT_TRUE(Same(result, circle));
        EXPECT_EQ(Text(Call(circle, "get_type")), c.type);
        EXPECT_EQ(Verbs(circle), c.verbs);
    }

    // The background button takes no shape and no kind, and says so by changing nothing.
    const RValue background = h.Field("__virtual_background");
    EXPECT_TRUE(Same(Call(background, "rectangle", {RValue(0), RValue(0), RValue(9), RValue(9)}), background));
    EXPECT_TRUE(Same(Call(background, "circle", {RValue(5), RValue(5), RValue(5)}), background));
    EXPECT_TRUE(Same(Call(background, "dpad", {str("a"), str("l"), str("r"), str("u"), str("d")}), background));
    Call(background, "button", {str("accept")});
    EXPECT_EQ(
        Member(background, "__circular") + Member(background, "__verb_click") + Text(Call(background, "get_type")),
        "undefinedundefined0");
    EXPECT_EQ(Text(Call(background, "get_priority")), "-inf");
}

TEST_F(VirtualButtons, PriorityMarksTheOrderDirtyOnlyWhenItChanges) {
    const RValue b = Rect(0, 0, 9, 9);
    Call(b, "priority", {RValue(5)});
    h.Step();
    EXPECT_FALSE(Dirty());
    EXPECT_TRUE(Same(Call(b, "priority", {RValue(5)}), b));
    EXPECT_FALSE(Dirty());
    Call(b, "priority", {RValue(4)});
    EXPECT_TRUE(Dirty());
    h.Step();
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(Text(Call(b, "get_priority")), "4");
}

// A destroyed button refuses what would change it and reads as untouched; the setters of the
// release behaviour and of the first-touch rule still store their values.
TEST_F(VirtualButtons, DestroyedButtonsRefuseAndReadNeutral) {
    const RValue b = Call(Rect(0, 0, 99, 99), "record_history", {RValue(false)});
    Set(h, b, "__pressed", RValue(true));
    Set(h, b, "__held", RValue(true));
    Set(h, b, "__released", RValue(true));
    Set(h, b, "__normalized_x", RValue(0.5));
    Set(h, b, "__normalized_y", RValue(-0.5));
    Set(h, b, "__touch_x", RValue(3));
    Set(h, b, "__touch_start_y", RValue(4));
    EXPECT_EQ(Text(Call(b, "destroy")), "undefined");
    EXPECT_TRUE(Dirty());

    std::string reads;
    for (const char* m : {"pressed", "check", "released", "get_x", "get_y", "get_touch_x", "get_touch_y",
                          "get_touch_start_x", "get_touch_start_y", "get_history", "get_history_distance"})
        reads += Text(Call(b, m)) + " ";
    EXPECT_EQ(reads, "0 0 0 0 0 undefined undefined undefined undefined undefined undefined ");

    for (const char* m : {"threshold", "active", "priority", "follow"})
        EXPECT_TRUE(Same(Call(b, m, {RValue(7), RValue(8)}), b)) << m;
    Call(b, "rectangle", {RValue(1), RValue(1), RValue(2), RValue(2)});
    EXPECT_EQ(Position(b),
              "left 0, top 0, right 99, bottom 99, width 100, height 100, x 49.50, y 49.50, radius undefined");
    EXPECT_EQ(Fields(Call(b, "get_threshold"), {"mini", "maxi"}) + " " + Text(Call(b, "get_active")) +
                  Text(Call(b, "get_priority")) + Text(Call(b, "get_follow")),
              "mini 50, maxi 100 100");
    EXPECT_EQ(Text(Call(b, "record_history", {RValue(true)})), "undefined");
    EXPECT_EQ(Member(b, "__record_history") + Member(b, "__history_array"), "0undefined");
    Call(b, "release_behavior", {RValue(2)});
    Call(b, "first_touch_only", {RValue(true)});
    EXPECT_EQ(Text(Call(b, "get_release_behavior")) + Text(Call(b, "get_first_touch_only")), "21");
}

TEST_F(VirtualButtons, HistoryAnalysersValidateTheirFramesThenReportTheyAreMissing) {
    const RValue b = Rect(0, 0, 9, 9);
    const std::string tooMany = "Number of sampling frames (11) cannot exceed INPUT_TOUCH_HISTORY_FRAMES (10)";
    const std::string missing = "This features has not yet been implement";
    struct Case {
        const char* method;
        std::vector<RValue> args;
        std::string message;
    };
    const Case cases[] = {
        {"get_history_distance", {RValue(0)}, "Number of sampling frames must be 1 or greater"},
        {"get_history_distance", {RValue(11)}, tooMany},
        {"get_history_distance", {RValue(5)}, missing},
        {"get_history_direction", {RValue(-1)}, "Number of sampling frames must be 1 or greater"},
        {"get_history_direction", {}, missing},
        {"get_history_speed", {}, missing},
        {"get_history_speed", {RValue(11)}, tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string error;
        if (c.args.empty())
            Call(b, c.method, {}, &error);
        else
            Call(b, c.method, {c.args[0]}, &error);
        EXPECT_EQ(error, LibraryError(c.message));
    }
}

TEST_F(VirtualButtons, IsVirtualDestroyAllAndTheVirtualButtonBinding) {
    const RValue a = Rect(0, 0, 9, 9), b = Rect(20, 0, 29, 9), c = Rect(40, 0, 49, 9);
    const RValue background = h.Field("__virtual_background");
    struct Case {
        const char* what;
        RValue value;
        const char* live;
    };
    Call(c, "destroy");
    for (const Case& k : {Case{"a number", RValue(1), "0"}, Case{"a string", str("button"), "0"},
                          Case{"undefined", zsc::undefined(), "0"}, Case{"a live button", a, "1"},
                          Case{"a destroyed button still listed", c, "0"}, Case{"the background", background, "1"}}) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Text(h.CallScript("input_is_virtual", {k.value})), k.live);
    }
    // Any other struct is read the same way: without the member, the runtime refuses the read.
    std::string error;
    h.CallScript("input_is_virtual", {zsc::NewStruct()}, &error);
    EXPECT_EQ(error, "bool argument is unset");
    EXPECT_EQ(Length(h.Field("__virtual_array")), 4);

    // Every button but the background one is destroyed; all leave the list at the next tick.
    EXPECT_EQ(Text(h.CallScript("input_virtual_destroy_all")), "undefined");
    for (const RValue& gone : {a, b}) EXPECT_EQ(Text(h.CallScript("input_is_virtual", {gone})), "0");
    EXPECT_EQ(Text(h.CallScript("input_is_virtual", {background})), "1");
    EXPECT_EQ(Length(h.Field("__virtual_array")), 4);
    h.Step();
    EXPECT_EQ(Length(h.Field("__virtual_array")), 1);
    EXPECT_TRUE(Same(At(h.Field("__virtual_array"), 0), background));
    EXPECT_EQ(Text(h.CallScript("input_is_virtual", {Create()})), "1");

    const RValue binding = h.CallScript("input_binding_virtual_button");
    EXPECT_EQ(Member(binding, "type"), "virtual button");
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_value_is_binding", {binding})));
}

// Arguments of the wrong kind are not checked by the methods: the runtime's operators refuse them
// where they are used, in the shape setters at once and in a held button's update.
TEST_F(VirtualButtons, WrongKindsMeetTheRuntimesOperatorErrors) {
    struct Case {
        const char* method;
        std::vector<RValue> args;
        std::string error;
    };
    const Case cases[] = {
        {"circle", {str("a"), RValue(1), RValue(2)}, "unable to convert string \"a\" to number"},
        {"circle", {RValue(1), RValue(1), RValue(true)}, ""},
        {"rectangle", {RValue(0), RValue(0), str("b"), RValue(9)}, "unable to convert string \"b\" to number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string error;
        const std::vector<RValue>& a = c.args;
        const RValue b = Create();
        if (a.size() == 3)
            Call(b, c.method, {a[0], a[1], a[2]}, &error);
        else
            Call(b, c.method, {a[0], a[1], a[2], a[3]}, &error);
        EXPECT_EQ(error, c.error);
        // A refused shape is no shape at all: the button stays out of the capture.
        if (!c.error.empty()) {
            EXPECT_EQ(Member(b, "__circular") + Member(b, "__left"), "undefinedundefined");
        }
    }
    // Thresholds that are no numbers stop the game at the first held update, with the error.
    MakeTouchPlayer();
    const RValue stick =
        Call(Call(Circle(400, 240, 30), "thumbstick", {str("accept")}), "threshold", {str("near"), RValue(100)});
    h.Finger(1, Finger::Down, 400, 240);
    h.Step();
    h.Finger(1, Finger::Move, 420, 240);
    h.Step();
    EXPECT_FALSE(h.Running());
    EXPECT_NE(h.ErrorOutput().find("\nunable to convert string \"near\" to number\n"), std::string::npos)
        << h.ErrorOutput();
    EXPECT_EQ(Touch(stick), "010");
}

// ---- Touch life ---------------------------------------------------------------------------------

// Frame by frame, as game code after the library's tick reads it: pressed in the capture frame
// only, held until the last frame the touch is down, released for one frame; the click verb
// reaches the player one frame after the button first offers it.
TEST_F(VirtualButtons, TouchLifeAsTheGameSeesIt) {
    MakeTouchPlayer();
    const RValue a = Call(Rect(100, 100, 199, 199), "button", {str("accept")});
    const RValue b = Call(Call(Rect(150, 150, 249, 249), "button", {str("cancel")}), "priority", {RValue(1)});
    h.Step();

    std::string touch, verb;
    const auto frame = [&] {
        h.Step();
        touch += Touch(a) + " ";
        verb += VerbHeld("accept") ? "1" : "0";
    };
    h.Finger(1, Finger::Down, 160, 160);
    frame();
    EXPECT_EQ(Member(a, "__touch_device") + Member(a, "__touch_start_x") + Member(a, "__touch_x"), "1160undefined");
    EXPECT_EQ(PlayerOffer("accept"), "undefined undefined undefined");  // nothing offered on capture
    frame();
    EXPECT_EQ(PlayerOffer("accept"), "1 1 0");
    h.Finger(1, Finger::Move, 300, 300);  // leaving the shape does not let go
    frame();
    frame();
    h.Finger(1, Finger::Up, 300, 300);
    frame();
    EXPECT_EQ(Member(a, "__touch_x") + " " + Member(a, "__touch_device"), "300 1");  // kept for the released frame
    // The frame after the release: the old button still has its touch point, so a new touch there
    // goes to the next button that contains it.
    h.Finger(2, Finger::Down, 160, 160);
    frame();
    frame();
    EXPECT_EQ(touch, "110 010 010 010 001 000 000 ");
    EXPECT_EQ(verb, "0011100");
    // The lifted finger's slot was free again: the new finger is touch point 1 too.
    EXPECT_EQ(Member(a, "__touch_device") + Touch(b) + Member(b, "__touch_device"), "undefined0101");
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- Analogue output and kinds ------------------------------------------------------------------

// One touch held on a thumbstick at (400, 240) and moved: the ramp between the thresholds, its
// clamping, equal thresholds as a step, and the four analogue offers.
TEST_F(VirtualButtons, AnalogueRampAndThumbstickOffers) {
    RecordingPlayer();
    const RValue stick =
        Call(Circle(400, 240, 30), "thumbstick", {str("accept"), str("left"), str("right"), str("up"), str("down")});
    h.Finger(1, Finger::Down, 400, 240);
    h.Step(2);
    struct Case {
        int dx, dy;
        double min, max;
        double x, y;
    };
    const Case cases[] = {
        {0, 0, 50, 100, 0, 0},    {75, 0, 50, 100, 0.5, 0},  {40, 0, 50, 100, 0, 0},
        {150, 0, 50, 100, 1, 0},  {0, -100, 50, 100, 0, -1}, {-80, -30, 50, 100, -0.6637, -0.2489},
        {59, 0, 60, 60, 0, 0},    {61, 0, 60, 60, 1, 0},     {60, 0, 60, 60, 0, 0},
        {75, 0, 100, 50, 0.5, 0}, {150, 0, 100, 50, 0, 0},   {40, 0, 100, 50, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " thresholds " << c.min << " " << c.max);
        Call(stick, "threshold", {RValue(c.min), RValue(c.max)});
        h.Finger(1, Finger::Move, 400 + c.dx, 240 + c.dy);
        TakeOffers();
        h.Step();
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        EXPECT_NEAR(static_cast<double>(Call(stick, "get_x")), c.x, 1e-4);
        EXPECT_NEAR(static_cast<double>(Call(stick, "get_y")), c.y, 1e-4);
    }
    // The thumbstick offers all four directions every held frame, raw in pixels before any follow.
    Call(stick, "threshold", {RValue(50), RValue(100)});
    Call(stick, "follow", {RValue(true)});
    h.Finger(1, Finger::Move, 320, 210);
    TakeOffers();
    h.Step();
    EXPECT_EQ(TakeOffers(),
              (std::vector<std::string>{"accept 1.0000 1.0000 0", "left 80.0000 0.6637 1", "right 0.0000 0.0000 1",
                                        "up 30.0000 0.2489 1", "down 0.0000 0.0000 1"}));
}

// Direction verbs of d-pads at 200 pixels from the centre; none inside the lower threshold.
TEST_F(VirtualButtons, DpadSectorsOfferTheirDirections) {
    RecordingPlayer();
    const RValue pad = Circle(400, 240, 50);
    h.Finger(1, Finger::Down, 400, 240);
    h.Step(2);
    struct Case {
        bool fourWay;
        double angle, distance;
        std::vector<std::string> offers;
    };
    const Case cases[] = {
        {true, 44, 200, {"right"}},
        {true, 46, 200, {"up"}},
        {true, 180, 200, {"left"}},
        {true, 300, 200, {"down"}},
        {true, 340, 200, {"right"}},
        {false, 30, 200, {"right", "up"}},
        {false, 10, 200, {"right"}},
        {false, 135, 200, {"up", "left"}},
        {false, 225, 200, {"left", "down"}},
        {false, 315, 200, {"down", "right"}},
        {false, 350, 200, {"right"}},
        {false, 30, 40, {}},
        {true, 90, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fourWay ? "4-way " : "8-way ") << c.angle << " at " << c.distance);
        Call(pad, "dpad", {str("accept"), str("left"), str("right"), str("up"), str("down"), RValue(c.fourWay)});
        const double r = c.angle * M_PI / 180;
        h.Finger(1, Finger::Move, 400 + static_cast<int>(std::lround(c.distance * std::cos(r))),
                 240 - static_cast<int>(std::lround(c.distance * std::sin(r))));
        TakeOffers();
        h.Step();
        std::vector<std::string> expected{"accept 1.0000 1.0000 0"};
        for (const std::string& verb : c.offers) expected.push_back(verb + " 1.0000 1.0000 0");
        EXPECT_EQ(TakeOffers(), expected);
    }
}

// Two held thumbsticks driving one verb: the player keeps the larger value of the frame.
TEST_F(VirtualButtons, TwoButtonsOnOneVerbGiveTheLargerValue) {
    MakeTouchPlayer();
    const RValue a =
        Call(Circle(200, 200, 40), "thumbstick", {str("accept"), str("left"), str("right"), str("up"), str("down")});
    const RValue b =
        Call(Circle(500, 200, 40), "thumbstick", {str("cancel"), str("left"), str("right"), str("up"), str("down")});
    h.Finger(1, Finger::Down, 200, 200);
    h.Finger(2, Finger::Down, 500, 200);
    h.Step(2);
    h.Finger(1, Finger::Move, 290, 200);  // 0.8
    h.Finger(2, Finger::Move, 560, 200);  // 0.2
    h.Step();
    EXPECT_EQ(PlayerOffer("right"), "90 0.80 1");
    EXPECT_EQ(Touch(a) + Touch(b), "010010");
}

// ---- Follow and release behaviours --------------------------------------------------------------

TEST_F(VirtualButtons, FollowingShapesAndWhatTheReleaseDoes) {
    MakeTouchPlayer();
    const RValue circle = Call(Call(Circle(200, 200, 40), "follow", {RValue(true)}), "release_behavior", {RValue(2)});
    const RValue rect = Call(Call(Rect(400, 300, 499, 339), "follow", {RValue(true)}), "release_behavior", {RValue(1)});
    h.Finger(1, Finger::Down, 200, 200);
    h.Finger(2, Finger::Down, 450, 320);
    h.Step();
    h.Finger(1, Finger::Move, 300, 200);  // 100 right of the centre: the rim comes to the touch
    h.Finger(2, Finger::Move, 390, 320);  // 10 left of the left edge
    h.Step();
    EXPECT_EQ(Position(circle),
              "left 220, top 160, right 300, bottom 240, width 80, height 80, x 260, y 200, radius 40");
    EXPECT_EQ(Position(rect),
              "left 390, top 300, right 489, bottom 339, width 100, height 40, x 439.50, y 319.50, radius undefined");
    h.Finger(1, Finger::Move, 280, 200);  // inside: nothing moves
    h.Step();
    EXPECT_EQ(Num(circle, "__x"), 260);

    h.Finger(1, Finger::Up, 280, 200);
    h.Finger(2, Finger::Up, 390, 320);
    h.Step();  // the lift is found: released, still where it was
    EXPECT_EQ(Touch(circle) + Touch(rect), "001001");
    EXPECT_EQ(Num(circle, "__x"), 260);
    h.Step();  // cleared: back at the start; the other destroyed itself
    EXPECT_EQ(Position(circle),
              "left 160, top 160, right 240, bottom 240, width 80, height 80, x 200, y 200, radius 40");
    EXPECT_EQ(Text(h.CallScript("input_is_virtual", {rect})), "0");
    EXPECT_EQ(Length(h.Field("__virtual_array")), 3);
    h.Step();
    EXPECT_EQ(Length(h.Field("__virtual_array")), 2);
}

// Switching an active button off lets go of its touch and applies the release behaviour, touched
// or not; switching off one that is off only stores the value. The first-touch rule lets go of a
// later touch point only.
TEST_F(VirtualButtons, DeactivationAndTheFirstTouchRuleClearTheState) {
    MakeTouchPlayer();
    const RValue idle = Call(Rect(0, 0, 9, 9), "release_behavior", {RValue(1)});
    Call(idle, "active", {RValue(false)});
    EXPECT_EQ(Text(h.CallScript("input_is_virtual", {idle})), "0");
    const RValue off = Call(Call(Rect(20, 0, 29, 9), "active", {RValue(false)}), "release_behavior", {RValue(1)});
    Call(off, "active", {RValue(false)});
    EXPECT_EQ(Text(h.CallScript("input_is_virtual", {off})), "1");

    const RValue held = Rect(100, 100, 199, 199);
    h.Finger(1, Finger::Down, 150, 150);
    h.Step(2);
    Call(held, "first_touch_only", {RValue(true)});  // touch point 1 is not the first
    EXPECT_EQ(Touch(held) + Member(held, "__touch_device"), "000undefined");
    EXPECT_EQ(Text(Call(held, "get_first_touch_only")), "1");
    h.Finger(1, Finger::Up, 150, 150);
    h.Finger(2, Finger::Down, 150, 150);
    h.Step();
    EXPECT_EQ(Touch(held), "000");  // only touch point 0 may press it now
    Call(held, "first_touch_only", {RValue(false)});
    h.Finger(3, Finger::Down, 160, 160);
    h.Step();
    EXPECT_EQ(Touch(held), "110");
    Call(held, "active", {RValue(false)});
    EXPECT_EQ(Touch(held) + Member(held, "__touch_device"), "000undefined");
}

TEST_F(VirtualButtons, HistoryKeepsThePreviousPositionsNewestFirst) {
    MakeTouchPlayer();
    const RValue b = Call(Rect(100, 100, 299, 299), "record_history", {RValue(true)});
    const RValue samples = Call(b, "get_history");
    EXPECT_TRUE(Same(Call(Call(b, "record_history", {RValue(1)}), "get_history"), samples));  // kept when on twice
    h.Finger(1, Finger::Down, 110, 110);
    h.Step();
    for (int x : {120, 130, 140}) {
        h.Finger(1, Finger::Move, x, 150);
        h.Step();
    }
    EXPECT_EQ(Text(samples),
              "[ { x : 130, y : 150 },{ x : 120, y : 150 },{ x : undefined, y : undefined },"
              "{ x : undefined, y : undefined },{ x : undefined, y : undefined },"
              "{ x : undefined, y : undefined },{ x : undefined, y : undefined },"
              "{ x : undefined, y : undefined },{ x : undefined, y : undefined },"
              "{ x : undefined, y : undefined } ]");
    Call(b, "record_history", {RValue(false)});
    EXPECT_EQ(Text(Call(b, "get_history")), "undefined");
}

// ---- Capture order and the touch player ---------------------------------------------------------

TEST_F(VirtualButtons, NewTouchesGoToTheLowestPriorityThatTakesThem) {
    MakeTouchPlayer();
    const RValue p0 = Rect(100, 100, 199, 199);
    const RValue p5 = Call(Rect(100, 100, 199, 199), "priority", {RValue(5)});
    const RValue m2 = Call(Rect(100, 100, 199, 199), "priority", {RValue(-2)});
    h.Finger(1, Finger::Down, 150, 150);
    h.Step();
    EXPECT_EQ(Order(), "-inf -2 0 5");
    EXPECT_EQ(Touch(m2) + Touch(p0) + Touch(p5), "110000000");

    // Two touches of one frame, in touch-point order, each offered from the first button.
    Call(m2, "active", {RValue(false)});
    h.Finger(2, Finger::Down, 120, 120);
    h.Finger(3, Finger::Down, 130, 130);
    h.Step();
    EXPECT_EQ(Member(p0, "__touch_device") + Member(p5, "__touch_device"), "23");

    // Two destroyed in one frame are both gone at the next tick.
    Call(p0, "destroy");
    Call(p5, "destroy");
    h.Step();
    EXPECT_EQ(Order(), "-inf -2");
}

// Priorities compare as numbers, minus infinity first; equal ones keep their creation order.
TEST_F(VirtualButtons, OrderIsStableOnRealPriorities) {
    const RValue first = Call(Rect(0, 0, 9, 9), "priority", {RValue(0.7)});
    Call(Rect(0, 0, 9, 9), "priority", {RValue(0.2)});
    const RValue second = Call(Rect(0, 0, 9, 9), "priority", {RValue(0.7)});
    Call(Rect(0, 0, 9, 9), "priority", {RValue(-kInfinity)});
    h.Step();
    EXPECT_EQ(Order(), "-inf -inf 0.20 0.70 0.70");
    const RValue array = h.Field("__virtual_array");
    EXPECT_TRUE(Same(At(array, 0), h.Field("__virtual_background")));
    EXPECT_TRUE(Same(At(array, 3), first));
    EXPECT_TRUE(Same(At(array, 4), second));
    // A priority that is no number raises the runtime's operator error in the tick.
    Call(second, "priority", {str("high")});
    h.Step();
    EXPECT_FALSE(h.Running());
    EXPECT_NE(h.ErrorOutput().find("\nunable to convert string \"high\" to number\n"), std::string::npos)
        << h.ErrorOutput();
}

// The player given the keyboard-and-mouse source owns touch input: a left click is touch point 0.
TEST_F(VirtualButtons, TheKeyboardAndMousePlayerOwnsTouchAndAClickIsTouchPointZero) {
    h.CallScript("input_source_mode_set", {RValue(2)});  // hot-swapping, as the game runs
    const RValue b = Call(Rect(100, 100, 199, 199), "button", {str("accept")});
    h.MouseMove(150, 150);
    h.MouseButton(1, true, 150, 150);  // hot-swapping gives player 0 the mouse at the end of this tick
    h.Step();
    EXPECT_TRUE(Same(h.Field("__touch_player"), Player(0)));
    EXPECT_EQ(Touch(b), "000");
    h.MouseButton(1, false, 150, 150);
    h.Step();
    h.MouseButton(1, true, 150, 150);
    h.Step();
    EXPECT_EQ(Touch(b) + Member(b, "__touch_device"), "1100");
    h.Step(2);
    EXPECT_TRUE(VerbHeld("accept"));

    // Handing touch to the same player again clears nothing; another player clears every button.
    h.CallScript("__input_virtual_player_set", {Player(0)});
    EXPECT_EQ(Touch(b), "010");
    h.CallScript("__input_virtual_player_set", {Player(1)});
    EXPECT_EQ(Touch(b) + Member(b, "__touch_device"), "000undefined");

    // Without a touch player nothing is captured or updated, but the list is still kept.
    h.CallScript("__input_virtual_player_set", {zsc::undefined()});
    const RValue late = Call(Rect(300, 300, 399, 399), "priority", {RValue(-1)});
    Call(b, "destroy");
    h.Finger(1, Finger::Down, 350, 350);
    h.Step();
    EXPECT_EQ(Touch(late), "000");
    EXPECT_EQ(Order(), "-inf -1");
}

// A touch point the runner does not keep has no position: it is never captured.
TEST_F(VirtualButtons, UnknownTouchPointsAreNeverCaptured) {
    const RValue b = Rect(0, 0, 767, 479);
    for (double point : {10.0, 11.0, -1.0})
        EXPECT_EQ(Text(Call(b, "__capture_touchpoint", {RValue(point)})), "0") << point;
    EXPECT_EQ(Member(b, "__touch_device"), "undefined");
}

// ---- Debug view ---------------------------------------------------------------------------------

// The debug view drawn onto a surface and read back through the runner's PNG writer: without a
// touch player one faint outline, the alpha left as it was; with one, three outlines, the inner
// one filled while held. Grey levels within 8 of the expected ones (software GL rasterises the
// outlines on either side of the exact pixel, so each check takes the brightest of a 3 x 3 box).
class VirtualButtonsDrawn : public VirtualButtons {
protected:
    static constexpr int kWidth = 160, kHeight = 80;
    struct Picture {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        // The brightest red channel of the 3 x 3 box around (x, y).
        int Level(int x, int y) const {
            int best = 0;
            for (int j = y - 1; j <= y + 1; ++j)
                for (int i = x - 1; i <= x + 1; ++i)
                    if (i >= 0 && j >= 0 && i < width && j < height)
                        best = std::max(best, static_cast<int>(rgba[static_cast<size_t>((j * width + i) * 4)]));
            return best;
        }
    };
    Picture Draw(const char* name) {
        const RValue surface = h.CallBuiltin("surface_create", {RValue(kWidth), RValue(kHeight)});
        h.CallBuiltin("surface_set_target", {surface});
        h.CallBuiltin("draw_clear_alpha", {RValue(0), RValue(1)});
        h.CallBuiltin("draw_set_colour", {RValue(16777215)});
        h.CallScript("input_virtual_debug_draw");
        alphaAfter = static_cast<double>(h.CallBuiltin("draw_get_alpha"));
        h.CallBuiltin("surface_reset_target");
        // A relative name is written to the game's save folder.
        const std::filesystem::path file = std::filesystem::path(Text(h.Global("game_save_id"))) / name;
        std::filesystem::remove(file);
        h.CallBuiltin("surface_save", {surface, str(name)});
        h.CallBuiltin("surface_free", {surface});
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture p;
        std::string error;
        uint8_t* pixels = bytes.empty() ? nullptr
                                        : ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                              bytes.size(), &p.width, &p.height, &error);
        EXPECT_NE(pixels, nullptr) << file << " " << error;
        if (pixels) {
            p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
            ReadPNG_Free(pixels);
        }
        return p;
    }
    double alphaAfter = -1;
};

TEST_F(VirtualButtonsDrawn, FaintOutlinesWithoutATouchPlayerAndFilledHeldShapesWithOne) {
    Circle(40, 40, 30);
    const RValue rect = Rect(90, 10, 149, 69);
    Call(Rect(0, 0, 159, 79), "active", {RValue(false)});  // inactive: not drawn
    h.CallBuiltin("draw_set_alpha", {RValue(0.6)});
    const Picture faint = Draw("virtual_buttons_faint.png");
    ASSERT_EQ(faint.width, kWidth);
    ASSERT_EQ(faint.height, kHeight);
    EXPECT_NEAR(alphaAfter, 0.6, 1e-6);
    h.CallBuiltin("draw_set_alpha", {RValue(1)});
    struct Probe {
        const char* where;
        int x, y, level;
    };
    const auto check = [](const Picture& p, std::initializer_list<Probe> probes) {
        for (const Probe& probe : probes) EXPECT_NEAR(p.Level(probe.x, probe.y), probe.level, 8) << probe.where;
    };
    // 0.33 of the alpha 0.6 over black: a level of 50.
    check(faint, {{"circle rim", 70, 40, 50},
                  {"circle rim, top", 40, 10, 50},
                  {"circle centre", 40, 40, 0},
                  {"circle, 8 inside", 62, 40, 0},
                  {"rectangle edge", 90, 40, 50},
                  {"rectangle edge, bottom", 120, 69, 50},
                  {"rectangle inside", 120, 40, 0},
                  {"between", 80, 40, 0}});

    // With a touch player, the rectangle held by a touch.
    MakeTouchPlayer();
    h.Finger(1, Finger::Down, 120, 40);
    h.Step();
    ASSERT_EQ(Touch(rect), "110");
    const Picture full = Draw("virtual_buttons_held.png");
    check(full, {{"circle rim", 70, 40, 255},
                 {"circle, 4 inside", 66, 40, 255},
                 {"circle, 8 inside", 62, 40, 255},
                 {"circle, 6 inside", 64, 40, 0},
                 {"circle centre", 40, 40, 0},
                 {"rectangle edge", 90, 40, 255},
                 {"rectangle, 4 inside", 94, 40, 255},
                 {"rectangle, 8 inside", 98, 40, 255},
                 {"rectangle, filled", 120, 40, 255},
                 {"rectangle, 6 inside", 96, 40, 0}});
}

}  // namespace virtual_buttons_test
