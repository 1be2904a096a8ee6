// Project files on disk: whole-file reads and atomic replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ProjectModels.h"
#include "ScratchFiles.h"
#include "fixtures/ModelFixtures.h"
#include "project/ProjectCodec.h"
#include "project/ProjectFiles.h"

namespace project_test {
namespace {

// Both failures in FailedWritesKeepTheOldFile give this text: the rename that fails and the
// read-only destination.
constexpr const char* kNotReplaced = "Could not write or replace project; the existing file was preserved";

// The span only points into `text`. A temporary string, as in Bytes("saved"), lives until the end
// of the full expression, which covers the call it is passed to; a span kept in a variable would
// dangle.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Folds the result into one string, "" for success, so that a failed comparison prints the
// writer's own message.
std::string WriteError(const std::filesystem::path& destination, const std::string& content) {
    const auto written = project::WriteProjectFileAtomically(destination, Bytes(content));
    return written ? std::string() : written.error();
}

std::string ReadError(const std::filesystem::path& path) {
    const auto read = project::ReadProjectFile(path);
    return read ? std::string() : read.error();
}

TEST(ProjectFiles, WrittenProjectsReadBack) {
    ScratchFolder scratch;
    const auto bytes = project::EncodeProject(MakeRepresentativeModel(), MakeOrthographicCamera());
    ASSERT_TRUE(bytes) << bytes.error();
    // The name is given without an extension: the writer appends .zelt, so the project lands in
    // house.zelt and nothing appears at house.
    ASSERT_TRUE(project::WriteProjectFileAtomically(scratch / "house", *bytes));
    EXPECT_FALSE(std::filesystem::exists(scratch / "house"));
    const auto read = project::ReadProjectFile(scratch / "house.zelt");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(Describe(read->model), Describe(MakeRepresentativeModel()));
    EXPECT_EQ(read->camera, MakeOrthographicCamera());
    EXPECT_EQ(fixtures::ValidationError(read->model), "");
    EXPECT_TRUE(scratch.Temporaries().empty());
}

TEST(ProjectFiles, WritesWholeFilesOrRefuseEarly) {
    ScratchFolder scratch;
    // The writer stores the bytes as they come without checking that they form a project. Reading
    // such an empty file back is refused, see ReadRefusals.
    EXPECT_EQ(WriteError(scratch / "empty.zelt", ""), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "empty.zelt"));
    EXPECT_EQ(std::filesystem::file_size(scratch / "empty.zelt"), 0u);

    WriteFile(scratch / "old.zelt", "old contents");
    EXPECT_EQ(WriteError(scratch / "old.zelt", "new"), "");
    EXPECT_EQ(ReadFile(scratch / "old.zelt"), "new");

