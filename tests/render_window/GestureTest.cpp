// Mouse gestures of a window manager: sequences of press, moves, release and wheel steps
// at injected times, and the presets they leave once the release animations have run.
// The managers have no GL renderer and no thread: the test ticks them.
#include "render/window/DragSampler.h"
#include "render/window/ParametricManagerV2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tick clock the gestures read; wall seconds and sleeps are never used here.
class GestureClock : public ManagerClock {
public:
    int64_t WallSeconds() override { return 1000; }
    void Sleep(int) override {}
    // Time stands still until a test writes now, so calls between two writes see the same
    // millisecond. Wheel and tick steps in the table leave it unchanged.
    int32_t TickMs() override { return now; }
    int32_t now = 0;
};

constexpr int kGestureViewW = 400, kGestureViewH = 300;
// Start of every sequence's clock: not 0, so "no press" and "pressed at 0" differ.
constexpr int32_t kT0 = 50000;

// Builds a manager that is ready for gestures in the given mode. It keeps using the clock through
// the pointer, so the clock must be declared before the manager and outlive it. Nothing advances
// its animations unless the test calls RunAnimationTick.
std::unique_ptr<ParametricManagerV2> GestureManager(GestureClock* clock, int mode, bool dual, int w = kGestureViewW, int h = kGestureViewH)
{
    auto m = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", nullptr, nullptr, nullptr,
                                                   ManagerTiming{clock, false});
    m->SetViewportSize(w, h);
    m->SetDualLens(dual ? 1 : 0);
    m->SwitchMode(mode, false);
    return m;
}

enum class Kind { Down, Move, Up, Wheel, Ticks, Mode, Set, Expect };
enum class Field { Translate, Scale, Rotate };

// One record serves all kinds of step, and each kind reads only its own fields. The helpers below
// fill it by position, so moving a field would silently put their arguments in the wrong place; t
// in particular has a different meaning for each kind.
struct Step {
    Kind kind;
    int x = 0, y = 0;
    int t = 0;  // ms after kT0 (press, move, release); wheel delta; tick count; mode
    int repeat = 1;
    Field field = Field::Rotate;
    bool second = false;
    int view = 0;
    vec3 value{0, 0, 0};
};

// Press, move and release take window pixels with y downward and a time after kT0. The time
// belongs to the step and need not grow along a row: a second gesture may start at 0 again, which
// sets the clock back.
Step D(int x, int y, int t) { return {Kind::Down, x, y, t}; }
Step M(int x, int y, int t) { return {Kind::Move, x, y, t}; }
Step U(int x, int y, int t) { return {Kind::Up, x, y, t}; }
// The wheel delta travels in t. Any value above 0 zooms in; 0 zooms out just like a negative one,
// which some rows test on purpose.
Step Wh(int delta, int x, int y, int repeat = 1) { return {Kind::Wheel, x, y, delta, repeat}; }
Step Tk(int n) { return {Kind::Ticks, 0, 0, n}; }
Step Mode(int mode) { return {Kind::Mode, 0, 0, mode}; }
// Writes a preset directly, without a gesture, to start from a state that would take many steps to
// reach, such as scale 2 in mode 0.
Step Set(Field f, bool second, int view, vec3 v) { return {Kind::Set, 0, 0, 0, 1, f, second, view, v}; }
// Same layout as Set, but the value is compared instead of written. Its place in the row decides
// whether it sees the state in mid-gesture or after the animations have ended.
Step Is(Field f, bool second, int view, vec3 v) { return {Kind::Expect, 0, 0, 0, 1, f, second, view, v}; }

const Field R = Field::Rotate, S = Field::Scale, T = Field::Translate;

// One gesture sequence run on a new manager. The rule text is also the failure message, and
// install is handed to both the moves and the releases: in mode 1 the rows use 0 for a ceiling and
// 2 for a wall, which have different tilt and pan limits.
struct GestureRow {
    const char* rule;
    int mode;
    int install;
    bool dual;
    std::vector<Step> steps;  // Expect steps are checked where they stand; after the
                              // last step 120 ticks run and the trailing Expects follow
};

// The flag second picks between a view's two sets of presets: the strip modes scroll the translate
// of the second set, while turns change the rotate of the first.
vec3 Read(ParametricManagerV2& m, Field f, bool second, int view)
{
    switch (f) {
    case Field::Translate: return m.GetPosition(second, view);
    case Field::Scale: return m.GetScale(second, view);
    default: return m.GetRotate(second, view);
    }
}

