/*
 * Checks the stages of a two-axis response curve, then the modulator curve that combines them. A
 * stage is a tweakable whose settings hold one value per axis and whose apply maps an input for
 * the axis asked for. Stages can build on each other: the asymmetric stage bends through the log
 * stage it is given, and the origin stage passes its folded value through added stages in turn.
 * The modulator curve offers the settings in a single index list and tells its own listeners when
 * a setting changes.
 */
#include "effects/fx/ModulatorCurve.h"
#include "effects/fx/tests/TweakTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tweak_test_doubles;

namespace curves_test
{
struct CurvePoint
{
    double in, out;
};

void expectCurvePoints (const fx::Curve& curve, std::initializer_list<CurvePoint> points, int axis = 0)
{
    for (const auto& p : points)
        EXPECT_NEAR (curve.apply (p.in, axis), p.out, 1e-12) << "input " << p.in << " axis " << axis;
}

// Gives both axes the same value. The stage may clamp it, so the stored value can differ from x.
void setCurveSetting (fx::Tweakable& t, int index, double x)
{
    t.setTweak (index, fx::MultiTweak<2> (x, x));
}

TEST (CurveStages, InputScalingMapsItsRangeOntoZeroToOne)
{
    fx::InputScalingCurve<2> stage;
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.3, 0.3 }, { 1.0, 1.0 } });

    setCurveSetting (stage, 1, 0.6);
    setCurveSetting (stage, 0, 0.2);
    // Inside the range the result is (x - begin) / (end - begin), so 0.4 gives 0.2 / 0.4 = 0.5.
    // Inputs outside are held at 0 or 1.
    expectCurvePoints (stage, { { 0.1, 0.0 }, { 0.2, 0.0 }, { 0.4, 0.5 }, { 0.6, 1.0 }, { 0.7, 1.0 } });

    // Begin now equals End, a range of zero width that the formula would divide by. The stage
    // becomes a step instead, and 0.6 itself still belongs to the low side.
    setCurveSetting (stage, 0, 0.6);
    expectCurvePoints (stage, { { 0.6, 0.0 }, { 0.59, 0.0 }, { 0.61, 1.0 } });
}

TEST (CurveStages, InverseFlipsFromHalfOn)
{
    fx::InverseCurve<2> stage;
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.25, 0.25 }, { 1.0, 1.0 } });
    setCurveSetting (stage, 0, 1.0);
    expectCurvePoints (stage, { { 0.0, 1.0 }, { 0.25, 0.75 }, { 1.0, 0.0 } });
    // The switch point is inclusive: 0.5 already flips, 0.49 does not.
    setCurveSetting (stage, 0, 0.5);
    expectCurvePoints (stage, { { 0.25, 0.75 } });
    setCurveSetting (stage, 0, 0.49);
    expectCurvePoints (stage, { { 0.25, 0.25 } });
}

TEST (CurveStages, LogBendsExponentiallyOutsideItsDeadZone)
{
    fx::LogCurve<2> stage;
    // The bend is (e^(20cx) - 1) / (e^(20c) - 1), which is 0 / 0 at c = 0. Curvatures this close
    // to zero therefore give a straight line.
    for (double c : { 0.0, 0.04, -0.04 })
    {
        setCurveSetting (stage, 0, c);
        expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.5, 0.5 }, { 0.8, 0.8 }, { 1.0, 1.0 } });
    }

    setCurveSetting (stage, 0, 1.0);
    const double half = (std::exp (10.0) - 1.0) / (std::exp (20.0) - 1.0);
    EXPECT_NEAR (half, 4.54e-5, 1e-7);
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.5, half }, { 1.0, 1.0 } });

    // A negative curvature bends the other way: the middle input rises to 1 / (1 + e^-10), about
    // 0.99995, instead of falling to about 0.000045.
    setCurveSetting (stage, 0, -1.0);
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.5, (std::exp (-10.0) - 1.0) / (std::exp (-20.0) - 1.0) }, { 1.0, 1.0 } });
    EXPECT_GT (stage.apply (0.5, 0), 0.9999);

    // Below zero the bend mirrors through the origin.
    setCurveSetting (stage, 0, 0.5);
    // 20 x 0.5 = 10 is the full exponent and half of it applies at -0.5, giving about -0.0067.
    EXPECT_NEAR (stage.apply (-0.5, 0), -(std::exp (5.0) - 1.0) / (std::exp (10.0) - 1.0), 1e-12);
}

