// Every kind of destination the tool may be given, and interruptions of its save: what each
// leaves behind, with which mode and which exit status.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "sdfgen/bmp_distance_field.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

std::string Echo(const std::string& source, const std::string& destination) {
    return "arg:\n\t" + source + " 2 " + destination + " 12 8\n";
}

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A 12 x 8 source in a folder that an ordinary user may use too.
class Destination : public ::testing::Test {
protected:
    void SetUp() override {
        MakeImage(source_, 12, 8, 24, [](int32_t x, int32_t y) { return x >= 3 && x <= 6 && y >= 2 && y <= 5 ? 0xFFFFFF : 0; });
        ASSERT_TRUE(source_.Save(src_));
        BmpImage destination;
        destination.Setup(12, 8, 24);
        destination.Allocate();
        GenerateDistanceField(source_, 2.0f, destination);
        picture_ = destination.Encode();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chmod(src_.c_str(), 0644), 0);
        }
    }

    void TearDown() override { chmod(dir_.Path("shut").c_str(), 0755); }

public:
    // Makes a file with `bytes` and `mode` that the user of an ordinary run owns.
    void MakeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode, bool forOrdinaryUser) {
        WriteFile(path, bytes);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        if (forOrdinaryUser && geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
    }

    TempDir dir_;
    BmpImage source_;
    std::string src_ = dir_.Path("src.bmp");
    std::vector<uint8_t> picture_;
    const std::vector<uint8_t> earlier_ = std::vector<uint8_t>(300, 0x5A);
};

// One kind of destination: how it is made, how the run goes and what it must leave.
struct Kind {
    const char* name;
    bool ordinaryUser;
    // Makes the destination and returns its path, or an empty path and a reason to skip.
    std::function<std::string(Destination&, const TempDir&, std::string&)> make;
    bool succeeds;
    bool newPicture;  // the path then reads as the new picture; otherwise as it was
    mode_t mode;      // the type and permission bits the path has afterwards
};

class DestinationKinds : public Destination {
protected:
    void Check(const Kind& kind) {
        SCOPED_TRACE(kind.name);
        std::string skip;
        const std::string dst = kind.make(*this, dir_, skip);
        if (dst.empty()) {
            std::printf("skipping destination kind '%s': %s\n", kind.name, skip.c_str());
            return;
        }
        const bool fifo = S_ISFIFO(ModeOf(dst));
        std::vector<uint8_t> readBack;
        std::thread reader;
        if (fifo) {
            reader = std::thread([&] { readBack = ReadFile(dst); });
        }
        Setting setting;
        setting.asOrdinaryUser = kind.ordinaryUser;
        const Ended run = RunTool({"--no-pause", src_, "2", dst, "12", "8"}, setting);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(run.status, kind.succeeds ? 0 : 1) << run.out;
        EXPECT_EQ(run.out, Echo(src_, dst) + (kind.succeeds ? "" : dst + "書き込み失敗しました。\n"));
        if (fifo) {
            EXPECT_EQ(readBack, picture_);
        } else if (S_ISREG(kind.mode)) {
            EXPECT_EQ(ReadFile(dst), kind.newPicture ? picture_ : earlier_);
        }
        EXPECT_EQ(ModeOf(dst), kind.mode) << std::oct << ModeOf(dst);
        for (const std::string& name : Entries(dir_.path())) EXPECT_EQ(name.find(".sdfgen"), std::string::npos) << name;
    }
};

