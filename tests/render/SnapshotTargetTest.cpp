// The capture pass's snapshot target: preparation and reuse of its six objects, read-back
// of the resolved image (exact bytes, top row first), PNG encoding and safe file writing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "gfx/Gfx.h"
#include "gfx/Testing.h"
#include "gpu_support/GpuTest.h"
#include "render/SnapshotTarget.h"

namespace {

namespace fs = std::filesystem;
using gputest::ClearTo;
using gputest::FlatPainter;
using gputest::GpuTest;
using gputest::Rgba;
using gputest::kRed;
using gputest::kGreen;
using gputest::kBlue;
using gputest::TestImage;
using render::SnapshotTarget;

// Tests prepare a target, draw into it between BeginPass and gfx::EndPass where the pixels matter,
// and then compare what ReadPixels, EncodePng or WritePng gives back with values known beforehand.
// Object lifetimes are checked from outside: the graphics layer's global counters are sampled
// before and after a call, and the differences show what was made or destroyed. Refused calls are
// judged by their exact message and by the state they leave behind. The file tests work inside a
// scratch directory, so counting its entries also reveals stray files.
constexpr int kSamples = gputest::kSampleCount;

// Holds running totals of creations and destructions instead of a living count. Replacing three
// images by three others leaves the living count equal, but moves both totals by 3.
struct ObjectCounts {
    std::uint64_t images_created, views_created, images_destroyed, views_destroyed;
    friend bool operator==(const ObjectCounts&, const ObjectCounts&) = default;
};
// Returns the four numbers by value, so a sample taken earlier stays fixed while later calls move
// the counters on.
ObjectCounts Counts() {
    const gfx::Stats& s = gfx::QueryStats();
    return {s.images.created, s.views.created, s.images.destroyed, s.views.destroyed};
}

// A fresh directory under the test temporary directory, removed at the end.
class ScratchDirectory {
public:
    // The process id keeps test processes that run at the same time apart, and remove_all clears
    // what an earlier process with the same id may have left. Within one process the path is
    // always the same, so only one instance may live at a time: a second would wipe the first
    // one's files.
    ScratchDirectory() {
        path_ = fs::path(::testing::TempDir()) / ("zeltrav-snapshot-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The error_code overload reports a failed removal instead of throwing. An exception leaving a
    // destructor would end the whole test process.
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the original still uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const fs::path& Path() const { return path_; }
    // Lists the direct children only, in no set order, from the first entry to the
    // default-constructed end iterator.
    std::vector<fs::path> Entries() const { return {fs::directory_iterator(path_), fs::directory_iterator()}; }

private:
    fs::path path_;
};

// Changes the working directory for one scope.
class WorkingDirectoryGuard {
public:
    // The old directory is saved in the initialiser list, before the body changes it. The working
    // directory belongs to the whole process, so relative paths everywhere are affected while the
    // guard lives.
    explicit WorkingDirectoryGuard(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectoryGuard() { fs::current_path(previous_); }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    fs::path previous_;
};

// Binary mode keeps the bytes unchanged for comparison with encoded data. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SnapshotTargetTest : public GpuTest {
protected:
    // Clears the prepared target to `clear` and fills the upper half of clip space with `top`.
    void RenderTopHalf(SnapshotTarget& target, Rgba clear, Rgba top) {
        // The painter takes its sample count from the target, so Prepare must have succeeded
        // before this helper is called.
        const FlatPainter painter(target.GetSampleCount());
        // Checked before the pass begins, so a failure leaves no pass open. The assertion returns
        // from this helper only; the calling test carries on.
        ASSERT_TRUE(painter.Valid());
        target.BeginPass(ClearTo(clear));
        // Clip space runs from -1 to 1 in y, so a bottom edge at 0 leaves the lower half in the
        // clear colour.
        painter.Fill({.bottom = 0.0f}, top);
        gfx::EndPass();
    }
};

TEST_F(SnapshotTargetTest, PrepareRefusesNonPositiveSizeOrSampleCountAndChangesNothing) {
    SnapshotTarget target;
    // A valid target comes first, so that a refused call has something it could damage.
    ASSERT_TRUE(target.Prepare({4, 3}, kSamples).has_value());
    const gfx::Image resolved = target.GetResolvedImage();
    const ObjectCounts before = Counts();
    // Each row breaks one limit and keeps the other values valid: zero width, zero samples, zero
    // height, negative width, negative samples.
    const struct {
        cgmath::Size<int> size;
        int samples;
    } cases[] = {{{0, 1}, 4}, {{1, 1}, 0}, {{1, 0}, 1}, {{-3, 2}, 1}, {{2, 2}, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << ", " << c.samples);
        const auto prepared = target.Prepare(c.size, c.samples);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error(), "snapshot dimensions and sample count must be positive");
        EXPECT_EQ(target.GetSize(), (cgmath::Size<int>{4, 3}));
        EXPECT_EQ(target.GetSampleCount(), kSamples);
        // The same handle, together with unchanged totals, shows that the old objects were kept
        // and not rebuilt at the same size.
        EXPECT_EQ(target.GetResolvedImage(), resolved);
        EXPECT_EQ(Counts(), before);
    }
}

TEST_F(SnapshotTargetTest, ReadPixelsIsRefusedUntilPreparedAndAfterRelease) {
    SnapshotTarget target;
    const auto before = target.ReadPixels();
    ASSERT_FALSE(before.has_value());
    EXPECT_EQ(before.error(), "snapshot render target is not ready");
    ASSERT_TRUE(target.Prepare({2, 2}, kSamples).has_value());
    // No pass has run yet: reading back depends on the objects existing, not on anything having
    // been drawn. The contents are therefore not compared.
    EXPECT_TRUE(target.ReadPixels().has_value());
    target.Release();
    const auto after = target.ReadPixels();
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error(), "snapshot render target is not ready");
    EXPECT_EQ(target.EncodePng().error(), "snapshot render target is not ready");
}

TEST_F(SnapshotTargetTest, PrepareKeepsObjectsUntilSizeOrSampleCountChanges) {
    SnapshotTarget target;
    const ObjectCounts start = Counts();
    ASSERT_TRUE(target.Prepare({8, 6}, kSamples).has_value());
    const ObjectCounts first = Counts();
    EXPECT_EQ(first.images_created, start.images_created + 3);
    EXPECT_EQ(first.views_created, start.views_created + 3);
    EXPECT_EQ(target.GetPixelFormat(), gfx::PixelFormat::RGBA8);

    ASSERT_TRUE(target.Prepare({8, 6}, kSamples).has_value());
    // Equal totals mean that a repeated call with the same arguments neither creates nor destroys
    // an object.
    EXPECT_EQ(Counts(), first);

    struct Change {
        cgmath::Size<int> size;
        int samples;
    };
    // The steps build on each other: the first changes only the width, from 8 to 9, and the second
    // only the sample count, from kSamples to 1. The second step counts as a change only while
    // kSamples is not 1.
    for (const Change change : {Change{{9, 6}, kSamples}, Change{{9, 6}, 1}}) {
        const ObjectCounts before = Counts();
        ASSERT_TRUE(target.Prepare(change.size, change.samples).has_value());
        const ObjectCounts after = Counts();
        EXPECT_EQ(after.images_created, before.images_created + 3);
        EXPECT_EQ(after.views_created, before.views_created + 3);
        // Three destroyed for three created: the previous set is given up whole, including objects
        // whose own size did not change in the second step.
        EXPECT_EQ(after.images_destroyed, before.images_destroyed + 3);
        EXPECT_EQ(after.views_destroyed, before.views_destroyed + 3);
        EXPECT_EQ(target.GetSize(), change.size);
        EXPECT_EQ(target.GetSampleCount(), change.samples);
    }
    const ObjectCounts before_release = Counts();
    target.Release();
    EXPECT_EQ(Counts().images_destroyed, before_release.images_destroyed + 3);
    EXPECT_EQ(Counts().views_destroyed, before_release.views_destroyed + 3);
    EXPECT_EQ(target.GetPixelFormat(), gfx::PixelFormat::None);
}

TEST_F(SnapshotTargetTest, FailedCreationReleasesEverythingMade) {
    using gfx::testing::ResourceKind;
    // Covers each of the three images and three views as the one that fails, so clean-up is tried
    // from every stage of creation.
    const struct {
        ResourceKind kind;
        int nth;
    } cases[] = {{ResourceKind::Image, 1}, {ResourceKind::Image, 2}, {ResourceKind::Image, 3},
                 {ResourceKind::View, 1},  {ResourceKind::View, 2},  {ResourceKind::View, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", nth " << c.nth);
        SnapshotTarget target;
        ASSERT_TRUE(target.Prepare({2, 2}, kSamples).has_value());
        // Armed after the first Prepare, so nth counts within the second one. With {View, 2}, for
        // instance, the 3x3 call fails at its second view.
        const gfx::testing::ScopedCreationFault fault({c.kind, c.nth});
        const auto prepared = target.Prepare({3, 3}, kSamples);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error(), "failed to create the snapshot render target");
        EXPECT_TRUE(fault.Fired());
        // A failed creation does not bring back the 2x2 target. This differs from refused
        // arguments, which leave the earlier target usable.
        EXPECT_EQ(target.GetSize(), (cgmath::Size<int>{0, 0}));
        EXPECT_EQ(target.GetResolvedImage().id, 0u);
        // These living counts are global, so zero covers both the old set and the partly made new
        // one. It also requires that nothing else in this test holds an image or view.
        EXPECT_EQ(gfx::QueryStats().images.Alive(), 0u);
        EXPECT_EQ(gfx::QueryStats().views.Alive(), 0u);
        EXPECT_EQ(target.ReadPixels().error(), "snapshot render target is not ready");
    }
}