// Must map each field to the setter that matches the getter in Read, or a Set step would prepare
// one value and the following Expect would check another.
void Write(ParametricManagerV2& m, Field f, bool second, int view, vec3 v)
{
    switch (f) {
    case Field::Translate: m.SetPosition(v, second, view); break;
    case Field::Scale: m.SetScale(v, second, view); break;
    default: m.SetRotate(v, second, view); break;
    }
}

// Absolute and the same for each component: 0.002 degrees for a rotation, 0.002 units for a scale
// or a translate. Exact comparison would fail on sums of many float steps.
constexpr float kTol = 2e-3f;

void ExpectNear(const vec3& got, const vec3& want, const std::string& where)
{
    EXPECT_NEAR(got.x, want.x, kTol) << where;
    EXPECT_NEAR(got.y, want.y, kTol) << where;
    EXPECT_NEAR(got.z, want.z, kTol) << where;
}

// Plays a row on its own clock and manager, so no gesture state leaks from one row to the next.
// Actions change the manager; Expects read it, either at once or, when no action follows them,
// after the release animations have run out. Checks are non-fatal, so one wrong value does not
// hide the later ones.
void RunRow(const GestureRow& row)
{
    GestureClock clock;
    auto m = GestureManager(&clock, row.mode, row.dual);
    // The release animations are over after 120 ticks (the longest runs 100).
    bool settled = false;
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const Step& s = row.steps[i];
        const std::string where = std::string(row.rule) + ", step " + std::to_string(i);
        if (s.kind != Kind::Expect) {
            // Any action can start a new animation, so an earlier settling no longer counts.
            settled = false;
        }
        switch (s.kind) {
        case Kind::Down:
            // The clock has to be set before the call, because the manager reads the time of a
            // press, move or release while handling it. With the two lines swapped, a gesture
            // would be timed by the previous step.
            clock.now = kT0 + s.t;
            m->MouseDown(s.x, s.y);
            break;
        case Kind::Move:
            clock.now = kT0 + s.t;
            m->MouseMove(s.x, s.y, row.install, 0);
            break;
        case Kind::Up:
            clock.now = kT0 + s.t;
            m->MouseUp(s.x, s.y, row.install);
            break;
        case Kind::Wheel:
            // The wheel is sent one notch at a time, so that limits are met the way a user meets
            // them. In mode 0, 100 notches in stop at scale 8, and 100 notches out then come back
            // to 1.
            for (int k = 0; k < s.repeat; ++k) {
                m->MouseWheel(s.t, s.x, s.y, 0);
            }
            break;
        case Kind::Ticks:
            // Lets a release animation end in the middle of a row, before the next press. The
            // fling row in mode 1 needs this: its second gesture starts from the settled z of
            // 151.25.
            for (int k = 0; k < s.t; ++k) {
                m->RunAnimationTick();
            }
            break;
        case Kind::Mode:
            m->SwitchMode(s.t, false);
            break;
        case Kind::Set:
            Write(*m, s.field, s.second, s.view, s.value);
            break;
        case Kind::Expect: {
            // Expects after the last action see the settled state.
            bool trailing = true;
            // Looks from this step to the end of the row for another action. In the first mode 2
            // row, the three Expects after the move are followed by a release, so they see the
            // zoom of 3 while the button is still held; the three after the release see the
            // snapped zoom of 6.
            for (size_t j = i; j < row.steps.size(); ++j) {
                trailing = trailing && row.steps[j].kind == Kind::Expect;
            }
            // Only the first trailing Expect runs the ticks. The ones after it read the same
            // settled state.
            if (trailing && !settled) {
                for (int k = 0; k < 120; ++k) {
                    m->RunAnimationTick();
                }
                settled = true;
            }
            ExpectNear(Read(*m, s.field, s.second, s.view), s.value, where);
            break;
        }
        }
    }
}