TEST_F(DestinationKinds, EachIsReplacedWrittenThroughOrRefusedAsItsKindWants) {
    const std::vector<Kind> kinds = {
        {"missing", false, [](Destination&, const TempDir& d, std::string&) { return d.Path("new.bmp"); }, true, true,
         S_IFREG | 0644},
        {"regular", false,
         [](Destination& t, const TempDir& d, std::string&) {
             t.MakeFile(d.Path("old.bmp"), t.earlier_, 0644, false);
             return d.Path("old.bmp");
         },
         true, true, S_IFREG | 0644},
        {"private, 0600", false,
         [](Destination& t, const TempDir& d, std::string&) {
             t.MakeFile(d.Path("private.bmp"), t.earlier_, 0600, false);
             return d.Path("private.bmp");
         },
         true, true, S_IFREG | 0600},
        {"write-protected, 0444", true,
         [](Destination& t, const TempDir& d, std::string&) {
             t.MakeFile(d.Path("locked.bmp"), t.earlier_, 0444, true);
             return d.Path("locked.bmp");
         },
         false, false, S_IFREG | 0444},
        {"a name of 255 bytes", false,
         [](Destination&, const TempDir& d, std::string&) { return d.Path(std::string(251, 'n') + ".bmp"); }, true,
         true, S_IFREG | 0644},
        {"a writable file in a read-only folder", true,
         [](Destination& t, const TempDir& d, std::string&) {
             const std::string folder = d.Path("shut");
             mkdir(folder.c_str(), 0755);
             t.MakeFile(folder + "/dst.bmp", t.earlier_, 0666, true);
             if (geteuid() == 0) chown(folder.c_str(), kNobody, kNobody);
             chmod(folder.c_str(), 0555);
             return folder + "/dst.bmp";
         },
         true, true, S_IFREG | 0666},
        {"FIFO with a reader", false,
         [](Destination&, const TempDir& d, std::string&) {
             mkfifo(d.Path("fifo").c_str(), 0644);
             return d.Path("fifo");
         },
         true, true, S_IFIFO | 0644},
        {"device node", false,
         [](Destination&, const TempDir& d, std::string& skip) {
             // The same device as /dev/null, made privately in the test's folder.
             if (mknod(d.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 skip = "mknod needs root";
                 return std::string();
             }
             chmod(d.Path("null").c_str(), 0666);
             return d.Path("null");
         },
         true, true, S_IFCHR | 0666},
    };
    for (const Kind& kind : kinds) Check(kind);
}

TEST_F(Destination, NewFilesFollowTheUmask) {
    Setting setting;
    setting.umask = 027;
    const std::string dst = dir_.Path("dst.bmp");
    EXPECT_EQ(RunTool({"--no-pause", src_, "2", dst, "12", "8"}, setting).status, 0);
    EXPECT_EQ(ModeOf(dst), S_IFREG | 0640);
}

TEST_F(Destination, ALinkStaysALinkAndItsTargetIsReplacedInItsOwnFolder) {
    const std::string elsewhere = dir_.Path("elsewhere");
    mkdir(elsewhere.c_str(), 0755);
    MakeFile(elsewhere + "/target.bmp", earlier_, 0640, false);
    // A relative link, through a second link.
    ASSERT_EQ(symlink("elsewhere/target.bmp", dir_.Path("first").c_str()), 0);
    ASSERT_EQ(symlink("first", dir_.Path("dst.bmp").c_str()), 0);
    const Ended run = RunTool({"--no-pause", src_, "2", dir_.Path("dst.bmp"), "12", "8"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(S_ISLNK(ModeOf(dir_.Path("dst.bmp"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir_.Path("first"))));
    EXPECT_EQ(ReadFile(elsewhere + "/target.bmp"), picture_);
    EXPECT_EQ(ModeOf(elsewhere + "/target.bmp"), S_IFREG | 0640);
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{"target.bmp"});

    // A link to a missing file makes the file where the link points.
    ASSERT_EQ(symlink("elsewhere/made.bmp", dir_.Path("dangling").c_str()), 0);
    EXPECT_EQ(RunTool({"--no-pause", src_, "2", dir_.Path("dangling"), "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(elsewhere + "/made.bmp"), picture_);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir_.Path("dangling"))));
}

TEST_F(Destination, AFileWithSeveralNamesIsRewrittenUnderAllOfThem) {
    const std::string dst = dir_.Path("dst.bmp"), other = dir_.Path("other.bmp");
    MakeFile(dst, earlier_, 0644, false);
    ASSERT_EQ(link(dst.c_str(), other.c_str()), 0);
    struct stat before{};
    stat(dst.c_str(), &before);
    EXPECT_EQ(RunTool({"--no-pause", src_, "2", dst, "12", "8"}).status, 0);
    struct stat after{};
    stat(other.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadFile(dst), picture_);
    EXPECT_EQ(ReadFile(other), picture_);
}

TEST_F(Destination, AnotherUsersFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner that the caller may write";
    const std::string dst = dir_.Path("theirs.bmp");
    MakeFile(dst, earlier_, 0664, true);
    EXPECT_EQ(RunTool({"--no-pause", src_, "2", dst, "12", "8"}).status, 0);
    struct stat st{};
    stat(dst.c_str(), &st);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode, S_IFREG | 0664);
    EXPECT_EQ(ReadFile(dst), picture_);
}

TEST_F(Destination, ConcurrentRunsOntoOneDestinationLeaveOneCompleteField) {
    const std::string dst = dir_.Path("dst.bmp");
    std::vector<std::vector<uint8_t>> fields;
    std::vector<pid_t> runs;
    for (int coefficient = 1; coefficient <= 6; ++coefficient) {
        BmpImage destination;
        destination.Setup(12, 8, 24);
        destination.Allocate();
        GenerateDistanceField(source_, static_cast<float>(coefficient), destination);
        fields.push_back(destination.Encode());
        const int out = open("/dev/null", O_WRONLY);
        runs.push_back(StartTool({"--no-pause", src_, std::to_string(coefficient), dst, "12", "8"}, {}, out, out));
        close(out);
    }
    for (pid_t pid : runs) EXPECT_EQ(WaitForTool(pid).status, 0);
    EXPECT_NE(std::find(fields.begin(), fields.end(), ReadFile(dst)), fields.end());
    EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"dst.bmp", "src.bmp"}));
}

TEST_F(Destination, StandardOutputAsTheDestinationGetsThePictureAloneTheEchoGoingToStandardError) {
    const Ended run = RunTool({"--no-pause", src_, "2", "/dev/stdout", "12", "8"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(picture_.begin(), picture_.end()));
    EXPECT_EQ(run.err, Echo(src_, "/dev/stdout"));
}

TEST_F(Destination, AReaderThatGoesAwayDoesNotStopTheRun) {
    Setting setting;
    setting.stdoutClosed = true;
    const std::string dst = dir_.Path("dst.bmp");
    const Ended run = RunTool({"--no-pause", src_, "2", dst, "12", "8"}, setting);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dst), picture_);
}

// Signals during a save of a 2048 x 2048 field, 12 MiB: the run ends as the signal ends a
// program, the old destination stays whole or the new one is complete, and no temporary remains.
TEST_F(Destination, SignalsDuringTheSaveLeaveNoTemporary) {
    BmpImage large;
    MakeImage(large, 2048, 2048, 24, [](int32_t x, int32_t y) { return (x / 64 + y / 64) % 2 ? 0xFFFFFF : 0; });
    const std::string src = dir_.Path("large.bmp"), dst = dir_.Path("dst.bmp");
    ASSERT_TRUE(large.Save(src));
    const std::vector<std::string> args = {"--no-pause", src, "2", dst, "2048", "2048"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(args).status, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    const std::vector<uint8_t> complete = ReadFile(dst);

    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (double part : {0.7, 0.95}) {
            SCOPED_TRACE(std::to_string(signal) + " at " + std::to_string(part));
            WriteFile(dst, earlier_);
            const int out = open("/dev/null", O_WRONLY);
            const pid_t pid = StartTool(args, {}, out, out);
            close(out);
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole * part));
            kill(pid, signal);
            const Ended run = WaitForTool(pid);
            EXPECT_TRUE(run.signal == signal || run.status == 0) << run.status << " " << run.signal;
            const std::vector<uint8_t> left = ReadFile(dst);
            EXPECT_TRUE(left == earlier_ || left == complete) << left.size();
            EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"dst.bmp", "large.bmp", "src.bmp"}));
        }
    }
}