TEST_F(SnapshotTargetTest, ClearedMultisampledTargetReadsBackExactBytes) {
    SnapshotTarget target;
    // The literal 4 keeps this target multisampled whatever kSamples is. At 3 by 2 pixels with 4
    // bytes each, the read-back must hold 24 bytes.
    ASSERT_TRUE(target.Prepare({3, 2}, 4).has_value());
    target.BeginPass(ClearTo(kRed));
    gfx::EndPass();
    const auto pixels = target.ReadPixels();
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->size(), 24u);
    // All samples of a pixel hold the same clear colour, so resolving them cannot blend in another
    // value, and full or zero channels map to 255 or 0 without rounding.
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
        EXPECT_EQ((*pixels)[i], 255);
        EXPECT_EQ((*pixels)[i + 1], 0);
        EXPECT_EQ((*pixels)[i + 2], 0);
        EXPECT_EQ((*pixels)[i + 3], 255);
    }
}

TEST_F(SnapshotTargetTest, TopHalfDrawnGreenComesBackAsTheFirstRows) {
    SnapshotTarget target;
    ASSERT_TRUE(target.Prepare({5, 4}, kSamples).has_value());
    RenderTopHalf(target, kBlue, kGreen);
    const auto pixels = target.ReadPixels();
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    const TestImage image{5, 4, *pixels};
    for (int x = 0; x < 5; ++x) {
        // With 4 rows the edge at clip y = 0 falls exactly between rows 1 and 2, so no pixel is
        // partly covered and exact colours can be expected. An image returned bottom row first
        // would have the two colours swapped.
        for (int y = 0; y < 4; ++y) EXPECT_EQ(image.At(x, y), y < 2 ? kGreen : kBlue) << x << "," << y;
    }
    gputest::SaveIfFailed(image, "top-half");
}

