// The path built-ins as a game calls them, through the rows the resource group registers: the
// queries of a path, every edit with the points read back after it, the table operations, and
// the result and message of each on a missing path or point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/graphics.h"
#include "runtime/function_table.h"
#include "support/builtin_cases.h"
#include "world/builtins_resource.h"
#include "world/path.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::CallCase;
using testsupport::Outcome;

struct Point {
    double x, y, speed;
};

class PathBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        Function_Clear();
        ResourceWorld_Register();
        Path_FreeAll();
    }
    void TearDown() override {
        Path_FreeAll();
        Function_Clear();
        g_NewFormatGame = savedFormat;
    }
    static double Num(const char* name, std::vector<RValue> args) {
        return static_cast<double>(CallBuiltin(name, std::move(args)));
    }
    // A new open path through the points, made with the built-ins.
    static double NewPath(const std::vector<Point>& points) {
        const double p = Num("path_add", {});
        CallBuiltin("path_set_closed", {RValue(p), RValue(0)});
        for (const Point& q : points) CallBuiltin("path_add_point", {RValue(p), RValue(q.x), RValue(q.y), RValue(q.speed)});
        return p;
    }
    // The path's control points, read back with the built-ins.
    static std::vector<Point> Points(double p) {
        std::vector<Point> out;
        const int n = static_cast<int>(Num("path_get_number", {RValue(p)}));
        for (int i = 0; i < n; ++i)
            out.push_back({Num("path_get_point_x", {RValue(p), RValue(i)}), Num("path_get_point_y", {RValue(p), RValue(i)}),
                           Num("path_get_point_speed", {RValue(p), RValue(i)})});
        return out;
    }
    static void ExpectPoints(double p, const std::vector<Point>& want, double tolerance = 0) {
        const std::vector<Point> got = Points(p);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "point " << i;
            EXPECT_NEAR(got[i].speed, want[i].speed, tolerance) << "point " << i;
        }
    }

    bool savedFormat = true;
    testsupport::VariableTablesScope tables;
};

// (0, 0) speed 100, (100, 0) speed 50, (100, 100) speed 100: an open path of length 200.
const std::vector<Point> kCorner = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};

}  // namespace

// The arguments of a call: the path, then the rest.
std::vector<RValue> Args(double path, const std::vector<double>& rest) {
    std::vector<RValue> args{RValue(path)};
    for (double v : rest) args.emplace_back(v);
    return args;
}

