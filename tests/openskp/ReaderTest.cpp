// The reader's front end: loading files and parsing bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "SkpTestSupport.h"
#include "project/ScratchFiles.h"
#include "openskp/Reader.h"

namespace skp_test {
namespace {

using project_test::ScratchFolder;

// Tests read_file on real files made in a scratch folder, and parse_bytes on a scene built in
// memory. Write puts exact bytes on disk, and the reader must hand them back or refuse the path.
// Refusals are matched by exception type and message text, so rewording a message in the reader
// breaks these tests.
void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(ReadFile, RefusalsAndReads) {
    const ScratchFolder folder;
    const Bytes content = Text("bytes of a file");
    Write(folder / "model.SKP", content);
    Write(folder / "a.txt", content);
    Write(folder / "noext", content);
    Write(folder / "empty.skp", {});
    std::filesystem::create_directory(folder / "dir.skp");
    ASSERT_EQ(::mkfifo((folder / "pipe.skp").c_str(), 0600), 0);

    // The upper-case extension is accepted, so the extension check ignores case.
    EXPECT_EQ(openskp::read_file(folder / "model.SKP"), content);
    EXPECT_EQ(openskp::read_file(folder / "empty.skp"), Bytes{});
    // "missing.txt" is wrong twice, being absent and having the wrong extension, yet it must
    // report "File not found": existence is checked before the extension.
    for (const char* missing : {"missing.skp", "missing.txt"}) {
        SCOPED_TRACE(missing);
        try {
            openskp::read_file(folder / missing);
            ADD_FAILURE() << "no exception";
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_NE(std::string(error.what()).find("File not found"), std::string::npos);
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(error.path1(), folder / missing);
        }
    }
    ExpectThrowText<std::invalid_argument>([&] { openskp::read_file(folder / "a.txt"); },
                                           "Expected a .skp file, got: .txt");
    ExpectThrowText<std::invalid_argument>([&] { openskp::read_file(folder / "noext"); }, "Expected a .skp file, got: ");
    // Both exist with the right extension but are not regular files. Opening a FIFO for reading
    // normally blocks until a writer appears, and none does here, so a reader that simply opened
    // it would hang the test.
    for (const char* name : {"dir.skp", "pipe.skp"}) {
        SCOPED_TRACE(name);
        ExpectThrowText<std::runtime_error>([&] { openskp::read_file(folder / name); },
                                            "Cannot open: " + (folder / name).string());
    }
}

TEST(ReadFile, RefusesTooLargeFilesBeforeReading) {
    const ScratchFolder folder;
    const auto path = folder / "huge.skp";
    Write(path, {});
    // A file of exactly kMaxFileSize bytes is already refused, so the limit itself is outside the
    // accepted range.
    std::filesystem::resize_file(path, openskp::kMaxFileSize);  // sparse: takes no room on disk
    ExpectThrowText<std::runtime_error>([&] { openskp::read_file(path); }, "File too large: " + path.string());
}

TEST(ReadFile, RelativePathsAreMadeAbsolute) {
    const ScratchFolder folder;
    std::filesystem::create_directory(folder / "sub.skp");
    const auto old = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back on both the normal and
    // the throwing path; otherwise later tests would start inside a scratch folder.
    std::filesystem::current_path(folder / "sub.skp" / "..");
    try {
        ExpectThrowText<std::runtime_error>([] { openskp::read_file("sub.skp"); },
                                            "Cannot open: " + (std::filesystem::current_path() / "sub.skp").string());
    } catch (...) {
        std::filesystem::current_path(old);
        throw;
    }
    std::filesystem::current_path(old);
}

TEST(ParseBytes, LeavesTheCallersBytesUnchanged) {
    const Bytes file = SceneTableZipKind();
    const Bytes copy = file;
    const auto model = openskp::parse_bytes(file);
    EXPECT_EQ(file, copy);
    EXPECT_EQ(model.root.faces.size(), 6u);
    Bytes broken = file;
    broken[0] = 0;
    // The copy is taken after the first byte is zeroed, so the comparison below shows that a
    // failed parse leaves its input alone too.
    const Bytes broken_copy = broken;
    ExpectThrowText<openskp::SkpParseError>([&] { openskp::parse_bytes(broken); },
                                            "Not a valid SketchUp file (bad header magic) | stage=header");
    EXPECT_EQ(broken, broken_copy);
    EXPECT_EQ(openskp::parse_owned_bytes(file).root.faces.size(), 6u);
}

}  // namespace
}  // namespace skp_test