TEST_F(SnapshotTargetTest, WrittenPngDecodesToTheReadPixels) {
    const ScratchDirectory scratch;
    SnapshotTarget target;
    // With 5 rows the edge runs through the middle of row 2. That row's colour does not matter,
    // because the file is compared with the read pixels and not with fixed colours.
    ASSERT_TRUE(target.Prepare({7, 5}, kSamples).has_value());
    RenderTopHalf(target, kBlue, kGreen);
    const auto pixels = target.ReadPixels();
    ASSERT_TRUE(pixels.has_value());

    const fs::path path = scratch.Path() / "snapshot.png";
    const auto written = target.WritePng(path);
    ASSERT_TRUE(written.has_value()) << written.error();
    int width = 0, height = 0, channels = 0;
    // The last argument makes the decoder deliver 4 channels whatever the file stores, so the
    // buffer holds 7 * 5 * 4 = 140 bytes, like the read-back.
    unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + width * height * 4), *pixels);
    stbi_image_free(decoded);

    const auto encoded = target.EncodePng();
    ASSERT_TRUE(encoded.has_value());
    const std::string file = ReadFile(path);
    // Encoding again must give the same bytes as the file, so the encoder's output has to be
    // repeatable.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.end()), *encoded);
    EXPECT_EQ(scratch.Entries().size(), 1u);  // no temporary left behind
}

