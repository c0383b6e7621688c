// The platform layer: code page, case-insensitive lookup, file numbers, the
// scripted driver's refusal to wait.
#include "platform/codepage.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/fingerprint.h"
#include "platform/hook.h"
#include "platform/hugeimage.h"
#include "platform/hugepages.h"
#include "platform/plainfile.h"
#include "platform/run_error.h"
#include "platform/scripted_ui.h"
#include "support/test_env.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

// A file's print is remembered while the file stays as it was read, so that
// a table opened again is not read again; any change to it, in place with
// its length kept or by another file of the same length and times put in its
// place, is read at the next call.
TEST(FilePrint, ARememberedPrintIsReadAgainAfterAnyChange)
{
    namespace fs = std::filesystem;
    test::TempFolder folder;
    const std::string path = folder.file("T.011");
    const std::string original(100000, 'a');
    std::string edited = original;
    edited[5000] = 'b';
    test::write_file(path, original);
    // A file changed in the second before it was read is read again anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::optional<std::string> first = file_print(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(file_print(path), first);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5000);
        f.put('b');
    }
    const std::optional<std::string> in_place = file_print(path);
    ASSERT_TRUE(in_place);
    EXPECT_NE(*in_place, *first);
    EXPECT_EQ(in_place->substr(0, in_place->find(' ')), "100000");
    test::write_file(path, original);
    EXPECT_EQ(file_print(path), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(file_print(path), first);
    const auto times = fs::last_write_time(path);
    test::write_file(folder.file("other"), edited);
    fs::last_write_time(folder.file("other"), times);
    fs::rename(folder.file("other"), path);
    EXPECT_EQ(file_print(path), in_place);
    fs::remove(path);
    EXPECT_FALSE(file_print(path));
}

// Prints are stored in every table's header and every journal: the same
// bytes must give the same print in every build, whole or sampled.
TEST(FilePrint, APrintIsTheSameInEveryBuild)
{
    test::TempFolder folder;
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "1e900aea69222da5"},
        {31, "4236de5e6c178a82"},
        {32, "d34f3b17356165e8"},
        {1000, "c1fb5509b1fc80bc"},
        {1 << 20, "fc9f5444371fc1c6"},
        {(1 << 20) + 33, "10905a8d61fb1b51"},
        {(3 << 20) + 7, "e200324b75dc1b2d"},
        {(64 << 20) + 1, "1e13ba0ccba8e25b"},
    };
    std::uint32_t seed = 12345;
    for (const auto& [size, expected] : cases) {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        const std::string path = folder.file("T" + std::to_string(size));
        test::write_file(path, bytes);
        EXPECT_EQ(file_print(path), std::to_string(size) + " " + expected) << size;
    }
}

// A print made from the bytes as they are written, in pieces of any size,
// with the first bytes written again at the end, is the file's own.
TEST(FilePrint, AStreamedPrintIsTheFilesPrint)
{
    test::TempFolder folder;
    const std::size_t pieces[] = {1, 31, 33, 4096, (1 << 20) + 5, 7};
    std::uint32_t seed = 99;
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                   std::size_t{2} << 20, (std::size_t{3} << 20) + 77}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        // The head goes in blank first, as a header whose count comes last.
        StreamFingerprint print;
        const std::size_t head = std::min<std::size_t>(size, 40);
        print.feed(std::string(head, ' ').data(), head);
        for (std::size_t at = head, k = 0; at < size; ++k) {
            const std::size_t n = std::min(pieces[k % std::size(pieces)], size - at);
            print.feed(bytes.data() + at, n);
            at += n;
        }
        print.overwrite(0, bytes.data(), head);
        const std::string path = folder.file("T" + std::to_string(size));
        test::write_file(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string expected;
        ASSERT_TRUE(bytes_fingerprint(fd, size, expected, Coverage::every_byte));
        ::close(fd);
        EXPECT_EQ(print.size(), size);
        EXPECT_EQ(print.finish(), expected);
    }
    StreamFingerprint print;
    print.feed(std::string((1 << 20) + 10, 'x').data(), (1 << 20) + 10);
    EXPECT_THROW(print.overwrite(1 << 20, "y", 1), std::logic_error) << "only the first MiB is kept to write again";
}

TEST(CodePage, RoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(from_qstring(to_qstring(all)), all);
    EXPECT_EQ(to_qstring("\x80\x9f\xe9"), QString::fromUtf8("\u20ac\u0178\u00e9"));
    EXPECT_EQ(from_qstring(QString::fromUtf8("\u4e2d")), "?") << "characters outside the code page";
}