    // A missing extension is completed, but a different one is refused before any file is made.
    EXPECT_EQ(WriteError(scratch / "house.skp", "x"), "Project output must use the .zelt extension");
    EXPECT_EQ(WriteError(scratch / "", "x"), "A project filename is required");
    EXPECT_FALSE(std::filesystem::exists(scratch / "house.skp"));
    EXPECT_TRUE(scratch.Temporaries().empty());
}

TEST(ProjectFiles, TemporaryNames) {
    ScratchFolder scratch;
    const auto dest = scratch / "house.zelt";
    // Stands in for the random number source, so that the names tried are known beforehand: its 7
    // becomes the next to last part of each.
    const auto seven = [] { return 7u; };
    // The next two names exist: both are skipped, left as they are, and the
    // third attempt is written and renamed.
    const std::uint64_t first = project::detail::GetTemporaryAttemptCount();
    // A temporary is named after the destination, the process id, the drawn number and the attempt
    // count. The count runs on through the whole process, so the test starts from its current
    // value instead of assuming 0.
    const std::string ours = "house.zelt.tmp-" + std::to_string(::getpid()) + "-7-";
    for (std::uint64_t n : {first, first + 1}) WriteFile(scratch / (ours + std::to_string(n)), "keep");
    ASSERT_TRUE(project::detail::WriteProjectFileAtomically(dest, Bytes("saved"), seven));
    // With first = 5, the names ending in 5 and 6 are taken, 7 is written and renamed, and the
    // count stands at 8.
    EXPECT_EQ(project::detail::GetTemporaryAttemptCount(), first + 3);
    EXPECT_EQ(ReadFile(dest), "saved");
    EXPECT_EQ(ReadFile(scratch / (ours + std::to_string(first))), "keep");
    // Only the two planted files are left, as the third was renamed to the destination. They carry
    // the id of this running process, so the removal of leftovers does not touch them.
    EXPECT_EQ(scratch.Temporaries().size(), 2u);

    // A missing folder takes no file: 32 attempts, then the refusal.
    const std::uint64_t before = project::detail::GetTemporaryAttemptCount();
    const auto missing = project::detail::WriteProjectFileAtomically(scratch / "no-such-folder/house", Bytes("x"), seven);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not create a temporary file beside the project");
    EXPECT_EQ(project::detail::GetTemporaryAttemptCount(), before + 32);

    // An exception from the number source does not reach the caller: it comes back as an error
    // with its what() text at the end, and the destination keeps its content.
    const auto failing = project::detail::WriteProjectFileAtomically(
        dest, Bytes("x"), []() -> std::uint32_t { throw std::runtime_error("no entropy"); });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), "Could not create a project temporary file: no entropy");
    EXPECT_EQ(ReadFile(dest), "saved");
}

// A fresh process counts its attempts from 0: its first temporary name ends in
// "-0". The check runs in a newly started copy of this test program.
TEST(ProjectFilesDeathTest, AttemptsCountFromZeroInANewProcess) {
    // The threadsafe style starts the test program again for the child, so the attempt count
    // begins afresh. A child that is merely forked would inherit the count reached by earlier
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs only in the child, where a failed expectation would not reach the parent; all checks
    // are therefore folded into one exit code.
    const auto first_write = [] {
        int code = 1;
        {
            // The inner block ends before std::exit, which does not run the destructors of local
            // objects; otherwise the scratch folder would never be destroyed.
            const std::uint64_t before = project::detail::GetTemporaryAttemptCount();
            ScratchFolder folder;
            // Taken: the first attempt must collide, the second succeed.
            const std::string taken = "a.zelt.tmp-" + std::to_string(::getpid()) + "-7-0";
            WriteFile(folder / taken, "keep");
            const auto written =
                project::detail::WriteProjectFileAtomically(folder / "a.zelt", Bytes("x"), [] { return 7u; });
            // Attempt 0 meets the planted name and attempt 1 succeeds, so the count goes from 0 to
            // 2.
            code = written && before == 0 && project::detail::GetTemporaryAttemptCount() == 2 &&
                           ReadFile(folder / taken) == "keep" && ReadFile(folder / "a.zelt") == "x"
                       ? 0
                       : 1;
        }
        std::exit(code);
    };
    EXPECT_EXIT(first_write(), testing::ExitedWithCode(0), "");
}