// The content handed out piece by piece: what the producer writes, in order, is the file; a
// producer that gives up or miscounts leaves a replaced destination as it was and no temporary.
TEST_F(Destination, AProducedContentIsWrittenWholeOrNotAtAll) {
    std::vector<uint8_t> content(3 * 100000 + 17);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Hands out the content in pieces of `piece` bytes, giving up before byte `stop` and then
    // adding `extra` bytes of its own.
    auto producer = [&](std::size_t piece, std::size_t stop, std::size_t extra) {
        return [&content, piece, stop, extra](const sdfgen::ByteSink& write) {
            for (std::size_t at = 0; at < content.size(); at += piece) {
                if (at + piece > stop) return false;
                if (!write(content.data() + at, std::min(piece, content.size() - at))) return false;
            }
            const std::vector<uint8_t> more(extra, 1);
            return extra == 0 || write(more.data(), more.size());
        };
    };
    const std::size_t all = content.size() + 1000000;
    struct Case {
        const char* name;
        uint64_t size;
        sdfgen::ByteSource produce;
        bool written;
    };
    const Case cases[] = {
        {"in pieces of 100000", content.size(), producer(100000, all, 0), true},
        {"a byte at a time for a while, then the rest", content.size(),
         [&](const sdfgen::ByteSink& write) {
             for (std::size_t i = 0; i < 999; ++i) {
                 if (!write(&content[i], 1)) return false;
             }
             return write(content.data() + 999, content.size() - 999);
         },
         true},
        {"giving up half way", content.size(), producer(100000, 150000, 0), false},
        {"a byte short", content.size() + 1, producer(100000, all, 0), false},
        {"a byte over", content.size() - 1, producer(100000, all, 0), false},
        {"over by more than a piece", content.size(), producer(100000, all, 200000), false},
    };
    using sdfgen::Temporaries;
    for (const Temporaries allowed : {Temporaries::kAny, Temporaries::kNamedOnly, Temporaries::kUnnamedUnlinkable}) {
        sdfgen::LimitTemporaries(allowed);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", temporaries " + std::to_string(static_cast<int>(allowed)));
            const std::string missing = dir_.Path("missing.bin"), regular = dir_.Path("regular.bin");
            MakeFile(regular, earlier_, 0640, false);
            EXPECT_EQ(sdfgen::WriteFileAtomically(missing, c.size, c.produce), c.written);
            EXPECT_EQ(sdfgen::WriteFileAtomically(regular, c.size, c.produce), c.written);
            EXPECT_EQ(ReadFile(regular), c.written ? content : earlier_);
            EXPECT_EQ(ModeOf(regular), S_IFREG | 0640);
            if (c.written) {
                EXPECT_EQ(ReadFile(missing), content);
            } else {
                EXPECT_FALSE(std::filesystem::exists(missing));
            }
            for (const std::string& name : Entries(dir_.path())) EXPECT_EQ(name.find(".sdfgen"), std::string::npos) << name;
            std::filesystem::remove(missing);
            std::filesystem::remove(regular);
        }
    }
    sdfgen::LimitTemporaries(Temporaries::kAny);
    // Rewritten in place, under both names of a file with two.
    const std::string first = dir_.Path("first.bin"), second = dir_.Path("second.bin");
    MakeFile(first, std::vector<uint8_t>(content.size() * 2, 9), 0644, false);
    ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
    EXPECT_TRUE(sdfgen::WriteFileAtomically(first, content.size(), producer(65536, all, 0)));
    EXPECT_EQ(ReadFile(second), content);
}