TEST(FileLookup, FindsDerivedNamesInAnyCase)
{
    test::TempFolder folder;
    std::filesystem::create_directory(folder.path() / "Data");
    test::write_file(folder.file("Data/roads003.dbf"), "x");
    EXPECT_EQ(file_lookup_nocase(folder.file("DATA/ROADS003.DBF")), folder.file("Data/roads003.dbf"));
    EXPECT_EQ(file_lookup_nocase(folder.file("Data/roads003.dbf")), folder.file("Data/roads003.dbf"));
    EXPECT_EQ(file_lookup_nocase(folder.file("Data/none.dbf")), folder.file("Data/none.dbf"));
    EXPECT_EQ(to_native_separators("C:\\a\\b"), "C:/a/b");
    EXPECT_TRUE(file_found_nocase(folder.file("data/Roads003.Dbf")));
    EXPECT_FALSE(file_found_nocase(folder.file("Data/roads003.dbf.bak")));
    EXPECT_FALSE(file_found_nocase(""));
}

// Names that differ only in case: the exact one wins, else the same one
// every time, whatever order the folder lists them in.
TEST(FileLookup, TwinsDifferingInCaseResolveTheSameWay)
{
    test::TempFolder folder;
    for (const char* name : {"region.006", "REGION.006", "Region.006"})
        test::write_file(folder.file(name), name);
    EXPECT_EQ(file_lookup_nocase(folder.file("region.006")), folder.file("region.006"));
    EXPECT_EQ(file_lookup_nocase(folder.file("Region.006")), folder.file("Region.006"));
    EXPECT_EQ(file_lookup_nocase(folder.file("rEGION.006")), folder.file("REGION.006")) << "first in byte order";
}

// A symbolic link to a file is looked up as the file it leads to, so that a
// commit replaces that file and never the link; what leads to no plain file
// stays as given, for the open to refuse.
TEST(FileLookup, ALinkToAFileIsTheFileItLeadsTo)
{
    namespace fs = std::filesystem;
    test::TempFolder folder;
    fs::create_directory(folder.path() / "sub");
    test::write_file(folder.file("sub/Zones.dbf"), "x");
    const std::string zones = fs::canonical(folder.file("sub/Zones.dbf")).string();
    fs::create_symlink(folder.file("sub/Zones.dbf"), folder.file("full.dbf"));
    fs::create_symlink("full.dbf", folder.file("chain.dbf"));
    fs::create_symlink("sub/../sub/Zones.dbf", folder.file("through.dbf"));
    fs::create_symlink("Zones.dbf", folder.file("sub/beside.dbf"));
    fs::create_directory_symlink("sub", folder.file("folder"));
    fs::create_symlink("loop.dbf", folder.file("loop.dbf"));
    fs::create_symlink("none.dbf", folder.file("dangling.dbf"));
    const std::pair<std::string, std::string> cases[] = {
        {"full.dbf", folder.file("sub/Zones.dbf")},
        {"CHAIN.DBF", folder.file("sub/Zones.dbf")},
        {"through.dbf", zones},
        {"sub/beside.dbf", folder.file("sub/Zones.dbf")},
        {"folder", folder.file("folder")},
        {"loop.dbf", folder.file("loop.dbf")},
        {"Dangling.dbf", folder.file("dangling.dbf")},
    };
    for (const auto& [name, found] : cases)
        EXPECT_EQ(file_lookup_nocase(folder.file(name)), found) << name;
}

TEST(FileNumbers, OpenWriteReadAndFailWithRunTimeErrors)
{
    test::TempFolder folder;
    const int n = file_free();
    file_open(n, folder.file("a.txt"), OpenMode::output);
    EXPECT_EQ(file_free(), n + 1);
    file_print_line(n, "first");
    file_close(n);
    EXPECT_EQ(test::read_file(folder.file("a.txt")), "first\r\n");

    file_open(n, folder.file("a.txt"), OpenMode::input);
    std::string line;
    EXPECT_TRUE(file_read_line(n, line));
    EXPECT_EQ(line, "first");
    EXPECT_FALSE(file_read_line(n, line));
    file_close(n);

    const struct {
        std::string path;
        OpenMode mode;
        int number;
    } failures[] = {
        {folder.file("missing.txt"), OpenMode::input, err::file_not_found},
        {folder.file("nofolder/x.txt"), OpenMode::output, err::path_not_found},
        {folder.str(), OpenMode::output, err::path_file_access},
    };
    for (const auto& f : failures) {
        try {
            file_open(n, f.path, f.mode);
            FAIL() << f.path << " opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), f.number) << f.path;
        }
    }
    EXPECT_FALSE(file_is_open(n));
}

