// The data root: one game per folder, temporary files of our own, and reads that neither
// block nor run away on files that are not plain files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Json.h"
#include "platform/FolderFiles.h"
#include "support/Fakes.h"

namespace fs = std::filesystem;
using platform::Folder;
using platform::RootClaim;

namespace {

// The error code keeps a folder that cannot be opened from throwing: it yields an empty set, so an
// empty result alone does not prove that the folder exists.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

// For tests that check only the outcome; the reason text is dropped.
RootClaim claim(platform::Files& f) {
    std::string why;
    return f.claimRoot(why);
}

// A child process that claims `root`, optionally starts a write that never finishes, tells
// the parent it got there, and waits to be killed.
pid_t childHolding(const std::string& root, bool midWrite) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Static, so that the hook below, a lambda without captures, can reach the pipe.
        static int signalFd;
        signalFd = pipeFds[1];
        auto* files = new platform::FolderFiles(root);
        std::string why;
        // _exit skips the exit handlers and stream buffers inherited from the test process. It
        // also closes the pipe's last write end, which the parent sees as end of file.
        if (files->claimRoot(why) != RootClaim::Ready) ::_exit(1);
        if (midWrite) {
            // The hook runs once the temporary file exists but before it replaces the record, so
            // blocking here freezes the write between the two.
            files->failWrites = [](const std::string&) {
                (void)!::write(signalFd, "w", 1);
                // A handled signal makes pause return, hence the loop; the return after it only
                // gives the lambda its type.
                for (;;) ::pause();
                return true;
            };
            files->writeAtomic(Folder::Documents, "settings.json", "{\"bestScore\": 2}");
        }
        (void)!::write(signalFd, "r", 1);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    char c;
    // Blocks until the child has reached its waiting point or died. The parent has closed its own
    // write end first; otherwise a child that exits early would leave this read waiting forever.
    // Which letter arrives does not matter.
    bool reached = ::read(pipeFds[0], &c, 1) == 1;
    ::close(pipeFds[0]);
    return reached ? pid : -1;
}

// SIGKILL cannot be caught, so no destructor or cleanup runs in the child. Waiting for it means
// that its descriptors are closed before the caller claims the root again.
void kill9(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
}

}  // namespace