TEST_F(SnapshotTargetTest, BareFileNameIsWrittenIntoTheWorkingDirectory) {
    const ScratchDirectory scratch;
    SnapshotTarget target;
    ASSERT_TRUE(target.Prepare({2, 2}, kSamples).has_value());
    target.BeginPass(ClearTo(kRed));
    gfx::EndPass();
    // Declared after the scratch directory and so destroyed before it: the process leaves the
    // directory before it is removed.
    const WorkingDirectoryGuard cwd(scratch.Path());
    // A bare name has an empty parent path, which must not be reported as a missing directory.
    ASSERT_TRUE(target.WritePng("bare.png").has_value());
    EXPECT_TRUE(fs::is_regular_file(scratch.Path() / "bare.png"));
}

TEST_F(SnapshotTargetTest, WritePngFailuresNameTheCauseAndKeepWhatWasThere) {
    const ScratchDirectory scratch;
    const fs::path existing_directory = scratch.Path() / "taken.png";
    fs::create_directory(existing_directory);
    const fs::path existing_file = scratch.Path() / "kept.png";
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before any write is tried.
    std::ofstream(existing_file) << "earlier content";

    SnapshotTarget prepared;
    ASSERT_TRUE(prepared.Prepare({2, 2}, kSamples).has_value());
    prepared.BeginPass(ClearTo(kRed));
    gfx::EndPass();
    SnapshotTarget unprepared;

    struct Case {
        const char* name;
        const SnapshotTarget* target;
        fs::path path;
        std::string message;
    };
    // The first and last rows fix the order of the checks. An unprepared target with a missing
    // parent reports the parent, so the path is checked first; with a valid parent it reports the
    // target, before the existing file is touched. The /proc row has an existing parent but cannot
    // take a new file, so it gets past the parent check and fails at writing.
    const Case cases[] = {
        {"missing directory, checked before any read-back", &unprepared, "/nonexistent/x.png",
         "snapshot parent directory does not exist: /nonexistent"},
        {"nested missing directory", &prepared, scratch.Path() / "a" / "b.png",
         "snapshot parent directory does not exist: " + (scratch.Path() / "a").string()},
        {"unwritable location", &prepared, "/proc/zeltrav-snapshot.png",
         "could not write PNG file '/proc/zeltrav-snapshot.png'"},
        {"a directory in the way", &prepared, existing_directory,
         "could not write PNG file '" + existing_directory.string() + "'"},
        {"target not ready, existing file kept", &unprepared, existing_file, "snapshot render target is not ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = c.target->WritePng(c.path);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), c.message);
    }
    EXPECT_TRUE(fs::is_directory(existing_directory));
    EXPECT_EQ(ReadFile(existing_file), "earlier content");
    // The two entries are taken.png and kept.png.
    EXPECT_EQ(scratch.Entries().size(), 2u);  // no temporary left behind

    ASSERT_TRUE(prepared.WritePng(existing_file).has_value());  // replaced whole
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(ReadFile(existing_file).substr(1, 3), "PNG");
}

TEST_F(SnapshotTargetTest, ReleaseAfterTheContextIsGoneMakesNoCallAndZeroesIds) {
    SnapshotTarget target;
    ASSERT_TRUE(target.Prepare({4, 4}, kSamples).has_value());
    DestroyContext();  // shuts the graphics layer down, then the context
    // Sampled after the shutdown, so that whatever the shutdown does to the counters is not
    // charged to Release.
    const gfx::Stats before = gfx::QueryStats();
    target.Release();
    EXPECT_EQ(gfx::QueryStats().images.destroyed, before.images.destroyed);
    EXPECT_EQ(gfx::QueryStats().views.destroyed, before.views.destroyed);
    EXPECT_EQ(target.GetSize(), (cgmath::Size<int>{0, 0}));
    EXPECT_EQ(target.GetSampleCount(), 0);
    EXPECT_EQ(target.GetPixelFormat(), gfx::PixelFormat::None);
    EXPECT_EQ(target.GetResolvedImage().id, 0u);
    EXPECT_EQ(target.ReadPixels().error(), "snapshot render target is not ready");
}

}  // namespace