// A file this user may not read is refused for that cause, named in full,
// by every road a reader takes; root reads anything, so it acts as a user.
TEST(FileNumbers, AFileThatMayNotBeReadIsRefusedForThatCause)
{
    namespace fs = std::filesystem;
    const test::TempFolder folder;
    const fs::path dir = folder.path() / "own";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all);
    test::let_users_through(folder.path());
    const std::string path = (dir / "ZONES.011").string();
    const std::string said = "Permission denied: " + path +
                             " cannot be read: its mode (000) does not let you read it. Make it readable for you, or "
                             "work on a copy you may read.";
    const auto readers = [&] {
        test::write_file(path, "bytes");
        if (::chmod(path.c_str(), 0) != 0)
            return std::string("no chmod");
        std::string wrong;
        const std::pair<const char*, std::function<void()>> roads[] = {
            {"file number", [&] { file_open(file_free(), path, OpenMode::input); }},
            {"whole file", [&] { plain_file_bytes(path); }},
            {"text lines", [&] { read_text_lines(path); }},
        };
        for (const auto& [road, read] : roads) {
            try {
                read();
                wrong += std::string(road) + ": read; ";
            } catch (const RunError& e) {
                if (e.number() != err::permission_denied || e.description() != said)
                    wrong += std::string(road) + ": " + e.description() + "; ";
            }
        }
        return wrong;
    };
    const std::optional<std::string> as_user = test::as_user(test::runner_id, readers);
    EXPECT_EQ(as_user ? *as_user : readers(), "");
}

// A file opened for output at a name a user chose (a Full log) is made anew
// there: a link at the name, what it points to and another name of a file
// keep their bytes, and a link put at the name while it is written receives
// none of the rest.
TEST(FileNumbers, AnOutputIsMadeAnewNeverWrittenIntoWhatStandsAtItsName)
{
    test::TempFolder folder;
    const std::string outside = folder.file("outside.txt"), name = folder.file("log.flg");
    const struct {
        const char* what;
        std::function<void()> plant;
        bool refused;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a plain file", [&] { test::write_file(name, "old log\r\n"); }, false},
        {"a link to another file", [&] { std::filesystem::create_symlink(outside, name); }, false},
        {"another name of a file", [&] { std::filesystem::create_hard_link(outside, name); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(name);
        test::write_file(outside, "keep me\r\n");
        c.plant();
        const int n = file_free();
        if (c.refused) {
            try {
                file_open(n, name, OpenMode::output);
                ADD_FAILURE() << "opened";
            } catch (const RunError& e) {
                EXPECT_NE(e.description().find("log.flg"), std::string::npos) << e.description();
            }
            EXPECT_FALSE(file_is_open(n));
            EXPECT_EQ(test::read_file(name), "keep me\r\n");
        } else {
            file_open(n, name, OpenMode::output);
            file_print_line(n, "first");
            // Swapped for a link while it is written.
            std::filesystem::remove(name);
            std::filesystem::create_symlink(outside, name);
            file_print_line(n, "second");
            file_close(n);
            std::filesystem::remove(name);
        }
        EXPECT_EQ(test::read_file(outside), "keep me\r\n");
        EXPECT_EQ(test::folder_files(folder.str()).size(), c.refused ? 2u : 1u) << "a work file is left";
    }
    // Written whole where nothing is put in its way.
    std::filesystem::remove(name);
    const int n = file_free();
    file_open(n, name, OpenMode::output);
    file_print_line(n, "only");
    file_close(n);
    EXPECT_EQ(test::read_file(name), "only\r\n");
}

TEST(FileNumbers, AnOutputBesideReplacesItsTargetOnlyWhenCommitted)
{
    test::TempFolder folder;
    test::write_file(folder.file("out.bna"), "good");
    {
        // Left before commit (an error, a stop): the target stays, the work file goes.
        OutputBeside scratch(folder.file("out.bna.tyd"));
        file_print_line(scratch.number(), "half");
    }
    EXPECT_EQ(test::read_file(folder.file("out.bna")), "good");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.bna.tyd")));
    {
        OutputBeside scratch(folder.file("out.bna.tyd"));
        file_print_line(scratch.number(), "first");
        scratch.open_again(); // starts afresh
        file_print_line(scratch.number(), "whole");
        const int number = scratch.number();
        scratch.commit(folder.file("out.bna"));
        EXPECT_FALSE(file_is_open(number));
    }
    EXPECT_EQ(test::read_file(folder.file("out.bna")), "whole\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.bna.tyd")));
}