// W 400, H 300, field of view 60 throughout. Times in ms after the press's clock base.
const GestureRow kRows[] = {
    // Mode 5: views top left 2, top right 3, bottom left 0, bottom right 1.
    {"mode 5: a top-left press picks view 2; a drag of W/2 turns its z by 45", 5, 0, false,
     {D(50, 50, 0), M(250, 50, 2000), U(250, 50, 2000), Is(R, false, 2, vec3(60, 0, -135)),
      Is(R, false, 0, vec3(60, 0, 0))}},
    {"mode 5: a quick release flings z on by f x 180", 5, 0, false,
     {D(50, 50, 0), M(150, 50, 50), U(150, 50, 200), Is(R, false, 2, vec3(60, 0, -157.5f + 225))}},
    {"mode 5: no fling 1500 ms after the press", 5, 0, false,
     {D(50, 50, 0), M(150, 50, 50), U(150, 50, 1500), Is(R, false, 2, vec3(60, 0, -157.5f))}},
    {"mode 5: the tilt is held within [B- - 10, B+ + 10] while dragging, [B-, B+] on a fling", 5, 0, false,
     {D(50, 50, 0), M(50, 350, 50), Is(R, false, 2, vec3(70, 0, -180)), M(150, 350, 60), U(150, 350, 200),
      Is(R, false, 2, vec3(60, 0, -157.5f + 225))}},
    {"mode 5 two lenses: a quick release turns y by f x 180", 5, 0, true,
     {D(50, 50, 0), M(150, 80, 50), U(150, 80, 200), Is(R, false, 2, vec3(9, -157.5f + 225, 0))}},
    {"moves and releases without a press do nothing", 5, 0, false,
     {M(150, 50, 50), U(300, 50, 200), Is(R, false, 2, vec3(60, 0, -180)), Is(R, false, 3, vec3(60, 0, -270))}},

    {"mode 1, ceiling: the tilt drags up to 70 and stays after a release without fling", 1, 0, false,
     {D(200, 150, 0), M(200, 300, 1000), M(200, 450, 1100), U(200, 450, 2000), Is(R, false, 0, vec3(70, 0, 0))}},
    {"mode 1, ceiling: the tilt drags down to -10 and stays", 1, 0, false,
     {D(200, 150, 0), M(200, 0, 1000), M(200, -150, 1100), U(200, -150, 2000), Is(R, false, 0, vec3(-10, 0, 0))}},
    {"mode 1, ceiling: a quick sideways release spins z by drag speed x 2.8", 1, 0, false,
     {D(200, 150, 0), M(250, 150, 20), U(250, 150, 100), Is(R, false, 0, vec3(0, 0, 11.25f + 140))}},
    {"mode 1, ceiling: a new press does not inherit the last gesture's drag speed", 1, 0, false,
     {D(200, 150, 0), M(250, 150, 20), U(250, 150, 100), Tk(80), D(200, 150, 1000), M(240, 150, 1005),
      U(240, 150, 1010), Is(R, false, 0, vec3(0, 0, 151.25f + 9))}},
    {"mode 1, wall: the drag is held in [-10, 10] x [-50, 50] and springs back to [0, 0] x [-30, 30]", 1, 2, false,
     {D(200, 150, 0), M(400, 300, 100), M(600, 300, 200), Is(R, false, 0, vec3(10, 50, 0)), U(600, 300, 2000),
      Is(R, false, 0, vec3(0, 30, 0))}},
    {"mode 1 two lenses: a quick release turns y by f x 180", 1, 0, true,
     {D(200, 150, 0), M(300, 180, 50), U(300, 180, 200), Is(R, false, 0, vec3(9, 22.5f + 225, 0))}},
    {"mode 9, ceiling: the tilt is not clamped", 9, 0, false,
     {D(200, 150, 0), M(200, 600, 1000), U(200, 600, 2000), Is(R, false, 0, vec3(60 + 135, 0, 0))}},

    {"mode 2: a 20% upward drag zooms S2.x 1 -> 3 and tilts 30 -> 18; the release snaps to 6", 2, 0, false,
     {D(200, 200, 0), M(200, 140, 100), Is(S, true, 0, vec3(3, 1, 1)), Is(R, false, 0, vec3(18, 180, 0)),
      Is(S, false, 0, vec3(1.2f, 1.2f, 1.2f)), U(200, 140, 2000), Is(S, true, 0, vec3(6, 1, 1)),
      Is(R, false, 0, vec3(0, 180, 0)), Is(S, false, 0, vec3(1.5f, 1.5f, 1.5f))}},
    {"mode 2: S2.x is held at 1; a zoom of 1.2 snaps back to 1", 2, 0, false,
     {D(200, 200, 0), M(200, 230, 100), Is(S, true, 0, vec3(1, 1, 1)), M(200, 224, 200),
      Is(S, true, 0, vec3(1.2f, 1, 1)), U(200, 224, 2000), Is(S, true, 0, vec3(1, 1, 1)),
      Is(R, false, 0, vec3(30, 180, 0)), Is(S, false, 0, vec3(1, 1, 1))}},
    {"mode 2: S2.x of 1.3 (as a float) snaps to 6", 2, 0, false,
     {Set(S, true, 0, vec3(1.3f, 1, 1)), D(200, 200, 0), U(200, 200, 2000), Is(S, true, 0, vec3(6, 1, 1)),
      Is(R, false, 0, vec3(0, 180, 0))}},
    {"mode 2: a quick sideways release flings the strip by 2f", 2, 0, false,
     {D(200, 200, 0), M(300, 200, 100), U(300, 200, 200), Is(T, true, 0, vec3(0.25f + 2.5f, 0, 0))}},
    {"mode 2 two lenses: the strip runs the other way", 2, 0, true,
     {D(200, 200, 0), M(300, 200, 100), U(300, 200, 200), Is(T, true, 0, vec3(-0.25f - 2.5f, 0, 0)),
      Is(R, false, 0, vec3(-30, 0, 0))}},
    {"mode 2: no fling 1500 ms after the press", 2, 0, false,
     {D(200, 200, 0), M(300, 200, 100), U(300, 200, 1500), Is(T, true, 0, vec3(0.25f, 0, 0))}},
    {"mode 16: the cone drags like the cylinder", 16, 0, false,
     {D(200, 200, 0), M(200, 140, 100), U(200, 140, 2000), Is(S, true, 0, vec3(6, 1, 1))}},

    {"mode 0 at scale 1 ignores drags", 0, 0, false,
     {D(200, 150, 0), M(400, 300, 100), U(400, 300, 200), Is(T, false, 0, vec3(0, 0, 0))}},
    {"mode 0: the release uses mode 0's limits, not those of the last mode dragged", 1, 2, false,
     {D(200, 150, 0), M(300, 150, 100), U(300, 150, 2000), Tk(110), Mode(0), D(200, 150, 0), M(300, 150, 50),
      U(300, 150, 200), Is(T, false, 0, vec3(0, 0, 0))}},
    {"mode 0 at scale 2: the drag holds the translate within 1", 0, 0, false,
     {Set(S, false, 0, vec3(2, 2, 2)), D(200, 150, 0), M(1200, -850, 100), U(1200, -850, 2000),
      Is(T, false, 0, vec3(1, 1, 0))}},
    {"mode 0 at scale 2: a quick release flings by f", 0, 0, false,
     {Set(S, false, 0, vec3(2, 2, 2)), D(200, 150, 0), M(260, 150, 50), U(260, 150, 200),
      Is(T, false, 0, vec3(0.075f + 0.75f, 0, 0))}},
    {"mode 0: no fling within 100 ms", 0, 0, false,
     {Set(S, false, 0, vec3(2, 2, 2)), D(200, 150, 0), M(260, 150, 50), U(260, 150, 90),
      Is(T, false, 0, vec3(0.075f, 0, 0))}},
    {"mode 0: no fling 1500 ms after the press", 0, 0, false,
     {Set(S, false, 0, vec3(2, 2, 2)), D(200, 150, 0), M(260, 150, 50), U(260, 150, 1500),
      Is(T, false, 0, vec3(0.075f, 0, 0))}},
    {"mode 0 wheel: the scale stops at 8 and at 1", 0, 0, false,
     {Wh(1, 200, 150, 100), Is(S, false, 0, vec3(8, 8, 8)), Wh(-1, 200, 150, 100), Is(S, false, 0, vec3(1, 1, 1))}},
    {"mode 0 wheel: a step of 0 zooms out and pulls the translate into the new limits", 0, 0, false,
     {Set(S, false, 0, vec3(2, 2, 2)), Set(T, false, 0, vec3(0.8f, 0, 0)), Wh(0, 200, 150, 3),
      Is(S, false, 0, vec3(1.7f, 1.7f, 1.7f)), Is(T, false, 0, vec3(0.7f, 0, 0))}},

    {"mode 1 wheel: in moves the camera along z first", 1, 0, false,
     {Wh(1, 200, 150), Is(T, false, 0, vec3(0, 0, 0.05f)), Is(S, false, 0, vec3(1, 1, 1))}},
    {"mode 1 wheel: at z 3 it scales up to 3; out scales to 1, then backs to z 0 and untilts", 1, 0, false,
     {Set(T, false, 0, vec3(0, 0, 3)), Set(R, false, 0, vec3(10, 0, 0)), Wh(1, 200, 150, 200),
      Is(S, false, 0, vec3(3, 3, 3)), Is(R, false, 0, vec3(10, 0, 0)), Wh(-1, 200, 150, 300),
      Is(S, false, 0, vec3(1, 1, 1)), Is(T, false, 0, vec3(0, 0, 0)), Is(R, false, 0, vec3(0, 0, 0))}},
    {"mode 1 wheel: out at scale 1 lifts a tilt below the horizon to 0, the camera stays at z 0", 1, 0, false,
     {Set(R, false, 0, vec3(-10, 4, 5)), Wh(-1, 200, 150), Is(R, false, 0, vec3(0, 4, 5)),
      Is(T, false, 0, vec3(0, 0, 0)), Set(R, false, 0, vec3(2, 0, 0)), Wh(-1, 200, 150),
      Is(R, false, 0, vec3(0, 0, 0))}},
    {"mode 9 wheel: out at scale 0.85 (as a float) backs the camera by 0.085", 9, 0, false,
     {Wh(1, 200, 150, 3), Is(T, false, 0, vec3(0, 0, 0.15f)), Wh(-1, 200, 150), Is(T, false, 0, vec3(0, 0, 0.065f)),
      Is(S, false, 0, vec3(0.85f, 0.85f, 0.85f))}},
    {"mode 9 two lenses: the wheel does nothing", 9, 0, true,
     {Wh(1, 200, 150, 5), Wh(-1, 200, 150, 5), Is(T, false, 0, vec3(0, 0, 1.5f)), Is(S, false, 0, vec3(1, 1, 1))}},

    {"mode 8: the wheel over the large view changes nothing; over view 0 it zooms, up to 4", 8, 0, false,
     {Wh(1, 100, 100, 5), Is(S, false, 5, vec3(1, 1, 1)), Is(S, false, 0, vec3(1, 1, 1)), Wh(1, 300, 50),
      Is(S, false, 0, vec3(1.02f, 1.02f, 1.02f)), Wh(1, 300, 50, 300), Is(S, false, 0, vec3(4, 4, 4)),
      Wh(0, 300, 50, 300), Is(S, false, 0, vec3(1, 1, 1))}},
    {"mode 4: the lower view drags its strip by 2 dx / W", 4, 0, false,
     {D(200, 200, 0), M(300, 200, 100), U(300, 200, 2000), Is(T, true, 1, vec3(-0.5f, 0, 0)),
      Is(T, true, 0, vec3(0, 0, 0))}},
    {"mode 4: a quick release flings the strip by 2f", 4, 0, false,
     {D(200, 100, 0), M(300, 100, 100), U(300, 100, 200), Is(T, true, 0, vec3(-0.5f - 2.5f, 0, 0))}},
    {"mode 4: 1500 ms after the press the strip animates to where the drag left it", 4, 0, false,
     {D(200, 100, 0), M(300, 100, 100), U(300, 100, 1500), Is(T, true, 0, vec3(-0.5f, 0, 0))}},
    {"mode 7: the left view turns about z", 7, 0, false,
     {D(100, 100, 0), M(200, 100, 100), U(200, 100, 2000), Is(R, false, 0, vec3(60, 0, 22.5f)),
      Is(R, false, 1, vec3(60, 0, 90))}},
    {"mode 8: a small view turns; a drag from the large view turns no preset", 8, 0, false,
     {D(300, 50, 0), M(400, 50, 100), U(400, 50, 2000), Is(R, false, 0, vec3(60, 0, 82.5f)), D(100, 100, 3000),
      M(200, 150, 3100), U(200, 150, 3200), Is(R, false, 0, vec3(60, 0, 82.5f)), Is(R, false, 5, vec3(0, 0, 0))}},
    {"mode 6: both views turn about z together; a slow release keeps them", 6, 0, false,
     {D(200, 150, 0), M(300, 150, 2000), M(300, 150, 2100), U(300, 150, 2110), Is(R, false, 0, vec3(60, 0, 22.5f)),
      Is(R, false, 1, vec3(60, 0, 22.5f))}},
    {"mode 6: a quick sideways release spins both views", 6, 0, false,
     {D(200, 150, 0), M(250, 150, 20), U(250, 150, 100), Is(R, false, 0, vec3(60, 0, 151.25f)),
      Is(R, false, 1, vec3(60, 0, 151.25f))}},
    {"mode 10: the strip view scrolls instead of turning", 10, 0, false,
     {D(200, 250, 0), M(300, 250, 100), U(300, 250, 2000), Is(T, true, 2, vec3(-0.5f, 0, 0)),
      Is(R, false, 2, vec3(0, 0, 0))}},
    {"mode 12: the drag scrolls; the wheel scales between (1, 0.5, 1) and (2, 1, 2)", 12, 0, false,
     {D(200, 150, 0), M(300, 150, 100), U(300, 150, 2000), Is(T, true, 0, vec3(-0.25f, 0, 0)), Wh(-1, 200, 150),
      Is(S, false, 0, vec3(1, 0.5f, 1)), Wh(1, 200, 150), Is(S, false, 0, vec3(1.05f, 0.525f, 1.05f)),
      Wh(1, 200, 150, 20), Is(S, false, 0, vec3(2, 1, 2))}},
    {"mode 12: 1500 ms after the press the strip stays where the drag left it", 12, 0, false,
     {D(200, 150, 0), M(300, 150, 100), U(300, 150, 1500), Is(T, true, 0, vec3(-0.25f, 0, 0))}},
    {"mode 14: the drag turns x and y; the wheel backs the camera to z -2.5", 14, 0, false,
     {D(200, 150, 0), M(300, 180, 2000), U(300, 180, 2100), Is(R, false, 0, vec3(9, 22.5f, 0)),
      Wh(-1, 200, 150, 100), Is(T, false, 0, vec3(0, 0, -2.5f)), Wh(1, 200, 150), Is(T, false, 0, vec3(0, 0, -2.3f))}},
};