TEST(DataRoot, OneHolderAtATimeAndAKilledHolderNeverBlocks) {
    testsupport::TempFiles first;
    ASSERT_EQ(claim(first), RootClaim::Ready);
    EXPECT_EQ(claim(first), RootClaim::Ready) << "claiming again while holding it";
    {
        // A second object in the same process must be refused too, so a lock that only tells
        // processes apart would not pass.
        platform::FolderFiles second(first.root());
        std::string why;
        EXPECT_EQ(second.claimRoot(why), RootClaim::InUse);
        EXPECT_NE(why.find("in use"), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    }
    // Released with its holder.
    const std::string root = first.root() + "-next";
    {
        platform::FolderFiles a(root);
        ASSERT_EQ(claim(a), RootClaim::Ready);
    }
    // The first holder went out of scope above, and its destruction alone must free the root.
    platform::FolderFiles b(root);
    EXPECT_EQ(claim(b), RootClaim::Ready);

    // Another process holds it until it is killed; its lock dies with it.
    testsupport::TempFiles shared;
    pid_t child = childHolding(shared.root(), false);
    ASSERT_GT(child, 0);
    platform::FolderFiles whileHeld(shared.root());
    EXPECT_EQ(claim(whileHeld), RootClaim::InUse);
    kill9(child);
    // The object that was refused a moment ago succeeds now: a refusal is not remembered.
    EXPECT_EQ(claim(whileHeld), RootClaim::Ready);
    std::error_code ec;
    // This root lies beside the first one's folder, not inside it, so it is removed separately.
    fs::remove_all(root, ec);
}

TEST(DataRoot, NotAFolderIsUnusable) {
    testsupport::TempFiles files;
    const std::string plain = files.path(Folder::Documents, "plain");
    ASSERT_TRUE(files.writeAtomic(Folder::Documents, "plain", "x"));
    // No path at all, a path that is a plain file, and a path that would need a plain file as its
    // parent.
    for (const std::string& root : {std::string(), plain, plain + "/below"}) {
        SCOPED_TRACE(root);
        platform::FolderFiles f(root);
        std::string why;
        EXPECT_EQ(f.claimRoot(why), RootClaim::Unusable);
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(files.read(Folder::Documents, "plain").value_or(""), "x");
}

TEST(DataRoot, AKillMidWriteLeavesTheOldFileAndTheNextClaimRemovesTheTemporary) {
    testsupport::TempFiles files;
    const fs::path docs = fs::path(files.root()) / "documents";
    // Written without claiming the root: a claim held here would make the child's own claim fail,
    // and childHolding would return -1.
    ASSERT_TRUE(files.writeAtomic(Folder::Documents, "settings.json", "{\"bestScore\": 1}"));
    pid_t child = childHolding(files.root(), true);
    ASSERT_GT(child, 0);
    kill9(child);
    EXPECT_EQ(namesIn(docs).size(), 2u) << "the record and the temporary file the kill cut short";
    ASSERT_EQ(claim(files), RootClaim::Ready);
    EXPECT_EQ(namesIn(docs), std::set<std::string>{"settings.json"});
    EXPECT_EQ(files.read(Folder::Documents, "settings.json").value_or(""), "{\"bestScore\": 1}");
}

TEST(DataRoot, ClaimRemovesOnlyOurTemporaryFiles) {
    testsupport::TempFiles files;
    const fs::path docs = fs::path(files.root()) / "documents", caches = fs::path(files.root()) / "caches";
    // Of these six, the three ending in .tmp must go. "keep.tmpl" only contains those letters, so
    // it stays.
    for (const char* n : {"settings.json", "settings.json.tmp", "settings-repaired-20261222-120000.json.tmp",
                          "settings.json.4242-7.tmp", "keep.tmpl", "notes.txt"})
        ASSERT_TRUE(files.writeAtomic(Folder::Documents, n, "x"));
    ASSERT_TRUE(files.writeAtomic(Folder::Caches, "config.json.3.part", "x"));
    // A folder stays even when its name ends like a temporary file's.
    fs::create_directory(docs / "folder.tmp");
    ASSERT_EQ(claim(files), RootClaim::Ready);
    EXPECT_EQ(namesIn(docs), (std::set<std::string>{"settings.json", "keep.tmpl", "notes.txt", "folder.tmp"}));
    EXPECT_TRUE(namesIn(caches).empty());
}

TEST(AtomicReplace, EachWriteHasATemporaryOfItsOwn) {
    // A second writer that starts while the first is halfway must not empty the first's
    // temporary file: both writes succeed and the file holds one of them whole.
    static testsupport::TempFiles* files;
    // The hook captures nothing, so what it shares with the test is static and is reset below for
    // each run.
    static std::set<std::string> temporaries;
    static int writes;
    testsupport::TempFiles f;
    files = &f;
    temporaries.clear();
    writes = 0;
    f.failWrites = [](const std::string& tmp) {
        temporaries.insert(tmp);
        // Counted before the nested write, whose own call of this hook then sees 2 and does not
        // start a third.
        if (++writes == 1) {
            EXPECT_TRUE(files->writeAtomic(Folder::Documents, "settings.json", "{\"second\": true}"));
        }
        EXPECT_EQ(fs::path(tmp).parent_path(), fs::path(files->root()) / "documents");
        EXPECT_TRUE(platform::FolderFiles::isTemporaryName(fs::path(tmp).filename().string()));
        // False lets the write go on; true would make it fail.
        return false;
    };
    EXPECT_TRUE(f.writeAtomic(Folder::Documents, "settings.json", "{\"first\": true, \"longer\": 12345}"));
    EXPECT_EQ(temporaries.size(), 2u);
    // The nested write finishes inside the hook, so the outer one replaces the file last and its
    // text is what remains.
    EXPECT_EQ(f.read(Folder::Documents, "settings.json").value_or(""), "{\"first\": true, \"longer\": 12345}");
    EXPECT_EQ(namesIn(fs::path(f.root()) / "documents"), std::set<std::string>{"settings.json"});
}

// The online account's token is a secret: its file is the player's alone, also when it replaces
// one an older version wrote for everyone to read.
TEST(AtomicReplace, APrivateFileIsReadableByThePlayerAlone) {
    testsupport::TempFiles files;
    ASSERT_TRUE(files.writeAtomic(Folder::Documents, "online-account.json", "{}"));
    ASSERT_TRUE(files.writePrivate(Folder::Documents, "online-account.json", "{\"token\":\"t\"}"));
    struct stat st {};
    ASSERT_EQ(::stat(files.path(Folder::Documents, "online-account.json").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(files.read(Folder::Documents, "online-account.json").value_or(""), "{\"token\":\"t\"}");
}