TEST(FileNumbers, LinesEndWithCrLfOrLfOrCr)
{
    test::TempFolder folder;
    const struct {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb\r\n\nc", {"a", "", "b", "", "c"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file("lines.txt");
        test::write_file(path, c.bytes);
        std::vector<std::string> got;
        std::string line;
        const int number = file_free();
        file_open(number, path, OpenMode::input);
        while (file_read_line(number, line))
            got.push_back(line);
        file_close(number);
        EXPECT_EQ(got, c.lines) << c.bytes;

        got.clear();
        std::ifstream in(path, std::ios::binary);
        while (read_text_line(in, line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

// Read a block at a time, lines end and stand where they do read a
// character at a time, also where a line end or a CR LF pair straddles two
// blocks (of 256 KiB).
TEST(FileNumbers, LinesReadInBlocksAreTheLinesReadOneByOne)
{
    test::TempFolder folder;
    const std::size_t block = 256 * 1024;
    const std::string filler(block - 1, 'x');
    const std::string texts[] = {
        "a\r\r\nb\n\rc\rd",
        filler + "\r\nnext\r\n",
        filler + "\rnext",
        filler + "\r",
        filler + "x\nnext\r\n",
        filler + "xy",
        std::string(3 * block + 7, 'z') + "\r\n\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const std::string path = folder.file("lines.txt");
        test::write_file(path, text);
        const auto lines_of = [&](bool blocks) {
            std::vector<std::pair<std::string, long long>> got;
            const int number = file_free();
            file_open(number, path, OpenMode::input);
            std::string line;
            if (blocks) {
                BlockLines reader(number);
                while (reader.read_line(line))
                    got.emplace_back(line, reader.position());
            } else {
                while (file_read_line(number, line))
                    got.emplace_back(line, std::ftell(file_handle(number)));
            }
            file_close(number);
            return got;
        };
        const auto one_by_one = lines_of(false);
        ASSERT_FALSE(one_by_one.empty());
        EXPECT_EQ(lines_of(true), one_by_one);
    }
}

// A buffer that grows from the heap into mapped huge pages and back keeps
// its elements; from 2 MiB on it starts on a 2 MiB boundary.
TEST(HugeBuffers, GrowAcrossTheMappedSizeKeepingTheirElements)
{
    HugeVector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < 3 * huge_page_size / sizeof(std::uint32_t); ++i) {
        numbers.push_back(i * 2654435761u);
        if (numbers.capacity() * sizeof(std::uint32_t) >= huge_page_size) {
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(numbers.data()) % huge_page_size, 0u) << numbers.size();
        }
    }
    numbers.resize(100);
    numbers.shrink_to_fit();
    ASSERT_LT(numbers.capacity() * sizeof(std::uint32_t), huge_page_size);
    for (std::uint32_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], i * 2654435761u);
}

// Blocks of an arena, small and large, are aligned and apart from each
// other; the arena can be used again after it gave them back.
TEST(HugeBuffers, ArenaBlocksKeepTheirBytesApart)
{
    HugeArena arena;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
        for (std::size_t k = 0; k < 40; ++k) {
            const std::size_t bytes = k % 7 == 3 ? 3 * huge_page_size / 2 : 1000 + k * 9000;
            auto* block = static_cast<std::uint8_t*>(arena.allocate(bytes));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % HugeArena::alignment, 0u) << k;
            std::fill_n(block, bytes, static_cast<std::uint8_t>(k));
            blocks.emplace_back(block, bytes);
        }
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const auto [block, bytes] = blocks[k];
            ASSERT_EQ(std::count(block, block + bytes, static_cast<std::uint8_t>(k)), static_cast<long>(bytes)) << k;
        }
        arena.release();
    }
}

// A large picture in huge pages draws, copies and detaches as an image of
// Qt's own memory does, pixel for pixel.
TEST(HugeBuffers, LargePicturesDrawAsOrdinaryImages)
{
    const auto draw = [](QImage& image) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 30, 90));
        painter.drawEllipse(QRectF(10.5, 20.25, 700, 500));
    };
    QImage huge = huge_image(800, 600, QImage::Format_RGB32);
    QImage plain(800, 600, QImage::Format_RGB32);
    ASSERT_FALSE(huge.isNull());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(huge.constBits()) % huge_page_size, 0u) << "in huge pages";
    draw(huge);
    draw(plain);
    EXPECT_EQ(huge, plain);
    const QImage shared = huge;
    QPainter(&huge).fillRect(0, 0, 5, 5, Qt::black); // detaches
    EXPECT_EQ(shared, plain) << "the copy kept the pixels it had";
    EXPECT_NE(huge, plain);
    EXPECT_EQ(huge_image(40, 30, QImage::Format_RGB32).size(), QSize(40, 30)) << "a small one from Qt";
    EXPECT_TRUE(huge_image(0, 30, QImage::Format_RGB32).isNull());
}