// Write failures that the tool names: the write line on standard output, the reason on
// standard error, status 1, and the destination as it was.
TEST_F(Destination, AFailedWriteIsNamedAndLeavesTheDestinationAsItWas) {
    struct Refusal {
        const char* name;
        std::function<std::string(Destination&)> make;
        bool ordinaryUser;
        long long fileSize;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"a new file in a folder the user may not write",
         [](Destination& t) {
             const std::string folder = t.dir_.Path("shut");
             mkdir(folder.c_str(), 0755);
             if (geteuid() == 0) chown(folder.c_str(), kNobody, kNobody);
             chmod(folder.c_str(), 0555);
             return folder + "/dst.bmp";
         },
         true, 0, "アクセスが拒否されました。"},
        {"a write-protected file",
         [](Destination& t) {
             t.MakeFile(t.dir_.Path("locked.bmp"), t.earlier_, 0444, true);
             return t.dir_.Path("locked.bmp");
         },
         true, 0, "アクセスが拒否されました。"},
        {"/dev/full", [](Destination&) { return std::string("/dev/full"); }, false, 0, "ディスクに空きがありません。"},
        {"a new file over the file size limit", [](Destination& t) { return t.dir_.Path("dst.bmp"); }, false, 100,
         "ファイルが大きすぎます (ファイルサイズの上限を超えます)。"},
        {"a file with two names over the file size limit",
         [](Destination& t) {
             t.MakeFile(t.dir_.Path("dst.bmp"), t.earlier_, 0644, false);
             link(t.dir_.Path("dst.bmp").c_str(), t.dir_.Path("other.bmp").c_str());
             return t.dir_.Path("dst.bmp");
         },
         false, 320, "ファイルが大きすぎます (ファイルサイズの上限を超えます)。"},
        {"a folder",
         [](Destination& t) {
             mkdir(t.dir_.Path("folder").c_str(), 0755);
             return t.dir_.Path("folder");
         },
         false, 0, "フォルダーです。"},
        {"a missing folder", [](Destination& t) { return t.dir_.Path("no/such/dst.bmp"); }, false, 0,
         "フォルダーが見つかりません。"},
        {"a file taken for a folder", [](Destination& t) { return t.src_ + "/dst.bmp"; }, false, 0,
         "パスの途中にフォルダーでないものがあります。"},
        {"a name of 256 bytes", [](Destination& t) { return t.dir_.Path(std::string(252, 'n') + ".bmp"); }, false, 0,
         "パスか名前が長すぎます。"},
        {"a loop of links",
         [](Destination& t) {
             symlink("loop2", t.dir_.Path("loop1").c_str());
             symlink("loop1", t.dir_.Path("loop2").c_str());
             return t.dir_.Path("loop1");
         },
         false, 0, "シンボリックリンクが多すぎるか、循環しています。"},
        {"a descriptor that is not open", [](Destination&) { return std::string("/dev/fd/917"); }, false, 0,
         "開いていないか、書き込み用に開いていないファイル記述子です。"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const std::string dst = refusal.make(*this);
        const std::vector<std::string> before = Entries(dir_.path());
        const mode_t mode = ModeOf(dst);
        const std::vector<uint8_t> earlier = S_ISREG(mode) ? ReadFile(dst) : std::vector<uint8_t>();
        Setting setting;
        setting.asOrdinaryUser = refusal.ordinaryUser;
        setting.fileSize = refusal.fileSize;
        const Ended run = RunTool({"--no-pause", src_, "2", dst, "12", "8"}, setting);
        EXPECT_EQ(run.status, 1) << run.signal;
        EXPECT_EQ(run.out, Echo(src_, dst) + dst + "書き込み失敗しました。\n");
        EXPECT_EQ(run.err, std::string(refusal.reason) + "\n");
        EXPECT_EQ(ModeOf(dst), mode);
        if (S_ISREG(mode)) {
            EXPECT_EQ(ReadFile(dst), earlier);
        }
        if (FileExists(dir_.Path("other.bmp"))) {
            EXPECT_EQ(ReadFile(dir_.Path("other.bmp")), earlier_);
        }
        EXPECT_EQ(Entries(dir_.path()), before);
        chmod(dir_.Path("shut").c_str(), 0755);
        for (const char* name : {"dst.bmp", "other.bmp", "locked.bmp", "loop1", "loop2"}) unlink(dir_.Path(name).c_str());
    }
}