// Worked example, the quick release in mode 5. View 2 starts at z -180 and a move of 100 of the
// 400 pixels turns it by 90 * 100 / 400 = 22.5, to -157.5. The release comes 200 ms after the
// press, so f is 0.25 widths / 0.2 s = 1.25, and 1.25 * 180 adds 225 degrees. Released after 1500
// ms, the same drag stays at -157.5.
TEST(GestureTable, EachSequenceLeavesItsPresets)
{
    for (const GestureRow& row : kRows) {
        // Adds the rule to each failure message while this row runs, including those reported from
        // inside the helpers.
        SCOPED_TRACE(row.rule);
        RunRow(row);
    }
}

// A window size, a point in it and the view expected there, with -1 for a point that belongs to no
// view.
struct HitRow {
    int mode, w, h, x, y, view;
};

// Integer divisions of the cell, strict edges; the last column or row of an odd size
// belongs to the view beside it; a window under 3 pixels has no view.
const HitRow kHits[] = {
    {4, 400, 300, 10, 150, 0},  {4, 400, 300, 10, 151, 1},
    {5, 400, 300, 0, 0, 2},     {5, 400, 300, 200, 0, 3},    {5, 400, 300, 199, 150, 0}, {5, 400, 300, 399, 299, 1},
    {5, 401, 301, 400, 300, 1}, {5, 401, 301, 400, 0, 3},    {5, 3, 3, 2, 2, 1},         {5, 2, 300, 1, 1, -1},
    {7, 400, 300, 100, 100, 0}, {7, 400, 300, 300, 100, 1},  {7, 400, 300, 200, 100, -1}, {7, 400, 300, 100, 250, -1},
    {7, 400, 300, 0, 100, -1},
    {8, 400, 300, 300, 50, 0},  {8, 400, 300, 300, 150, 1},  {8, 400, 300, 300, 100, -1}, {8, 400, 300, 100, 100, -1},
    {8, 400, 300, 100, 250, 2}, {8, 400, 300, 399, 250, 4},  {8, 10, 9, 9, 8, 4},         {8, 100, 2, 90, 1, -1},
    {10, 400, 300, 300, 50, 0}, {10, 400, 300, 300, 150, 1}, {10, 400, 300, 100, 250, 2}, {10, 400, 300, 100, 100, -1},
    {0, 400, 300, 100, 100, 0}, {1, 2, 2, 1, 1, 0},          {12, 1, 1, 0, 0, 0},
};

