// What one .skp read may cost: a small file describing far more than it holds
// (a ZIP entry inflating a thousandfold into empty records, one record of
// millions of empty children) is refused with "SketchUp model data too large
// for this file" before the reader holds much more than the file, and an
// honest file of many faces still reads. Each read runs in a child process
// whose peak resident memory the parent checks against 64 x the file + 256 MiB.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SkpTestWriter.h"
#include "openskp/ReadBudget.h"
#include "openskp/Reader.h"

namespace skp_test {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::uint64_t AllowedPeak(std::uint64_t file_size) { return 64 * file_size + 256 * kMiB; }

// The child's peak resident set (VmHWM) in bytes; 0 when unreadable.
std::uint64_t OwnPeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

struct ChildRead {
    std::uint64_t peak = 0;
    std::string outcome;  // "faces <n>" or the error's text
};

// Reads and parses `path` in a forked child whose address space is capped at
// `cap` (so that a read that would run away fails there instead of on this
// machine); the child reports its outcome and peak over a pipe.
ChildRead ReadInChild(const std::filesystem::path& path, std::uint64_t cap) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        std::string outcome;
        try {
            const openskp::ParsedModel model = openskp::parse_owned_bytes(openskp::read_file(path));
            outcome = "faces " + std::to_string(model.root.faces.size());
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        const std::string report = std::to_string(OwnPeakResident()) + "\n" + outcome;
        [[maybe_unused]] const ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildRead read;
    const std::size_t newline = report.find('\n');
    if (newline == std::string::npos) return {0, "the child reported nothing (status " + std::to_string(status) + ")"};
    read.peak = std::stoull(report.substr(0, newline));
    read.outcome = report.substr(newline + 1);
    return read;
}

std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zeltrav-readcost-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A grid of `cells` x `cells` unit quads at the root, as a modeller writes one.
Bytes Grid(int cells) { return SkpFile({{"model.dat", ModelData({Container("F601", QuadGrid(cells))}, true)}}); }

TEST(ReadCost, SmallFilesDescribingHugeModelDataAreRefusedWithinTheirAllowance) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of shadow space, which no address-space
    // cap admits, and its quarantine and shadow pages are not the reader's cost.
    GTEST_SKIP() << "peak memory is measured without the address sanitizer";
#endif
    const Bytes zeros(64 * 1024, 0);
    // "F601" declaring 48 MiB of payload, all of it empty six-byte records.
    const Bytes container_head = Concat({TagBytes("F601"), U32(48 * 1024 * 1024)});
    struct Case {
        const char* name;
        Bytes file;
        std::string outcome;
    };
    const Case cases[] = {
        // 1 GiB of zeros deflated to about 1.3 MB: 179 million empty records.
        {"a gibibyte of empty records", SkpFile({RepeatedEntry("model.dat", {}, zeros, 16384)}),
         openskp::kReadTooLargeMessage},
        // 48 MiB inflate within the allowance; its 8 million children do not.
        {"one record of empty children", SkpFile({RepeatedEntry("model.dat", container_head, zeros, 768)}),
         openskp::kReadTooLargeMessage},
        {"an honest grid of 10,000 faces", Grid(100), "faces 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = WriteFile("case.skp", c.file);
        const std::uint64_t size = c.file.size();
        const ChildRead read = ReadInChild(path, 2 * AllowedPeak(size) + 512 * kMiB);
        std::filesystem::remove(path);
        EXPECT_EQ(read.outcome.substr(0, c.outcome.size()), c.outcome);
        EXPECT_GT(read.peak, 0u);
        EXPECT_LT(read.peak, AllowedPeak(size)) << "file of " << size << " bytes";
    }
}

}  // namespace
}  // namespace skp_test