TEST (CurveStages, AsymmetryMovesTheMirrorPoint)
{
    fx::LogCurve<2> log;
    fx::AsymmetricCurve<2> stage (log);
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.25, 0.25 }, { 0.5, 0.5 }, { 0.75, 0.75 }, { 1.0, 1.0 } });

    // The log stage is changed after the asymmetric one was built on it, and the new bend must
    // show through. The two stay linked, so log has to outlive stage.
    setCurveSetting (log, 0, 0.6);
    auto bend = [&log] (double x) { return log.apply (x, 0); };

    // The mirror point lies at (setting + 1) / 2. At -1 it is 0, so the whole range uses the
    // mirrored bend; at 1 it is 1, so the whole range uses the plain one.
    setCurveSetting (stage, 0, -1.0);
    for (double x : { 0.0, 0.1, 0.5, 0.9, 1.0 })
        EXPECT_NEAR (stage.apply (x, 0), 1.0 - bend (1.0 - x), 1e-12) << x;

    setCurveSetting (stage, 0, 1.0);
    for (double x : { 0.0, 0.1, 0.5, 0.9 })
        EXPECT_NEAR (stage.apply (x, 0), bend (x), 1e-12) << x;
    // Here the input is the mirror point itself and the part above it has no width, so the result
    // must be exactly 1 and not a division by zero.
    EXPECT_EQ (stage.apply (1.0, 0), 1.0);

    // The mirror point is 0.5. An input of 0.25 is halfway through the lower part, giving 0.5 x
    // bend (0.5), and 0.75 is the same point reflected.
    setCurveSetting (stage, 0, 0.0);
    EXPECT_NEAR (stage.apply (0.25, 0), 0.5 * bend (0.5), 1e-12);
    EXPECT_NEAR (stage.apply (0.75, 0), 1.0 - 0.5 * bend (0.5), 1e-12);
    EXPECT_EQ (stage.apply (0.5, 0), 0.5);
}

TEST (CurveStages, OriginFoldsAroundItself)
{
    fx::CurveOrigin<2> stage;
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.4, 0.4 }, { 1.0, 1.0 } });

    // The output is the distance from the origin divided by the width of that side, so both ends
    // reach 1 wherever the origin lies.
    setCurveSetting (stage, 0, 0.5);
    expectCurvePoints (stage, { { 0.0, 1.0 }, { 0.25, 0.5 }, { 0.5, 0.0 }, { 0.75, 0.5 }, { 1.0, 1.0 } });

    setCurveSetting (stage, 0, 1.0);
    expectCurvePoints (stage, { { 0.0, 1.0 }, { 0.3, 0.7 }, { 1.0, 0.0 } });

    // The sides now differ in width: 0.125 / 0.25 = 0.5 below the origin and 0.375 / 0.75 = 0.5
    // above it.
    setCurveSetting (stage, 0, 0.25);
    expectCurvePoints (stage, { { 0.0, 1.0 }, { 0.125, 0.5 }, { 0.25, 0.0 }, { 0.625, 0.5 }, { 1.0, 1.0 } });
}

TEST (CurveStages, OriginRunsItsStagesInOrder)
{
    fx::CurveOrigin<2> origin;
    fx::InverseCurve<2> inverse;
    fx::OutputScalingCurve<2> output;
    origin.addStage (inverse);
    origin.addStage (output);
    // Settings written after addStage still count, so the origin works with the stages themselves
    // and not with their state when added.
    setCurveSetting (inverse, 0, 1.0);
    output.setTweak (1, fx::MultiTweak<2> (0.5, 0.5));
    // Inverse first, then scaling: 0.2 -> 0.8 -> 0.4 (the other order would give 0.9).
    expectCurvePoints (origin, { { 0.2, 0.4 } });
}

TEST (CurveStages, OutputScalingMapsOntoMinToMax)
{
    fx::OutputScalingCurve<2> stage;
    expectCurvePoints (stage, { { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, 1.0 } });
    setCurveSetting (stage, 0, 0.2);
    setCurveSetting (stage, 1, 0.6);
    expectCurvePoints (stage, { { 0.0, 0.2 }, { 0.5, 0.4 }, { 1.0, 0.6 } });
}

