#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "history/history.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::At;
using testing::HistoryIn;
using testing::NewFlags;
using testing::OpenOrFail;
using testing::ReadBytes;
using testing::Rows;
using testing::ScratchFolder;

using testing::kSource;

// Runs work on a thread of its own without the powers that let root ignore file permissions
// (capabilities belong to a thread on Linux), so a read-only folder is read-only for it too.
void WithoutRootPowers(const std::function<void()>& work) {
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) == 0) {
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
      }
      syscall(SYS_capset, &header, data);
    }
    work();
  }).join();
}

// Many rows with long titles: enough to need far more room than the full-disk limit leaves.
std::vector<HarvestedRow> ManyRows() {
  std::vector<HarvestedRow> rows = Rows({"a"});
  for (int i = 0; i < 3000; ++i) {
    rows.push_back({i + 2, std::string(200, 'x') + std::to_string(i), "12-15",
                    "http://example.test/many/" + std::to_string(i)});
  }
  return rows;
}

// Writes beyond the limit fail with "file too large" instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

// Holds the write lock from a second connection, as another program in the middle of a run.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& file) {
    sqlite3_open(file.string().c_str(), &db_);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~LockHolder() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(HistoryFaults, AFailedRunIsReportedAndLosesNothingAlreadyRecorded) {
  struct Fault {
    const char* name;
    // Puts the fault in place for as long as the returned guard lives.
    std::function<std::shared_ptr<void>(const ScratchFolder&)> apply;
    bool asUser;            // run without root's powers over permissions
    const char* errorText;  // part of the one-line message
  };
  const Fault faults[] = {
      {"read-only folder",
       [](const ScratchFolder& folder) {
         std::filesystem::permissions(folder.Path(),
                                      std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
         return std::shared_ptr<void>(nullptr, [&folder](void*) {
           std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write,
                                        std::filesystem::perm_options::add);
         });
       },
       true, "folder is read-only"},
      {"full disk", [](const ScratchFolder&) { return std::make_shared<FileSizeLimit>(64 * 1024); },
       false, "could not write to the disk"},
      {"locked beyond the busy timeout",
       [](const ScratchFolder& folder) { return std::make_shared<LockHolder>(HistoryIn(folder)); },
       false, "in use by another program"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ScratchFolder folder;
    OpenOrFail(HistoryIn(folder))->Record(kSource, Rows({"a", "b"}), At(0), "cli");

    {
      const auto guard = fault.apply(folder);
      const auto attempt = [&] {
        OpenedHistory opened = History::Open(HistoryIn(folder), {std::chrono::milliseconds(200)});
        std::string error = opened.error;
        if (opened.history) {
          const std::vector<HarvestedRow> rows = ManyRows();
          const RecordResult result = opened.history->Record(kSource, rows, At(60), "cli");
          EXPECT_FALSE(result.recorded);
          EXPECT_EQ(result.rows.size(), rows.size());
          EXPECT_EQ(result.NewCount(), 0);
          error = result.error;
        }
        EXPECT_NE(error.find(fault.errorText), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
      };
      fault.asUser ? WithoutRootPowers(attempt) : attempt();
    }

    // The file opens cleanly, holds exactly what it held, and the next run records as usual.
    auto history = OpenOrFail(HistoryIn(folder));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->List({}).entries.size(), 2u);
    const RecordResult next = history->Record(kSource, Rows({"n", "a"}), At(120), "cli");
    EXPECT_TRUE(next.recorded) << next.error;
    EXPECT_EQ(NewFlags(next), std::vector<bool>({true, false}));
  }
}

TEST(HistoryFaults, ADamagedFileIsMovedAsideAndAFreshHistoryStarted) {
  struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path&)> apply;
  };
  const Damage damages[] = {
      {"not SQLite at all",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::trunc) << "name = \"not a database\"\n";
       }},
      {"a page overwritten",
       [](const std::filesystem::path& file) {
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(3 * 4096);
         out << std::string(4096, '\xA5');
       }},
      {"cut short",
       [](const std::filesystem::path& file) {
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ScratchFolder folder;
    {
      std::vector<std::string> keys;
      for (int i = 0; i < 400; ++i)
        keys.push_back("item-" + std::to_string(i));
      OpenOrFail(HistoryIn(folder))->Record(kSource, Rows(keys), At(0), "cli");
    }
    damage.apply(HistoryIn(folder));
    const std::string damagedBytes = ReadBytes(HistoryIn(folder));

    OpenedHistory opened = History::Open(HistoryIn(folder));
    ASSERT_TRUE(opened.history) << opened.error;
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("history.sqlite3.corrupt-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(history\.sqlite3\.corrupt-\d{8}-\d{6})")));
    EXPECT_TRUE(ReadBytes(aside[0]) == damagedBytes);
    EXPECT_NE(opened.notice.find(aside[0].filename().string()), std::string::npos) << opened.notice;

    const RecordResult fresh =
        opened.history->Record(kSource, Rows({"item-1", "b"}), At(60), "cli");
    EXPECT_TRUE(fresh.recorded) << fresh.error;
    EXPECT_TRUE(fresh.firstRun);
    opened.history.reset();
    // Told once: the fresh file opens without a notice.
    EXPECT_EQ(OpenOrFail(HistoryIn(folder))->List({}).entries.size(), 2u);
  }
}