// The same whether records go through the stream or through the blocks the
// file holds in memory.
TEST(FileNumbers, RecordAccessMixesReadsAndWritesAnywhere)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "through the stream");
        test::TempFolder folder;
        const int n = file_free();
        file_open(n, folder.file("records.bin"), OpenMode::binary);
        if (held)
            file_hold_records(n);
        auto put = [&](long long record, const std::string& bytes) { file_write_at(n, record * 4, bytes.data(), 4); };
        auto get = [&](long long record) {
            std::string bytes(4, '?');
            return file_read_at(n, record * 4, bytes.data(), 4) ? bytes : std::string("<end>");
        };
        put(0, "aaaa");
        put(1, "bbbb");
        EXPECT_EQ(get(0), "aaaa");
        put(2, "cccc"); // right after a read: the direction changes
        EXPECT_EQ(get(1), "bbbb");
        EXPECT_EQ(get(2), "cccc");
        put(1, "BBBB");
        std::fseek(file_handle(n), 0, SEEK_END); // someone else moves the stream
        EXPECT_EQ(get(1), "BBBB");
        EXPECT_EQ(get(3), "<end>");
        put(3, "dddd");
        EXPECT_EQ(get(3), "dddd");
        std::FILE* stream = file_handle(n); // someone else writes at the end
        std::fseek(stream, 0, SEEK_END);
        std::fputs("eeee", stream);
        EXPECT_EQ(get(4), "eeee");
        EXPECT_EQ(file_length(n), 20);
        file_close(n);
        EXPECT_EQ(test::read_file(folder.file("records.bin")), "aaaaBBBBccccddddeeee");
    }
}

// A pass that reads through the system reads what record access reads: the
// writes at an offset and those through the stream, not yet flushed, and
// nothing past the end.
TEST(FileNumbers, ReadThroughReadsWhatRecordAccessReads)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "through the stream");
        test::TempFolder folder;
        test::write_file(folder.file("pass.bin"), std::string(70000, 'a'));
        const int n = file_free();
        file_open(n, folder.file("pass.bin"), OpenMode::binary);
        if (held)
            file_hold_records(n);
        std::string got(20, '?');
        ASSERT_TRUE(file_read_at(n, 65530, got.data(), 10)); // maps and holds what it reads
        file_write_at(n, 65535, "written", 7);
        std::FILE* stream = file_handle(n); // someone else writes at the end
        std::fseek(stream, 0, SEEK_END);
        std::fputs("end", stream);
        ASSERT_TRUE(file_read_through(n, 65530, got.data(), 20));
        EXPECT_EQ(got, "aaaaawrittenaaaaaaaa");
        ASSERT_TRUE(file_read_through(n, 69993, got.data(), 10));
        EXPECT_EQ(got.substr(0, 10), "aaaaaaaend");
        EXPECT_FALSE(file_read_through(n, 69995, got.data(), 10)) << "past the end";
        ASSERT_TRUE(file_read_at(n, 65530, got.data(), 20));
        EXPECT_EQ(got, "aaaaawrittenaaaaaaaa");
        file_close(n);
    }
}