// One write to a named setting and the value both axes must hold afterwards.
struct ClampCase
{
    const char* setting;
    double written;
    double stored;
};

TEST (CurveStages, WritesAreClampedPerSetting)
{
    // Written into a fresh curve (Min 0, Max 1, Begin 0, End 1) after the preparation below:
    // Max 0.5 and End 0.4 first, so the cross-limits show.
    const ClampCase cases[] = {
        { "Min", 0.8, 0.5 }, { "Min", -0.2, 0.0 }, { "Min", 0.3, 0.3 }, { "Max", 1.5, 1.0 }, { "Max", 0.7, 0.7 },
        { "Begin", 0.9, 0.4 }, { "Begin", -1.0, 0.0 }, { "End", 2.0, 1.0 }, { "Curvature", 2.0, 1.0 },
        { "Curvature", -3.0, -1.0 }, { "Asymmetry", -1.5, -1.0 }, { "Asymmetry", 0.3, 0.3 }, { "Invert", 2.0, 1.0 },
        { "Invert", -1.0, 0.0 }, { "CurveOrigin", -2.0, -1.0 }, { "CurveOrigin", 1.5, 1.0 },
    };
    for (const auto& c : cases)
    {
        // A new curve per case keeps one write from moving the limits of the next. Min stops at
        // the Max of 0.5, so 0.8 is stored as 0.5; Begin stops at the End of 0.4.
        fx::ModulatorCurve<2> curve;
        setCurveSetting (curve, curve.findTweak ("Max"), 0.5);
        setCurveSetting (curve, curve.findTweak ("End"), 0.4);
        const int index = curve.findTweak (c.setting);
        // Without this stop a name that is not found would lead to a write that is ignored, and
        // the checks below would compare the wrong thing.
        ASSERT_GE (index, 0) << c.setting;
        setCurveSetting (curve, index, c.written);
        EXPECT_DOUBLE_EQ (curve.getTweak (index).getDouble (0), c.stored) << c.setting << " " << c.written;
        EXPECT_DOUBLE_EQ (curve.getTweak (index).getDouble (1), c.stored) << c.setting << " " << c.written;
    }
}

TEST (CurveStages, EachAxisIsClampedOnItsOwn)
{
    fx::OutputScalingCurve<2> stage;
    stage.setTweak (1, fx::MultiTweak<2> (0.3, 0.9));
    // Min may not pass Max on its own axis: 0.5 becomes 0.3 on the first and stays 0.5 on the
    // second. The first axis is then constant at 0.3, the second gives 0.5 + 0.4 x 0.5 = 0.7.
    stage.setTweak (0, fx::MultiTweak<2> (0.5, 0.5));
    EXPECT_EQ (stage.getTweak (0).getDouble (0), 0.3);
    EXPECT_EQ (stage.getTweak (0).getDouble (1), 0.5);
    EXPECT_NEAR (stage.apply (1.0, 0), 0.3, 1e-12);
    EXPECT_NEAR (stage.apply (0.5, 1), 0.7, 1e-12);
}

TEST (CurveStages, UnknownIndexesChangeNothing)
{
    fx::LogCurve<2> log;
    fx::AsymmetricCurve<2> asymmetric (log);
    fx::InputScalingCurve<2> input;
    fx::InverseCurve<2> inverse;
    fx::CurveOrigin<2> origin;
    fx::OutputScalingCurve<2> output;
    for (fx::Tweakable* stage : std::initializer_list<fx::Tweakable*> { &log, &asymmetric, &input, &inverse, &origin, &output })
    {
        CountingListener listener;
        stage->addListener (&listener);
        const int beyond = stage->getNumTweaks();
        stage->setTweak (beyond, fx::MultiTweak<2> (0.7, 0.7));
        stage->setTweak (-1, fx::MultiTweak<2> (0.7, 0.7));
        EXPECT_EQ (listener.changed, 0);
        // Addresses are compared because an unknown index must return the one shared invalid
        // object, not an equal copy.
        EXPECT_EQ (&stage->getTweak (beyond), &fx::InvalidTweak::instance());
        EXPECT_EQ (&stage->getTweakDescriptor (beyond), &fx::TweakDescriptor::invalid());
        // A valid write shows that the listener was attached, so the zero count above was not just
        // silence.
        stage->setTweak (0, fx::MultiTweak<2> (0.1, 0.1));
        EXPECT_EQ (listener.changed, 1);
        stage->removeListener (&listener);
    }
}