TEST_F(PathBuiltins, QueriesOfAPathAndOfAMissingOne) {
    const double p = NewPath(kCorner);
    const double gone = NewPath(kCorner);
    ASSERT_EQ(Num("path_delete", {RValue(gone)}), 1.0);
    const std::string name = "\"__newpath" + std::to_string(static_cast<int>(p)) + "\"";
    const struct {
        const char* builtin;
        std::vector<double> rest;  // the arguments after the path
        std::string result, missing;
    } cases[] = {
        {"path_exists", {}, "1", "0"},
        {"path_get_name", {}, name, "\"<undefined>\""},
        {"path_get_length", {}, "200", "-1"},
        {"path_get_kind", {}, "0", "-1"},
        {"path_get_closed", {}, "0", "0"},
        {"path_get_precision", {}, "4", "-1"},
        {"path_get_number", {}, "3", "-1"},
        {"path_get_point_x", {1}, "100", "-1"},
        {"path_get_point_y", {2}, "100", "-1"},
        {"path_get_point_speed", {1}, "50", "-1"},
        // A point index outside the path gives the default point (0, 0) with speed 1.
        {"path_get_point_x", {3}, "0", "-1"},
        {"path_get_point_y", {-1}, "0", "-1"},
        {"path_get_point_speed", {7}, "1", "-1"},
        // Positions along the path: a quarter is half way to the corner, three quarters half
        // way down from it; outside 0 to 1 they are held at the ends.
        {"path_get_x", {0.25}, "50", "-1"},
        {"path_get_y", {0.75}, "50", "-1"},
        {"path_get_speed", {0.25}, "75", "-1"},
        {"path_get_x", {0.5}, "100", "-1"},
        {"path_get_y", {2}, "100", "-1"},
        {"path_get_speed", {-1}, "100", "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallCase(c.builtin, Args(p, c.rest)), (Outcome{c.result, ""})) << c.builtin;
        for (double missing : {gone, 99.0, -1.0})
            EXPECT_EQ(CallCase(c.builtin, Args(missing, c.rest)), (Outcome{c.missing, ""}))
                << c.builtin << " of path " << missing;
    }
}

// Each edit on a fresh corner path: its result, the points after it, and on a missing path no
// result, no message and no other path changed.
TEST_F(PathBuiltins, EditsChangeThePointsTheyNameAndNothingOfAMissingPath) {
    const Point a = kCorner[0], b = kCorner[1], c = kCorner[2];
    const double other = NewPath({{7, 8, 9}});
    const struct {
        const char* builtin;
        std::vector<double> rest;
        std::vector<Point> points;
        double tolerance = 0;
    } cases[] = {
        {"path_add_point", {10, 20, 30}, {a, b, c, {10, 20, 30}}},
        {"path_insert_point", {1, 5, 6, 7}, {a, {5, 6, 7}, b, c}},
        {"path_insert_point", {3, 5, 6, 7}, {a, b, c, {5, 6, 7}}},  // at the count: appended
        {"path_insert_point", {4, 5, 6, 7}, {a, b, c}},
        {"path_insert_point", {-1, 5, 6, 7}, {a, b, c}},
        {"path_change_point", {2, 1, 2, 3}, {a, b, {1, 2, 3}}},
        {"path_change_point", {3, 1, 2, 3}, {a, b, c}},
        {"path_delete_point", {0}, {b, c}},
        {"path_delete_point", {3}, {a, b, c}},
        {"path_clear_points", {}, {}},
        {"path_reverse", {}, {c, b, a}},
        // About the centre of the points' box, (50, 50).
        {"path_mirror", {}, {{100, 0, 100}, {0, 0, 50}, {0, 100, 100}}},
        {"path_flip", {}, {{0, 100, 100}, {100, 100, 50}, {100, 0, 100}}},
        {"path_rescale", {2, 0.5}, {{-50, 25, 100}, {150, 25, 50}, {150, 75, 100}}},
        {"path_rotate", {90}, {{0, 100, 100}, {0, 0, 50}, {100, 0, 100}}, 1e-4},
        {"path_shift", {10, -5}, {{10, -5, 100}, {110, -5, 50}, {110, 95, 100}}},
        {"path_append", {other}, {a, b, c, {7, 8, 9}}},
        {"path_append", {99}, {a, b, c}},  // a missing source appends nothing, silently
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.builtin);
        const double p = NewPath(kCorner);
        EXPECT_EQ(CallCase(k.builtin, Args(p, k.rest)), (Outcome{"undefined", ""}));
        ExpectPoints(p, k.points, k.tolerance);
        ExpectPoints(other, {{7, 8, 9}});
        if (std::string(k.builtin) == "path_append") continue;  // its missing path is an error: below
        for (double missing : {99.0, -1.0})
            EXPECT_EQ(CallCase(k.builtin, Args(missing, k.rest)), (Outcome{"undefined", ""})) << missing;
    }
    // A path appended to itself doubles.
    const double p = NewPath(kCorner);
    CallBuiltin("path_append", {RValue(p), RValue(p)});
    ExpectPoints(p, {a, b, c, a, b, c});
}

// The settings: what each setter stores, as its getter and the followed line show it.
TEST_F(PathBuiltins, SettingsAndTheLineTheyMake) {
    const struct {
        const char* setter;
        double value;
        const char* getter;
        std::string got;
        std::string length;  // path_get_length after it
    } cases[] = {
        {"path_set_closed", 1, "path_get_closed", "1", "341.4213562011719"},  // back to the start
        {"path_set_closed", 0, "path_get_closed", "0", "200"},
        {"path_set_kind", 1, "path_get_kind", "1", "181.12306213378906"},  // smoothed: the corner rounded
        {"path_set_kind", 2, "path_get_kind", "0", "200"},  // neither straight nor smooth: straight
        {"path_set_kind", -1, "path_get_kind", "0", "200"},
        {"path_set_precision", 12, "path_get_precision", "8", "200"},
        {"path_set_precision", -3, "path_get_precision", "0", "200"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.setter) + " " + std::to_string(k.value));
        const double p = NewPath(kCorner);
        EXPECT_EQ(CallCase(k.setter, {RValue(p), RValue(k.value)}), (Outcome{"undefined", ""}));
        EXPECT_EQ(CallCase(k.getter, {RValue(p)}), (Outcome{k.got, ""}));
        EXPECT_EQ(CallCase("path_get_length", {RValue(p)}), (Outcome{k.length, ""}));
        EXPECT_EQ(CallCase(k.setter, {RValue(99), RValue(k.value)}), (Outcome{"undefined", ""}));
    }
}