// Held records across block boundaries, writes past the end leaving a gap,
// and a file that is shorter than its records say.
TEST(FileNumbers, HeldRecordsCrossBlocksAndFollowWrites)
{
    test::TempFolder folder;
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    test::write_file(folder.file("big.bin"), bytes);
    const int n = file_free();
    file_open(n, folder.file("big.bin"), OpenMode::binary);
    file_hold_records(n);
    std::string got(100, '?');
    ASSERT_TRUE(file_read_at(n, 65500, got.data(), got.size()));
    EXPECT_EQ(got, bytes.substr(65500, 100));
    EXPECT_FALSE(file_read_at(n, 69950, got.data(), got.size())) << "past the end";

    file_write_at(n, 69990, "0123456789ABCDEFGHIJ", 20); // across the end
    file_write_at(n, 140000, "tail", 4);                 // past it: a gap of zeros
    EXPECT_EQ(file_length(n), 140004);
    ASSERT_TRUE(file_read_at(n, 69990, got.data(), 20));
    EXPECT_EQ(got.substr(0, 20), "0123456789ABCDEFGHIJ");
    ASSERT_TRUE(file_read_at(n, 139996, got.data(), 8));
    EXPECT_EQ(got.substr(0, 8), std::string(4, '\0') + "tail");
    file_close(n);
    const std::string written = test::read_file(folder.file("big.bin"));
    ASSERT_EQ(written.size(), 140004u);
    EXPECT_EQ(written.substr(69990, 20), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(written.substr(0, 69990), bytes.substr(0, 69990));
}

// A file larger than the blocks held at a time reads the same in any order,
// also after its pages were let go, and a write to a block given up is read
// back from the file.
TEST(FileNumbers, HeldRecordsOfALargeFileReadTheSameInAnyOrder)
{
    test::TempFolder folder;
    constexpr std::size_t record = 1000, count = 5000; // 5 MB: more than is held
    std::string bytes(record * count, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 / 3);
    test::write_file(folder.file("large.bin"), bytes);
    const int n = file_free();
    file_open(n, folder.file("large.bin"), OpenMode::binary);
    file_hold_records(n);
    std::string got(record, '?');
    const auto same = [&](std::size_t r) {
        return file_read_at(n, static_cast<long long>(r * record), got.data(), record) &&
               got == bytes.substr(r * record, record);
    };
    std::size_t wrong = 0;
    for (std::size_t r = 0; r < count; ++r)
        wrong += same(r) ? 0 : 1;
    {
        // A pass that lets go of the pages behind it, then of all it read:
        // they read again as they were.
        PassedPages pages(n);
        for (std::size_t r = 0; r < count; ++r) {
            pages.passed(static_cast<long long>(r * record), record);
            wrong += same(r) ? 0 : 1;
        }
    }
    file_release_pages(n, 0, static_cast<long long>(bytes.size()));
    for (std::size_t r = count; r-- > 0;)
        wrong += same(r) ? 0 : 1;
    for (std::size_t r = 0; r < count; ++r)
        wrong += same(r * 7919 % count) ? 0 : 1;
    EXPECT_EQ(wrong, 0u);
    file_write_at(n, 17, "written", 7); // its block was given up long ago
    ASSERT_TRUE(file_read_at(n, 10, got.data(), 20));
    EXPECT_EQ(got.substr(0, 20), bytes.substr(10, 7) + "written" + bytes.substr(24, 6));
    file_close(n);
}

// Held records of whole blocks follow what happens to the file while it is
// open: writes through the file number, the file cut short and grown again
// by someone else, and a new file renamed over its name, which leaves the
// open file as it was.
TEST(FileNumbers, HeldRecordsFollowTheFileCutShortOrReplaced)
{
    test::TempFolder folder;
    const std::string path = folder.file("set.bin");
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    test::write_file(path, bytes);
    const int n = file_free();
    file_open(n, path, OpenMode::binary);
    file_hold_records(n);
    std::string got(10, '?');
    const auto read = [&](long long offset) {
        return file_read_at(n, offset, got.data(), got.size()) ? got : std::string("<end>");
    };
    EXPECT_EQ(read(250000), bytes.substr(250000, 10));
    EXPECT_EQ(read(65530), bytes.substr(65530, 10)) << "across two blocks";

    file_write_at(n, 1000, "written...", 10);
    EXPECT_EQ(read(1000), "written...");
    EXPECT_EQ(read(995), bytes.substr(995, 5) + "writt");

    std::filesystem::resize_file(path, 100000); // cut short by another program
    EXPECT_EQ(read(250000), "<end>");
    EXPECT_EQ(read(99995), "<end>");
    EXPECT_EQ(read(1000), "written...");
    EXPECT_EQ(read(70000), bytes.substr(70000, 10));
    EXPECT_EQ(file_length(n), 100000);

    std::filesystem::resize_file(path, 300000); // and grown again, with zeros
    std::FILE* stream = file_handle(n);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read(250000), std::string(10, '\0'));
    EXPECT_EQ(read(99995), bytes.substr(99995, 5) + std::string(5, '\0'));

    const std::string before = read(200);
    test::write_file(path + ".new", std::string(300000, 'z'));
    std::filesystem::rename(path + ".new", path);
    EXPECT_EQ(read(200), before) << "the open file is the one replaced";
    file_close(n);
    file_open(n, path, OpenMode::binary);
    file_hold_records(n);
    EXPECT_EQ(read(200), std::string(10, 'z'));
    file_close(n);
}

// A held file closed and held again, as one command after another does with
// a map file set, reads what the file holds then: changed in place by
// another program, cut short, grown, or replaced by a new file.
TEST(FileNumbers, HeldRecordsHeldAgainReadTheFileAsItIsNow)
{
    test::TempFolder folder;
    const std::string path = folder.file("again.bin");
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 19);
    test::write_file(path, bytes);
    const int n = file_free();
    std::string got(10, '?');
    const auto held_read = [&](long long offset) {
        file_open(n, path, OpenMode::binary);
        file_hold_records(n);
        const std::string text = file_read_at(n, offset, got.data(), got.size()) ? got : std::string("<end>");
        file_close(n);
        return text;
    };
    EXPECT_EQ(held_read(150000), bytes.substr(150000, 10));

    {
        std::fstream other(path, std::ios::in | std::ios::out | std::ios::binary);
        other.seekp(150000);
        other.write("in place..", 10);
    }
    EXPECT_EQ(held_read(150000), "in place..");

    std::filesystem::resize_file(path, 196700); // the same whole blocks
    EXPECT_EQ(held_read(150000), "in place..");
    EXPECT_EQ(held_read(196690), bytes.substr(196690, 10));
    EXPECT_EQ(held_read(196695), "<end>");

    std::filesystem::resize_file(path, 100000); // fewer
    EXPECT_EQ(held_read(150000), "<end>");
    EXPECT_EQ(held_read(70000), bytes.substr(70000, 10));

    std::filesystem::resize_file(path, 300000); // more, with zeros
    EXPECT_EQ(held_read(250000), std::string(10, '\0'));
    EXPECT_EQ(held_read(99995), bytes.substr(99995, 5) + std::string(5, '\0'));

    test::write_file(path + ".new", std::string(300000, 'z'));
    std::filesystem::rename(path + ".new", path);
    EXPECT_EQ(held_read(70000), std::string(10, 'z'));
}