TEST(GestureHitTest, ViewUnderThePoint)
{
    GestureClock clock;
    auto m = GestureManager(&clock, 0, false);
    // One manager serves all rows: the size is set anew each time and the mode is passed as an
    // argument, so the manager's own mode 0 does not decide the result. For mode 8 at 10 x 9, 10 /
    // 3 gives cells of 3 pixels and leaves column 9 over; the point (9, 8) must still count as
    // view 4.
    for (const HitRow& r : kHits) {
        m->SetViewportSize(r.w, r.h);
        EXPECT_EQ(m->GetViewIndexAt(r.x, r.y, r.mode), r.view)
            << "mode " << r.mode << " " << r.w << "x" << r.h << " at (" << r.x << ", " << r.y << ")";
    }
}

// Two different values are followed here. GetSelectedViewIndex is the view held by the current
// press and returns to -1 on release; GetSelectedView is the focus, which a press moves and a
// release leaves alone.
TEST(GestureState, PressPicksAndFocusesTheViewAndTheReleaseForgetsIt)
{
    GestureClock clock;
    clock.now = kT0;
    auto m = GestureManager(&clock, 5, false);
    EXPECT_EQ(m->GetSelectedViewIndex(), -1);
    m->MouseDown(300, 250);  // bottom right
    EXPECT_EQ(m->GetSelectedViewIndex(), 1);
    EXPECT_EQ(m->GetSelectedView(0), 1);
    m->MouseUp(300, 250, 0);
    EXPECT_EQ(m->GetSelectedViewIndex(), -1);
    EXPECT_EQ(m->GetSelectedView(0), 1) << "the focus stays with the view";
    // A mode without views to pick keeps no press view.
    m->SwitchMode(1, false);
    m->MouseDown(300, 250);
    EXPECT_EQ(m->GetSelectedViewIndex(), -1);
}