// A save killed before its rename leaves its temporary behind. The next save of the same
// file removes the temporaries of processes that no longer run, and nothing else: not
// those of running processes, of other files, or names that only look alike.
TEST(ProjectFiles, ASaveRemovesTemporariesOfEndedProcesses) {
    // A child that exits at once supplies the id of a process known to have ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    // _exit leaves out the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise happen twice.
    if (ended == 0) ::_exit(0);
    // Until it is waited for, an ended child stays in the process table and its id still seems to
    // be in use.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    // The parent is a running process other than this one, so the writer has to spare more than
    // its own temporaries.
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    // A removable name is exactly the destination's name, ".tmp-" and three plain decimal numbers.
    // The refused ones have a number too few, too many or empty, a sign, trailing text, the
    // process id 0, or an id too large for 64 bits.
    const Case cases[] = {
        {"house.zelt.tmp-" + dead + "-12345-0", true},
        {"house.zelt.tmp-" + dead + "-4294967295-17", true},
        {"house.zelt.tmp-" + alive + "-12345-0", false},    // its process runs
        {"house.zelt.tmp-" + dead + "-12345", false},       // two numbers: not ours to judge
        {"house.zelt.tmp-" + dead + "-12345-0.bak", false},
        {"house.zelt.tmp-" + dead + "-12345-0-1", false},
        {"house.zelt.tmp-" + dead + "--0", false},
        {"house.zelt.tmp-+" + dead + "-1-0", false},
        {"house.zelt.tmp-0-1-0", false},
        {"house.zelt.tmp-99999999999999999999-1-0", false},
        {"other.zelt.tmp-" + dead + "-12345-0", false},     // another file's
        {"xhouse.zelt.tmp-" + dead + "-12345-0", false},
        {"house.zelt.tmp-" + dead + "-12345-0x", false},
    };
    ScratchFolder scratch;
    WriteFile(scratch / "house.zelt", "old");
    // All names are planted before one single save, which has to tell them apart in one pass.
    for (const Case& c : cases) WriteFile(scratch / c.name, "partial");
    std::filesystem::create_directory(scratch / ("house.zelt.tmp-" + dead + "-1-1"));  // a folder stays

    EXPECT_EQ(WriteError(scratch / "house.zelt", "new"), "");
    EXPECT_EQ(ReadFile(scratch / "house.zelt"), "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(scratch / c.name), !c.removed);
    }
    EXPECT_TRUE(std::filesystem::is_directory(scratch / ("house.zelt.tmp-" + dead + "-1-1")));
}

TEST(ProjectFiles, FailedWritesKeepTheOldFile) {
    ScratchFolder scratch;
    // The rename fails: the destination is a folder with something in it.
    std::filesystem::create_directory(scratch / "folder.zelt");
    WriteFile(scratch / "folder.zelt/inside", "inside");
    EXPECT_EQ(WriteError(scratch / "folder.zelt", "new"), kNotReplaced);
    EXPECT_EQ(ReadFile(scratch / "folder.zelt/inside"), "inside");

    // A read-only destination is not replaced, also when running as root.
    WriteFile(scratch / "locked.zelt", "old");
    // A rename needs write permission on the folder, not on the file it replaces, so these bits
    // alone would not stop it: the writer has to look at them itself.
    std::filesystem::permissions(scratch / "locked.zelt", std::filesystem::perms(0444));
    EXPECT_EQ(WriteError(scratch / "locked.zelt", "new"), kNotReplaced);
    EXPECT_EQ(ReadFile(scratch / "locked.zelt"), "old");
    EXPECT_EQ(ModeOf(scratch / "locked.zelt"), 0444u);
    EXPECT_TRUE(scratch.Temporaries().empty());
}

TEST(ProjectFiles, PermissionsAndLinks) {
    ScratchFolder scratch;
    {
        // A new file gets 0666 less the umask: 0644 under 022, and 0600 under 077 below.
        const UmaskGuard mask(022);
        EXPECT_EQ(WriteError(scratch / "new.zelt", "x"), "");
        EXPECT_EQ(ModeOf(scratch / "new.zelt"), 0644u);
    }
    {
        const UmaskGuard mask(077);
        EXPECT_EQ(WriteError(scratch / "private.zelt", "x"), "");
        EXPECT_EQ(ModeOf(scratch / "private.zelt"), 0600u);
    }
    // An existing file's bits carry over, whatever the umask.
    WriteFile(scratch / "shared.zelt", "old");
    std::filesystem::permissions(scratch / "shared.zelt", std::filesystem::perms(0664));
    {
        // A newly created file would be 0600 under this umask, so 0664 afterwards shows that the
        // old bits were set explicitly.
        const UmaskGuard mask(077);
        EXPECT_EQ(WriteError(scratch / "shared.zelt", "new"), "");
    }
    EXPECT_EQ(ModeOf(scratch / "shared.zelt"), 0664u);
    EXPECT_EQ(ReadFile(scratch / "shared.zelt"), "new");

    // A link is saved through: the file it names is replaced, the link stays.
    std::filesystem::create_directory(scratch / "real");
    WriteFile(scratch / "real/target.zelt", "old");
    // The relative target is resolved from the link's own folder, not the working directory.
    // Renaming onto the link's path would replace the link itself, so the writer must follow it
    // first.
    std::filesystem::create_symlink("real/target.zelt", scratch / "link.zelt");
    EXPECT_EQ(WriteError(scratch / "link.zelt", "through"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / "link.zelt"));
    EXPECT_EQ(ReadFile(scratch / "real/target.zelt"), "through");
    EXPECT_TRUE(scratch.Temporaries().empty());
}