TEST(RunErrors, MalformedFilesAreToldFromUnreadableOnes)
{
    struct Case {
        int number;
        bool malformed;
    };
    const Case cases[] = {
        {err::type_mismatch, true},      {err::input_past_end, true},    {err::overflow, true},
        {err::unreadable_table, true},   {err::file_not_found, false},   {err::disk_full, false},
        {err::permission_denied, false}, {err::path_file_access, false}, {err::device_io_error, false},
        {err::out_of_memory, false},     {err::no_current_index, false}, {err::record_deleted, false},
        {err::field_not_found, false},   {err::numeric_overflow, false}, {err::bad_record_length, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(is_malformed(RunError(c.number)), c.malformed);
        EXPECT_FALSE(RunError(c.number).description().empty()) << "every number the program raises has its text";
    }

    // A link that points at itself cannot be opened even by root.
    test::TempFolder folder;
    std::filesystem::create_symlink(folder.file("loop.dbf"), folder.file("loop.dbf"));
    try {
        file_open(file_free(), folder.file("loop.dbf"), OpenMode::input);
        ADD_FAILURE() << "a link loop opens";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::path_file_access) << error.description();
        EXPECT_FALSE(is_malformed(error));
    }
}

TEST(RunErrors, StandardExceptionsStandForTheirRunTimeErrors)
{
    struct Case {
        std::exception_ptr thrown;
        int number;
        std::string description;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), err::out_of_memory, "Out of memory"},
        {std::make_exception_ptr(std::length_error("vector::reserve")), err::out_of_memory,
         "Out of memory: vector::reserve"},
        {std::make_exception_ptr(std::out_of_range("at")), err::subscript_out_of_range, "Subscript out of range: at"},
        {std::make_exception_ptr(std::overflow_error("big")), err::overflow, "Overflow: big"},
        {std::make_exception_ptr(std::runtime_error("odd")), err::internal_error, "Internal error: odd"},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.thrown);
        } catch (const std::exception& failure) {
            const RunError error = run_error_of(failure);
            EXPECT_EQ(error.number(), c.number) << c.description;
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST(GoldenFiles, AnUpdateRunRewritesAndStillFails)
{
    test::TempFolder folder;
    const std::string golden = folder.file("golden.txt");
    const struct {
        const char* on_disk; // nullptr: no golden file yet
        bool update;
        bool passes;
        const char* after;
    } cases[] = {
        {"same", false, true, "same"}, {"old", false, false, "old"}, {nullptr, false, false, nullptr},
        {"same", true, true, "same"},  {"old", true, false, "same"}, {nullptr, true, false, "same"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(golden);
        if (c.on_disk)
            test::write_file(golden, c.on_disk);
        bool passed = false;
        {
            const test::EnvironmentValue update("QUORVAN_UPDATE_GOLDEN", c.update ? "1" : nullptr);
            passed = test::matches_golden_file("same", golden);
        }
        const std::string label = std::string(c.on_disk ? c.on_disk : "none") + (c.update ? ", update" : "");
        EXPECT_EQ(passed, c.passes) << label;
        EXPECT_EQ(std::filesystem::exists(golden), c.after != nullptr) << label;
        if (c.after) {
            EXPECT_EQ(test::read_file(golden), c.after) << label;
        }
    }
}

TEST(ScriptedUi, UnqueuedQuestionFailsInsteadOfWaiting)
{
    ScriptedUi ui;
    ui.queue_reply(reply::yes);
    EXPECT_EQ(ui.ask_question("Go on?", reply::style_yes_no, "T"), reply::yes);
    EXPECT_THROW(ui.ask_question("And again?", reply::style_yes_no, "T"), UnexpectedInteraction);
    ASSERT_EQ(ui.transcript().size(), 2u);
    EXPECT_EQ(ui.transcript()[0].answer, reply::yes);
    EXPECT_EQ(ui.transcript()[1].text, "And again?");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(ScriptedUi, UnqueuedDialogsFailAndQueuedOnesAnswerInOrder)
{
    ScriptedUi ui;
    CmDlg dialog;
    dialog.dialog_title = "Open";
    EXPECT_THROW(ui.show_open(dialog), UnexpectedInteraction);
    EXPECT_THROW(ui.browse_for_folder("/", "Pick"), UnexpectedInteraction);
    ui.queue_file("/data/roads.bna");
    ui.queue_file_cancel();
    EXPECT_TRUE(ui.show_save(dialog));
    EXPECT_EQ(dialog.file_name, "/data/roads.bna");
    EXPECT_EQ(dialog.file_title, "roads.bna");
    EXPECT_FALSE(ui.show_open(dialog));
    int pressed = 0;
    ui.at_yield(2, [&] { ++pressed; });
    ui.yield();
    EXPECT_EQ(pressed, 0);
    ui.yield();
    EXPECT_EQ(pressed, 1);
    const double before = ui.timer();
    ui.pause(0.25);
    EXPECT_EQ(ui.timer(), before + 0.25);
}

// A typed name as every file dialog takes it: a relative one in the
// workspace folder the shell names (the current folder until it names one),
// an absolute one as typed; the scripted dialogs take their answers so.
TEST(TypedNames, ARelativeNameIsTheWorkspacesWhateverTheDialogShows)
{
    test::TempFolder ws;
    static std::string workspace;
    workspace = ws.str();
    const struct {
        const char* folder;
        const char* typed;
        std::string expected;
    } cases[] = {
        {"ws", "nc.006", ws.file("nc.006")},
        {"ws", "maps/nc.006", ws.file("maps/nc.006")},
        {"ws/", "nc.006", ws.file("nc.006")},
        {"ws", "/data/nc.006", "/data/nc.006"},
        {"ws", "", ""},
        {"/", "nc.006", "/nc.006"},
        {"", "nc.006", (std::filesystem::current_path() / "nc.006").string()},
    };
    for (const auto& c : cases) {
        const std::string folder = c.folder;
        workspace = folder.starts_with("ws") ? ws.str() + folder.substr(2) : folder;
        HookOverride<TypedNameFolder> shell_side(typed_name_folder_hook, [] { return workspace; });
        EXPECT_EQ(typed_name_resolve(c.typed), c.expected) << c.folder << " " << c.typed;
    }
    workspace = ws.str();
    HookOverride<TypedNameFolder> shell_side(typed_name_folder_hook, [] { return workspace; });
    ScriptedUi ui;
    CmDlg dialog;
    dialog.init_dir = "/somewhere/else";
    ui.queue_file("REGION01.DBF");
    ui.queue_files({"a.bna", "/data/b.bna"});
    ASSERT_TRUE(ui.show_open(dialog));
    EXPECT_EQ(dialog.file_name, ws.file("REGION01.DBF"));
    EXPECT_EQ(dialog.file_title, "REGION01.DBF");
    ASSERT_TRUE(ui.show_open(dialog));
    EXPECT_EQ(dialog.file_names, (std::vector<std::string>{ws.file("a.bna"), "/data/b.bna"}));
}

// A file dialog opens in the folder it was given, or that of the file it
// proposes; a folder that is not there, or none, is the workspace, never
// the folder the program happens to stand in.
TEST(FileDialogs, EveryDialogStartsInItsFolderOrTheWorkspace)
{
    test::TempFolder ws;
    std::filesystem::create_directories(ws.path() / "maps");
    test::write_file(ws.file("maps/nc.bna"), "x");
    static std::string workspace;
    workspace = ws.str() + "/";
    HookOverride<TypedNameFolder> shell_side(typed_name_folder_hook, [] { return workspace; });
    ASSERT_NE(std::filesystem::current_path(), ws.path()) << "the current folder is another";
    const std::string maps = ws.file("maps");
    const struct {
        const char* what;
        std::string init_dir, file_name, start;
    } cases[] = {
        {"its folder", maps, "*.006", maps},
        {"the folder of a file named as it", ws.file("maps/nc.bna"), "", maps},
        {"the folder of the file proposed", "", ws.file("maps/cells.006"), maps},
        {"no folder", "", "*.006", ws.str()},
        {"a folder not there", ws.file("gone"), "cells.006", ws.str()},
        {"a proposal in a folder not there", maps, ws.file("gone/cells.006"), ws.str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CmDlg dialog;
        dialog.init_dir = c.init_dir;
        dialog.file_name = c.file_name;
        EXPECT_EQ(std::filesystem::path(file_dialog_start(dialog)), std::filesystem::path(c.start));
        // The test's driver opens its dialogs there too.
        ScriptedUi ui;
        ui.queue_file_cancel();
        EXPECT_FALSE(ui.show_save(dialog));
        EXPECT_EQ(std::filesystem::path(ui.transcript().back().folder), std::filesystem::path(c.start));
    }
}

} // namespace
} // namespace qv