// A standard stream or another open descriptor as the destination: the file behind it keeps
// its inode and everything it held, and the picture follows, at the descriptor's offset.
TEST_F(Destination, AnOpenDescriptorKeepsWhatItsFileHeldAndGetsThePictureAfterIt) {
    struct Stream {
        const char* name;
        bool append;     // opened as >> opens, else as 1<> does and moved to the end
        bool standard;   // the tool's standard output, else an extra descriptor
        std::string path;  // for an extra descriptor, its number follows
    };
    const Stream streams[] = {
        {"/dev/stdout, appending", true, true, "/dev/stdout"},
        {"/dev/stdout, at the end", false, true, "/dev/stdout"},
        {"/proc/self/fd/1, appending", true, true, "/proc/self/fd/1"},
        {"/dev/fd/N, appending", true, false, "/dev/fd/"},
        {"/dev/fd/N, at the end", false, false, "/dev/fd/"},
        {"/proc/self/fd/N, at the end", false, false, "/proc/self/fd/"},
    };
    const std::string prior = "precious log line\n";
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        const std::string log = dir_.Path("log.txt");
        WriteFile(log, std::vector<uint8_t>(prior.begin(), prior.end()));
        const int fd = open(log.c_str(), O_WRONLY | (stream.append ? O_APPEND : 0));
        ASSERT_GE(fd, 3);
        if (!stream.append) lseek(fd, 0, SEEK_END);
        struct stat before{};
        fstat(fd, &before);
        const std::string dst = stream.standard ? stream.path : stream.path + std::to_string(fd);
        const int quiet = open("/dev/null", O_WRONLY);
        const Ended run = WaitForTool(StartTool({"--no-pause", src_, "2", dst, "12", "8"}, {}, stream.standard ? fd : quiet, quiet));
        close(quiet);
        close(fd);
        EXPECT_EQ(run.status, 0) << run.signal;
        // The lines of a run whose standard output carries the picture go to standard error.
        const std::string text = prior + std::string(picture_.begin(), picture_.end());
        EXPECT_EQ(ReadFile(log), std::vector<uint8_t>(text.begin(), text.end()));
        struct stat after{};
        stat(log.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        unlink(log.c_str());
    }
}