TEST (ModulatorCurves, SettingsInTheirOrder)
{
    struct Row
    {
        const char* name;
        std::int32_t type;
        // The descriptor's default and the value a new curve holds are separate things. They
        // differ for Curvature, Asymmetry and CurveOrigin: 0.5 in the descriptor, 0.0 in the
        // curve.
        double defaultValue;
        double initial;
    };
    const Row rows[] = {
        { "Invert", 0, 0.0, 0.0 }, { "Min", 1, 0.0, 0.0 }, { "Max", 1, 1.0, 1.0 }, { "Begin", 1, 0.0, 0.0 },
        { "End", 1, 1.0, 1.0 }, { "Curvature", 2, 0.5, 0.0 }, { "Asymmetry", 2, 0.5, 0.0 }, { "CurveOrigin", 1, 0.5, 0.0 },
    };
    fx::ModulatorCurve<2> curve;
    ASSERT_EQ (curve.getNumTweaks(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& d = curve.getTweakDescriptor (i);
        EXPECT_EQ (d.name, rows[i].name);
        EXPECT_EQ (d.type, rows[i].type) << rows[i].name;
        EXPECT_EQ (d.defaultValue, rows[i].defaultValue) << rows[i].name;
        EXPECT_EQ (d.timeRelated, 0);
        EXPECT_EQ (d.style, 3);
        EXPECT_EQ (d.valueCount, 2);
        EXPECT_EQ (curve.getTweak (i).getValueCount(), 2);
        EXPECT_EQ (curve.getTweak (i).getDouble (0), rows[i].initial) << rows[i].name;
        EXPECT_EQ (curve.getTweak (i).getDouble (1), rows[i].initial) << rows[i].name;
    }
    EXPECT_EQ (&curve.getTweakDescriptor (8), &fx::TweakDescriptor::invalid());
}

TEST (ModulatorCurves, IdentityAtTheInitialSettings)
{
    fx::ModulatorCurve<2> curve;
    for (int step = 0; step <= 100; ++step)
    {
        const double x = step / 100.0;
        EXPECT_NEAR (curve.apply (x, 0), x, 1e-12);
        EXPECT_NEAR (curve.apply (x, 1), x, 1e-12);
    }
}

TEST (ModulatorCurves, WholeChainRunsOriginScalingInverseBendAndRange)
{
    fx::ModulatorCurve<2> curve;
    // The second value of each pair is the setting's initial value, so any change seen on axis Y
    // would have leaked from X.
    curve.setTweak (curve.findTweak ("CurveOrigin"), fx::MultiTweak<2> (0.5, 0.0));
    curve.setTweak (curve.findTweak ("End"), fx::MultiTweak<2> (0.5, 1.0));
    curve.setTweak (curve.findTweak ("Invert"), fx::MultiTweak<2> (1.0, 0.0));
    curve.setTweak (curve.findTweak ("Max"), fx::MultiTweak<2> (0.5, 1.0));
    curve.setTweak (curve.findTweak ("Min"), fx::MultiTweak<2> (0.1, 0.0));

    // Axis X: 0.6 -> origin 0.2 -> input 0.4 -> inverse 0.6 -> asymmetric (identity) -> 0.1 + 0.4 x 0.6.
    EXPECT_NEAR (curve.apply (0.6, 0), 0.34, 1e-12);
    // Axis Y keeps the identity.
    EXPECT_NEAR (curve.apply (0.6, 1), 0.6, 1e-12);
}

TEST (ModulatorCurves, AStageChangeComesBackAsTheCurvesNotification)
{
    fx::ModulatorCurve<2> curve;
    CountingListener listener;
    curve.addListener (&listener);
    // Index 5 is Curvature. The listener sits on the curve, and one write must reach it exactly
    // once.
    curve.setTweak (5, fx::MultiTweak<2> (0.5, 0.5));
    EXPECT_EQ (listener.changed, 1);
    // 8 is one past the last setting, so the write is dropped and the count stays at 1.
    curve.setTweak (8, fx::MultiTweak<2> (0.5, 0.5));
    EXPECT_EQ (listener.changed, 1);
    curve.removeListener (&listener);
}
} // namespace curves_test