TEST(ProjectFiles, ReadRefusals) {
    ScratchFolder scratch;
    const auto missing = scratch / "missing.zelt";
    std::filesystem::create_directory(scratch / "folder.zelt");
    // A plain blocking open of a pipe for reading waits for a writer; none comes here, so a reader
    // that did this would hang the test.
    ASSERT_EQ(::mkfifo((scratch / "pipe.zelt").c_str(), 0600), 0);
    WriteFile(scratch / "empty.zelt", "");
    // A sparse file one byte past the largest readable size takes no disk space.
    WriteFile(scratch / "huge.zelt", "");
    // The size is 2^31 - 1, which makes 2147483646 bytes the largest size accepted.
    std::filesystem::resize_file(scratch / "huge.zelt", 2147483647u);
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {missing, "Could not open project '" + missing.string() + "': No such file or directory"},
        {scratch / "folder.zelt", "Could not open project '" + (scratch / "folder.zelt").string() + "': Is a directory"},
        {scratch / "pipe.zelt", "Could not open project '" + (scratch / "pipe.zelt").string() + "': not a regular file"},
        {scratch / "empty.zelt", "Invalid project size; the file may be truncated"},
        {scratch / "huge.zelt", "Project exceeds the supported file size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(ReadError(c.path), c.message);
    }
    EXPECT_EQ(std::filesystem::file_size(scratch / "huge.zelt"), 2147483647u);
}

TEST(ProjectFiles, ReadingLeavesTheFileAsItWas) {
    ScratchFolder scratch;
    const auto bytes = project::EncodeProject(MakeRepresentativeModel(), std::nullopt);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(project::WriteProjectFileAtomically(scratch / "a.zelt", *bytes));
    const auto before = std::filesystem::last_write_time(scratch / "a.zelt");
    const std::string content = ReadFile(scratch / "a.zelt");
    ASSERT_TRUE(project::ReadProjectFile(scratch / "a.zelt"));
    EXPECT_EQ(std::filesystem::last_write_time(scratch / "a.zelt"), before);
    EXPECT_EQ(ReadFile(scratch / "a.zelt"), content);
}

TEST(ProjectFiles, ConcurrentSavesToOneDestination) {
    ScratchFolder scratch;
    const std::string first(100000, 'a'), second(100000, 'b');
    // From the second round on, both threads replace an existing file.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string first_error, second_error;
        // Each thread fills its own string, which is read only after the joins. Both share one
        // process id, so the other parts of the temporary names must keep their files apart.
        std::thread one([&] { first_error = WriteError(scratch / "shared.zelt", first); });
        std::thread two([&] { second_error = WriteError(scratch / "shared.zelt", second); });
        one.join();
        two.join();
        EXPECT_EQ(first_error, "");
        EXPECT_EQ(second_error, "");
        const std::string result = ReadFile(scratch / "shared.zelt");
        // Either save may be the last, but the file must hold one content whole, never a mixture
        // of a and b.
        EXPECT_TRUE(result == first || result == second);
    }
    EXPECT_TRUE(scratch.Temporaries().empty());
}

}  // namespace
}  // namespace project_test