// Making, copying and deleting paths, and the result and message of each on a missing path.
TEST_F(PathBuiltins, TableOperationsAndTheirErrors) {
    const double p = NewPath(kCorner);
    CallBuiltin("path_set_kind", {RValue(p), RValue(1)});
    CallBuiltin("path_set_precision", {RValue(p), RValue(2)});
    const double gone = NewPath({});
    ASSERT_EQ(Num("path_delete", {RValue(gone)}), 1.0);

    // A new path is empty, closed, straight, of precision 4, named after its index.
    const double fresh = Num("path_add", {});
    EXPECT_EQ(fresh, gone + 1);  // a deleted slot is not taken again
    for (auto [getter, want] : {std::pair{"path_get_number", "0"}, {"path_get_closed", "1"}, {"path_get_kind", "0"},
                                {"path_get_precision", "4"}, {"path_get_length", "0"}})
        EXPECT_EQ(CallCase(getter, {RValue(fresh)}).result, want) << getter;

    // A duplicate takes the next index and copies the points and settings.
    const Outcome copy = CallCase("path_duplicate", {RValue(p)});
    EXPECT_EQ(copy, (Outcome{std::to_string(static_cast<int>(fresh) + 1), ""}));
    const double q = fresh + 1;
    ExpectPoints(q, kCorner);
    EXPECT_EQ(CallCase("path_get_kind", {RValue(q)}).result, "1");
    EXPECT_EQ(CallCase("path_get_precision", {RValue(q)}).result, "2");
    EXPECT_EQ(CallCase("path_get_name", {RValue(q)}).result, "\"__newpath" + std::to_string(static_cast<int>(q)) + "\"");

    // Assigning copies the source over the destination; a deleted slot comes back.
    EXPECT_EQ(CallCase("path_assign", {RValue(fresh), RValue(p)}), (Outcome{"undefined", ""}));
    ExpectPoints(fresh, kCorner);
    EXPECT_EQ(CallCase("path_assign", {RValue(gone), RValue(q)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(CallCase("path_exists", {RValue(gone)}).result, "1");
    ExpectPoints(gone, kCorner);

    const double deleted = Num("path_add", {});
    ASSERT_EQ(Num("path_delete", {RValue(deleted)}), 1.0);
    const struct {
        const char* builtin;
        std::vector<double> args;
        Outcome outcome;
    } errors[] = {
        {"path_duplicate", {deleted}, {"0", "Trying to duplicate non-existing path."}},
        {"path_duplicate", {-1}, {"0", "Trying to duplicate non-existing path."}},
        {"path_delete", {deleted}, {"0", "Trying to delete non-existing path."}},
        {"path_delete", {99}, {"0", "Trying to delete non-existing path."}},
        {"path_assign", {p, deleted}, {"undefined", "Error assigning a path."}},     // no source
        {"path_assign", {99, p}, {"undefined", "Error assigning a path."}},          // beyond the table
        {"path_assign", {-1, p}, {"undefined", "Error assigning a path."}},
        {"path_assign", {p, p}, {"undefined", "ERROR: Can not assign a path to itself!"}},
        {"path_append", {deleted, p}, {"undefined", "Appending to non-existing path."}},
        {"path_append", {99, 99}, {"undefined", "Appending to non-existing path."}},
    };
    const double count = Path_Count();
    for (const auto& e : errors) {
        std::vector<RValue> args;
        for (double v : e.args) args.emplace_back(v);
        EXPECT_EQ(CallCase(e.builtin, args), e.outcome) << e.builtin << " " << e.args[0];
    }
    // None of them made, changed or removed a path.
    EXPECT_EQ(Path_Count(), count);
    EXPECT_EQ(CallCase("path_exists", {RValue(deleted)}).result, "0");
    ExpectPoints(p, kCorner);
    EXPECT_EQ(CallCase("path_delete", {RValue(p)}), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("path_exists", {RValue(p)}).result, "0");
}