// A run on a read-only history leaves SQLite's index ("-shm") read-only, as the file was. Once
// the file can be written again, runs record again; the message of a refused write names the
// file that is read-only, also when it is the index of another user that cannot be put right.
TEST(HistoryFaults, ReadOnlyFilesAreNamedAndAHistoryMadeWritableRecordsAgain) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  OpenOrFail(HistoryIn(folder))->Record(kSource, Rows({"a"}), At(0), "cli");
  const fs::path index = HistoryIn(folder).string() + "-shm";
  const auto record = [&](const char* key, int minute) {
    RecordResult result;
    WithoutRootPowers([&] {
      OpenedHistory opened = History::Open(HistoryIn(folder));
      if (!opened.history) {
        result.error = opened.error;
        return;
      }
      result = opened.history->Record(kSource, Rows({key}), At(minute * 60), "cli");
    });
    return result;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

  fs::permissions(HistoryIn(folder), readOnly);
  const RecordResult refused = record("b", 1);
  EXPECT_FALSE(refused.recorded);
  EXPECT_NE(refused.error.find(HistoryIn(folder).string() + " is read-only"), std::string::npos)
      << refused.error;
  ASSERT_TRUE(fs::exists(index));
  EXPECT_EQ(fs::status(index).permissions() & fs::perms::owner_write, fs::perms::none);

  fs::permissions(HistoryIn(folder), fs::perms::owner_write, fs::perm_options::add);
  const RecordResult again = record("c", 2);
  EXPECT_TRUE(again.recorded) << again.error;

  // The last connection to close removed the index; another user's read-only one stands there.
  std::ofstream(index).close();
  fs::permissions(index, readOnly);
  ASSERT_EQ(::chown(index.c_str(), 65534, 65534), 0);
  const RecordResult foreign = record("d", 3);
  EXPECT_FALSE(foreign.recorded);
  EXPECT_NE(foreign.error.find(index.string() + " is read-only"), std::string::npos)
      << foreign.error;
}

// SQLite would make its journal beside any path ("/dev/null-journal"): only a regular file, or
// none yet, is used.
TEST(HistoryFaults, APathThatIsNoRegularFileIsNotUsed) {
  const OpenedHistory opened = History::Open("/dev/null");
  EXPECT_FALSE(opened.history);
  EXPECT_NE(opened.error.find("/dev/null is not a regular file"), std::string::npos)
      << opened.error;
  for (const char* sidecar : {"/dev/null-journal", "/dev/null-wal", "/dev/null-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(sidecar)) << sidecar;
  }
}

}  // namespace
}  // namespace harvester