// A press on mode 8's large view picks nothing: the window's own focused view (not the
// shared renderer's) stops its animations, which turn toward the point instead; the
// other views keep theirs.
TEST(GestureState, PressOnTheOverviewStopsTheFocusedViewsAnimations)
{
    GestureClock clock;
    clock.now = kT0;
    auto m = GestureManager(&clock, 8, false);
    // Focus is put on view 3, away from the default, so the test can tell the focused view from
    // view 0.
    m->SetSelected(true, 3);
    const uint32_t focused = m->StartAnimation(m.get(), 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 3, false,
                                               nullptr, nullptr);
    const uint32_t other = m->StartAnimation(m.get(), 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 1, false,
                                             nullptr, nullptr);
    ASSERT_NE(focused, 0u);
    ASSERT_NE(other, 0u);
    // The large view covers two thirds of the 400 x 300 window, 266 x 200 pixels, so (100, 100)
    // lies inside it and no view is picked.
    m->MouseDown(100, 100);
    EXPECT_EQ(m->GetSelectedViewIndex(), -1);
    EXPECT_EQ(m->GetSelectedView(0), 3);
    EXPECT_EQ(m->AnimationCount(), 1);
    m->RunAnimationTick();
    // View 1 starts at z 120 and its loop adds 1 a tick. View 3 must still have its preset z of
    // 240: its loop was stopped before the first tick could move it.
    EXPECT_FLOAT_EQ(m->GetRotate(false, 1).z, 121.0f) << "view 1's loop still runs";
    EXPECT_FLOAT_EQ(m->GetRotate(false, 3).z, 240.0f);
    m->StopAllAnimations();
}