// Removes the folder `name` in `at` with everything in it, through descriptors, so that its
// depth does not matter.
void RemoveTree(int at, const std::string& name) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(at, name.c_str(), 0);
        return;
    }
    DIR* folder = fdopendir(fd);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    for (const std::string& n : names) RemoveTree(fd, n);
    closedir(folder);
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

ino_t InodeOf(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// Long paths: a destination of 4,090 characters, and a folder reached through links whose
// full path is longer than PATH_MAX. Each is replaced atomically, a new file taking the name.
TEST_F(Destination, ALongPathOrAFolderDeeperThanPathMaxIsReplacedAtomically) {
    std::string folder = dir_.path();
    while (folder.size() < 4084) {
        folder += "/" + std::string(std::min<std::size_t>(200, 4084 - folder.size() - 1), 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    const std::string longPath = folder + "/d.bmp";
    ASSERT_EQ(longPath.size(), 4090u);

    // Two chains of 20 folders of 200-character names, each reached by a relative link: the
    // folder at the end lies more than 8,000 characters deep.
    const std::string step(200, 'd');
    std::string chain;
    for (int i = 0; i < 20; ++i) chain += (i ? "/" : "") + step;
    int at = open(dir_.path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_EQ(mkdir(dir_.Path("deep").c_str(), 0755), 0);
    ASSERT_EQ(symlink(("deep/" + chain).c_str(), dir_.Path("a").c_str()), 0);
    int fd = openat(at, "deep", O_PATH | O_DIRECTORY);
    for (int link = 0; link < 2; ++link) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(mkdirat(fd, step.c_str(), 0755), 0);
            const int next = openat(fd, step.c_str(), O_PATH | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        if (link == 0) {
            ASSERT_EQ(symlinkat(chain.c_str(), fd, "b"), 0);
        }
    }
    close(fd);
    const std::string deepPath = dir_.Path("a/b/d.bmp");

    for (const std::string& dst : {longPath, deepPath}) {
        SCOPED_TRACE(dst.size());
        for (bool existing : {false, true}) {
            if (existing) MakeFile(dst, earlier_, 0640, false);
            const ino_t before = InodeOf(dst);
            const Ended run = RunTool({"--no-pause", src_, "2", dst, "12", "8"});
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(ReadFile(dst), picture_);
            if (existing) {
                EXPECT_NE(InodeOf(dst), before);
                EXPECT_EQ(ModeOf(dst), S_IFREG | 0640);
            }
            std::string folderOf = dst.substr(0, dst.rfind('/'));
            for (const std::string& name : Entries(folderOf)) EXPECT_EQ(name.find(".sdfgen"), std::string::npos) << name;
            unlink(dst.c_str());
        }
    }
    RemoveTree(at, "deep");
    close(at);
}

// How a forked child ended.
struct ChildEnd {
    int status = -1;  // its exit status, or -1 when a signal ended it
    int signal = 0;
};

// Runs `body` in a forked child, without core files, its value the child's exit status.
ChildEnd InChild(const std::function<int()>& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Bytes of a content whose pieces differ.
std::vector<uint8_t> Pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
    return bytes;
}

constexpr std::size_t kPiece = 16384;

// Hands out the content in pieces of kPiece bytes, calling `step()` once `at` bytes are out
// (after the last piece for the whole size).
sdfgen::ByteSource HandOut(const std::vector<uint8_t>& content, std::size_t at, std::function<void()> step) {
    return [&content, at, step](const sdfgen::ByteSink& write) {
        for (std::size_t done = 0;; done += kPiece) {
            if (done == at) step();
            if (done >= content.size()) return true;
            if (!write(content.data() + done, std::min(kPiece, content.size() - done))) return false;
        }
    };
}

// The routes a save takes to a regular file.
enum class Route { kUnnamed, kNamed, kCopied, kInPlace };

const char* RouteName(Route route) {
    switch (route) {
    case Route::kUnnamed: return "unnamed temporary";
    case Route::kNamed: return "named temporary";
    case Route::kCopied: return "unnamed temporary copied into a named one";
    case Route::kInPlace: return "in place";
    }
    return "";
}

// Limits the temporaries as the route wants.
void TakeRoute(Route route) {
    sdfgen::LimitTemporaries(route == Route::kNamed    ? sdfgen::Temporaries::kNamedOnly
                             : route == Route::kCopied ? sdfgen::Temporaries::kUnnamedUnlinkable
                                                       : sdfgen::Temporaries::kAny);
}

// Signals whose default ends the process, raised by the producer itself before the first byte,
// half way and after the last: a temporary is abandoned, the destination as it was; an in-place
// rewrite is abandoned before its first byte and finished once begun; the signal then ends the
// process, and no temporary remains.
TEST_F(Destination, AnEndingSignalAbandonsTheSaveOrFinishesARewriteBegun) {
    const std::vector<uint8_t> content = Pattern(20 * kPiece);
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGABRT, SIGRTMIN, SIGRTMAX};
    if (UnderEmulator()) {
        signals.pop_back();
        std::printf("SIGRTMAX left out: qemu-user cannot deliver it\n");
    }
    const std::string dst = dir_.Path("dst.bin"), other = dir_.Path("other.bin");
    for (Route route : {Route::kUnnamed, Route::kNamed, Route::kCopied, Route::kInPlace}) {
        for (std::size_t at : {std::size_t{0}, content.size() / 2, content.size()}) {
            for (int signal : signals) {
                SCOPED_TRACE(std::string(RouteName(route)) + ", signal " + std::to_string(signal) + " at byte " +
                             std::to_string(at));
                MakeFile(dst, earlier_, 0644, false);
                if (route == Route::kInPlace) {
                    ASSERT_EQ(link(dst.c_str(), other.c_str()), 0);
                }
                const ChildEnd end = InChild([&] {
                    // As the tool finds it, whatever the test runner ignores or blocks.
                    ::signal(signal, SIG_DFL);
                    sigset_t one;
                    sigemptyset(&one);
                    sigaddset(&one, signal);
                    sigprocmask(SIG_UNBLOCK, &one, nullptr);
                    TakeRoute(route);
                    return sdfgen::WriteFileAtomically(dst, content.size(), HandOut(content, at, [signal] { raise(signal); })) ? 10 : 11;
                });
                EXPECT_EQ(end.signal, signal) << end.status;
                const bool finished = route == Route::kInPlace && at > 0;
                EXPECT_EQ(ReadFile(dst), finished ? content : earlier_);
                if (route == Route::kInPlace) {
                    EXPECT_EQ(ReadFile(other), finished ? content : earlier_);
                }
                const std::vector<std::string> names =
                    route == Route::kInPlace ? std::vector<std::string>{"dst.bin", "other.bin", "src.bmp"}
                                             : std::vector<std::string>{"dst.bin", "src.bmp"};
                EXPECT_EQ(Entries(dir_.path()), names);
                unlink(dst.c_str());
                unlink(other.c_str());
            }
        }
    }
}

// A file size limit lowered while the bytes are written: the write fails with EFBIG and the
// save reports it, rather than SIGXFSZ ending the process; a temporary leaves nothing behind.
TEST_F(Destination, AFileSizeLimitReachedPartWayFailsTheSaveWithEFBIG) {
    const std::vector<uint8_t> content = Pattern(20 * kPiece);
    const std::string dst = dir_.Path("dst.bin"), other = dir_.Path("other.bin");
    for (Route route : {Route::kUnnamed, Route::kNamed, Route::kCopied, Route::kInPlace}) {
        SCOPED_TRACE(RouteName(route));
        MakeFile(dst, earlier_, 0644, false);
        if (route == Route::kInPlace) {
            ASSERT_EQ(link(dst.c_str(), other.c_str()), 0);
        }
        const ChildEnd end = InChild([&] {
            TakeRoute(route);
            const auto lower = [] {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = kPiece;
                setrlimit(RLIMIT_FSIZE, &limit);
            };
            if (sdfgen::WriteFileAtomically(dst, content.size(), HandOut(content, 2 * kPiece, lower))) return 10;
            return errno == EFBIG ? 0 : 11;
        });
        EXPECT_EQ(end.status, 0) << end.signal;
        if (route != Route::kInPlace) {
            EXPECT_EQ(ReadFile(dst), earlier_);
        }
        for (const std::string& name : Entries(dir_.path())) EXPECT_EQ(name.find(".sdfgen"), std::string::npos) << name;
        unlink(dst.c_str());
        unlink(other.c_str());
    }
}

// Without /proc (a container or chroot that has none): the unnamed temporary is linked through
// its descriptor where the caller may, and its bytes go to a named one where it may not.
TEST_F(Destination, ASaveWorksWithoutProc) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs over /proc in a mount namespace of its own";
    const std::vector<uint8_t> content = Pattern(7 * kPiece + 5);
    for (bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody, without CAP_DAC_READ_SEARCH" : "as root");
        const std::string dst = dir_.Path("dst.bin");
        MakeFile(dst, earlier_, 0640, asNobody);
        const ino_t before = InodeOf(dst);
        const ChildEnd end = InChild([&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) {
                return 77;
            }
            if (access("/proc/self/fd", F_OK) == 0) return 12;
            if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 13;
            return sdfgen::WriteFileAtomically(dst, content.size(), HandOut(content, content.size() + 1, [] {})) ? 0 : 11;
        });
        if (end.status == 77) GTEST_SKIP() << "cannot make a mount namespace with its own /proc here (unshare or mount refused)";
        EXPECT_EQ(end.status, 0) << end.signal;
        EXPECT_EQ(ReadFile(dst), content);
        EXPECT_NE(InodeOf(dst), before);
        EXPECT_EQ(ModeOf(dst), S_IFREG | 0640);
        EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"dst.bin", "src.bmp"}));
        unlink(dst.c_str());
    }
}

}  // namespace
