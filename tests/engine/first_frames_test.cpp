// The first frames under the software GL driver a machine without a GPU gets (Mesa's llvmpipe), on a private
// X server: each program's vertex code is compiled once, not again when the driver's vertex buffer layout
// changes within the first frame; what the render thread animates by itself is drawn at the screen's pace; the
// engine's own window has neither a depth nor a stencil plane.
#include "support/private_x.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qv::test::softwareGlEnvironment;

// The vertex programs the driver compiled while the probe drew its four frames, given the probe's arguments; -1
// when it did not finish.
int vertexCompilations(const QString& display, const QStringList& arguments)
{
    QTemporaryDir home;
    const QString counted = home.filePath(QStringLiteral("count"));
    QProcessEnvironment env = softwareGlEnvironment(display);
    // No cache: compiled code kept by an earlier run is not compiled again.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QV_VERTEX_COMPILE_COUNTER));
    env.insert(QStringLiteral("QV_VERTEX_COMPILATIONS_OUT"), counted);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(QV_FIRST_FRAMES_PROBE), arguments);
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return -1;
    QFile file(counted);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

// What the probe printed, run on `env` with `arguments` and a cache folder of its own; empty when it did not finish.
QByteArray probeOutput(QProcessEnvironment env, const QStringList& arguments)
{
    QTemporaryDir home;
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.setReadChannel(QProcess::StandardOutput);
    probe.start(QStringLiteral(QV_FIRST_FRAMES_PROBE), arguments);
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    return probe.readAllStandardOutput().trimmed();
}

// The frames the probe's turning square drew in 600 ms, given the probe's arguments; -1 when it did not finish.
int spinningFrames(const QString& display, const QStringList& arguments)
{
    const QByteArray said = probeOutput(softwareGlEnvironment(display), QStringList{QStringLiteral("--spin")} + arguments);
    return said.startsWith("frames ") ? said.mid(7).toInt() : -1;
}

// What the probe printed of the engine's window's planes (the window's and its context's).
QString enginePlanes(const QString& display)
{
    QProcessEnvironment env = softwareGlEnvironment(display);
    // The engine's own choice of planes is what is checked, not one given from outside.
    env.remove(QStringLiteral("QSG_NO_DEPTH_BUFFER"));
    env.remove(QStringLiteral("QSG_NO_STENCIL_BUFFER"));
    return QString::fromLatin1(probeOutput(env, {QStringLiteral("--planes")}));
}

// Each test draws on an Xvfb of its own, and is skipped where there is none.
class FirstFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (x.display().isEmpty())
            GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    qv::test::PrivateX x;
};

} // namespace

TEST_F(FirstFrames, EachProgramsVertexCodeIsCompiledOnceUnderTheSoftwareGlDriver)
{
    const int unsettled = vertexCompilations(x.display(), {});
    ASSERT_GE(unsettled, 0) << "the probe did not draw its frames";
    if (unsettled == 0)
        GTEST_SKIP() << "no vertex program compiled by llvmpipe's JIT here: another GL driver";
    // Two programs: the rounded rectangles' and the texts'. Without settling, the layout changes at the
    // first frame's fifth draw and both are compiled again.
    EXPECT_EQ(vertexCompilations(x.display(), {QStringLiteral("--settle")}), 2) << "without settling: " << unsettled;
}

// Settled, each program's vertex code is compiled once, so the compilations count the programs: a material
// drawn both inside and outside a clip is two, unless the window clips all it draws.
TEST_F(FirstFrames, DrawsInsideAndOutsideAClipShareTheirProgramsUnderTheSoftwareGlDriver)
{
    const QString settle = QStringLiteral("--settle");
    const QString halfClipped = QStringLiteral("--half-clipped");
    const int unclipped = vertexCompilations(x.display(), {settle, halfClipped});
    ASSERT_GE(unclipped, 0) << "the probe did not draw its frames";
    if (unclipped == 0)
        GTEST_SKIP() << "no vertex program compiled by llvmpipe's JIT here: another GL driver";
    // The rounded rectangles' and the texts' programs, each made again for the clipped rows.
    EXPECT_EQ(unclipped, 4);
    EXPECT_EQ(vertexCompilations(x.display(), {settle, halfClipped, QStringLiteral("--clip")}), 2);
}

// The software driver's swap does not wait for the screen: a turning square, animated by the render thread alone,
// was drawn 500 to 900 times in 600 ms here. Paced, each frame is followed by a wait until one refresh interval after
// it began (60 Hz when the screen does not say), unless the interface thread asks for a frame meanwhile (the
// animator's interface-side job does, at its own timer's pace): about 50 frames. The bound holds however slow the
// machine is; only a fast one shows the unpaced count above it.
TEST_F(FirstFrames, ARenderThreadAnimationIsDrawnAtTheScreensPaceUnderTheSoftwareGlDriver)
{
    const int unpaced = spinningFrames(x.display(), {});
    ASSERT_GE(unpaced, 0) << "the probe did not draw its frames";
    const int paced = spinningFrames(x.display(), {QStringLiteral("--pace")});
    ASSERT_GE(paced, 0) << "the paced probe did not draw its frames";
    EXPECT_LE(paced, 150) << "unpaced: " << unpaced;
    EXPECT_GT(paced, 10) << "the animation stopped";
}

// Qt Quick uses the stencil plane only to clip to an item turned otherwise than by a multiple of 90° (no view
// does: the call tiles' camera inset draws its cut as geometry), and the depth plane not at all once the engine
// leaves it out. The software GL driver's configurations with a stencil all carry a depth plane too: 3.5 MiB at
// 1280 × 720, cleared at every frame. The configuration chosen for the engine's window has neither.
TEST_F(FirstFrames, TheEnginesWindowHasNeitherDepthNorStencilUnderTheSoftwareGlDriver)
{
    const QString said = enginePlanes(x.display());
    ASSERT_FALSE(said.isEmpty()) << "the probe did not draw its frames";
    EXPECT_EQ(said, QStringLiteral("window depth 0 stencil 0 context depth 0 stencil 0"));
}