// Mode 1 on a wall: the release animates back into the limits over 100 ticks.
TEST(GestureState, WallMountSpringsBackOverOneHundredTicks)
{
    GestureClock clock;
    auto m = GestureManager(&clock, 1, false);
    clock.now = kT0;
    m->MouseDown(200, 150);
    clock.now = kT0 + 100;
    // 400 pixels across would be 90 degrees and 150 down would be 45, but the drag is held at y 50
    // and x 10. The release comes 2000 ms after the press, too late for a fling, so only the
    // spring back is left to run.
    m->MouseMove(600, 300, 2, 0);
    clock.now = kT0 + 2000;
    m->MouseUp(600, 300, 2);
    // One tick short of the end the view must still be outside the limits. This fails if the
    // animation is shorter than 100 ticks, and the exact comparison after the next tick fails if
    // it is longer.
    for (int k = 0; k < 99; ++k) {
        m->RunAnimationTick();
    }
    const vec3 before = m->GetRotate(false, 0);
    EXPECT_GT(before.y, 30.0f);
    EXPECT_GT(before.x, 0.0f);
    m->RunAnimationTick();
    EXPECT_EQ(m->GetRotate(false, 0), vec3(0, 30, 0));
    EXPECT_EQ(m->AnimationCount(), 0);
}

// A window under 3 pixels has no view to hit and nothing to divide by.
TEST(GestureState, TinyWindowTakesNoGesture)
{
    // Tries one side too small, then the other, then both at zero, in modes with and without a
    // grid of views.
    for (int mode : {0, 1, 2, 4, 5, 8, 10, 12}) {
        for (auto size : {std::pair<int, int>{2, 300}, {400, 2}, {0, 0}}) {
            GestureClock clock;
            auto m = GestureManager(&clock, mode, false, size.first, size.second);
            // Mode 0 ignores drags at scale 1, so without this the test would pass there for the
            // wrong reason. It is set before the first copy and is thus part of the state that
            // must not change.
            m->SetScale(vec3(2, 2, 2), false, 0);
            std::vector<ViewPreset> before, after;
            ASSERT_TRUE(m->CopyModeRow(mode, &before));
            clock.now = kT0;
            m->MouseDown(1, 1);
            EXPECT_EQ(m->GetSelectedViewIndex(), -1);
            clock.now = kT0 + 50;
            // The move goes far outside the window, and the release 200 ms after the press is
            // quick enough to fling in a window of normal size. Any missing size check would
            // therefore show up in the presets.
            m->MouseMove(300, 200, 0, 0);
            clock.now = kT0 + 200;
            m->MouseUp(300, 200, 0);
            m->MouseWheel(1, 1, 1, 0);
            m->MouseWheel(-1, 1, 1, 0);
            // An animation started by mistake changes nothing until it is ticked, so the second
            // copy is taken only after enough ticks for it to finish.
            for (int k = 0; k < 120; ++k) {
                m->RunAnimationTick();
            }
            ASSERT_TRUE(m->CopyModeRow(mode, &after));
            for (size_t v = 0; v < before.size(); ++v) {
                EXPECT_EQ(after[v].translate, before[v].translate) << "mode " << mode << " view " << v;
                EXPECT_EQ(after[v].scale, before[v].scale) << "mode " << mode << " view " << v;
                EXPECT_EQ(after[v].rotate, before[v].rotate) << "mode " << mode << " view " << v;
                // The second translate is compared too, because that is where the strip modes keep
                // their scroll position.
                EXPECT_EQ(after[v].translate2, before[v].translate2) << "mode " << mode << " view " << v;
            }
        }
    }
}

// Circle calibration: the press picks the circle under it (y measured upward, as the
// outlines are drawn), the drag moves its centre, the wheel its radius within [0.5, 1.8].
TEST(GestureState, CircleCalibrationMovesAndSizesThePickedCircle)
{
    GestureClock clock;
    auto m = GestureManager(&clock, 1, false, 400, 200);
    // With circles set, press, move and wheel act on the circles instead of the view; the check on
    // the rotation below relies on this.
    m->SetCircleCount(2);
    m->SetCircleParameters(-1, 0.5f, 0.4f, 0);
    m->SetCircleParameters(1, 0, 0.4f, 1);
    // Circle 0's centre is at pixel (200 - 100, 100 - 50).
    m->MouseDown(100, 50);
    // In this 400 x 200 window one unit is 100 pixels on both axes. Moving 50 right and 50 down
    // takes the centre from (-1, 0.5) to (-0.5, 0); y falls because pixels count downward and
    // circle coordinates upward.
    m->MouseMove(150, 100, 0, 0);
    m->MouseUp(150, 100, 0);
    float cx = 0, cy = 0, radius = 0;
    ASSERT_TRUE(m->GetCircleParameters(&cx, &cy, &radius, 0));
    EXPECT_FLOAT_EQ(cx, -0.5f);
    EXPECT_FLOAT_EQ(cy, 0.0f);
    EXPECT_EQ(m->GetRotate(false, 0), vec3(0, 0, 0)) << "calibration turns no view";
    // The centre of circle 1 at (1, 0) is pixel (300, 100), so the wheel picks it and not circle
    // 0, now centred at (150, 100). 200 notches are more than enough to reach either limit, so the
    // radius read afterwards is the limit itself.
    for (int k = 0; k < 200; ++k) {
        m->MouseWheel(1, 300, 100, 0);  // circle 1
    }
    ASSERT_TRUE(m->GetCircleParameters(&cx, &cy, &radius, 1));
    EXPECT_FLOAT_EQ(radius, 1.8f);
    for (int k = 0; k < 200; ++k) {
        m->MouseWheel(-1, 300, 100, 0);
    }
    ASSERT_TRUE(m->GetCircleParameters(&cx, &cy, &radius, 1));
    // The lower limit is above the 0.4 this circle was given at the start, so zooming out does not
    // bring back its first radius.
    EXPECT_FLOAT_EQ(radius, 0.5f);
}

struct SamplerRow {
    int x;
    int32_t at;
    int speed;
};

// The speed is the signed pixel distance between two samples, not divided by time. At 1010 it is
// 120 - 100 = 20, because the move to 110 at 9 ms was no sample. At 1030 it is 115 - 120 = -5,
// measured from the sample at 120 and not from the later move to 125.
TEST(DragSamplerTest, OneSampleAtMostEveryNineMilliseconds)
{
    DragSampler s;
    s.Reset(100, 1000);
    const SamplerRow rows[] = {
        {110, 1009, 0},  // 9 ms: not more than 9
        {120, 1010, 20},
        {125, 1015, 20},  // no new sample, the last speed holds
        {115, 1030, -5},
    };
    for (const SamplerRow& r : rows) {
        EXPECT_EQ(s.Move(r.x, r.at), r.speed) << "move to " << r.x << " at " << r.at;
    }
    // The speed was -5 before this, so a reading of 0 shows that a reset drops it. A new press
    // relies on this to start without the previous gesture's speed.
    s.Reset(0, 2000);
    EXPECT_EQ(s.speed(), 0);
    // Across the 32-bit wrap of the tick clock.
    s.Reset(0, INT32_MAX - 5);
    // From INT32_MAX - 5 to INT32_MIN + 5 is 11 ms once the counter wraps, so this is a valid
    // sample of 7 pixels. Comparing the two times directly would make the move look far in the
    // past and give 0.
    EXPECT_EQ(s.Move(7, INT32_MIN + 5), 7);
}

}  // namespace
