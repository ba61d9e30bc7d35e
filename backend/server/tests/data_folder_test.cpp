// The program and its data folder: one service per folder, files for the owner only, and
// start-up refusals that say what is wrong and where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_client.h"
#include "tovela/backend_testing/service_process.h"

namespace tovela::backend::testing {
namespace {

namespace fs = std::filesystem;
using backend_testing::ServiceProcess;
using ::testing::HasSubstr;
using ::testing::Not;

struct ProgramRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs the service program to its end. Its standard input is closed, so a service that
// wrongly starts stops again at once instead of hanging the test.
ProgramRun runServe(const std::string& dataDir) {
  const std::string command = std::string("'") + TOVELA_BACKEND_BINARY + "' serve --data '" +
                              dataDir +
                              "' --listen 127.0.0.1:0 --stop-on-stdin-eof yes </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run the service program");
  ProgramRun run;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void execSql(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A fresh folder for data the test lays out by hand.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tovela-folder-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

TEST(DataFolder, ASecondServiceOnAFolderInUseRefusesToStart) {
  ServiceProcess first;
  TestClient client(first);
  const Account a = signUp(client, "first@example.com");

  const ProgramRun second = runServe(first.dataDir());
  EXPECT_NE(second.status, 0) << second.output;
  EXPECT_THAT(second.output, HasSubstr("in use"));
  EXPECT_THAT(second.output, HasSubstr(first.dataDir()));
  EXPECT_THAT(second.output, Not(HasSubstr("listening")));

  // The first goes on serving, and once it has stopped the folder is free again.
  EXPECT_EQ(client.withToken(a.token).send("GET", "/v1/accounts/me").status, 200);
  first.restart();
  EXPECT_EQ(client.withToken(a.token).send("GET", "/v1/accounts/me").status, 200);
}

TEST(DataFolder, ItsFilesAreForTheOwnerOnly) {
  ServiceProcess service;
  signUp(TestClient(service), "private@example.com");
  for (const std::string name :
       {"", "tovela.db", "tovela.db-wal", "tovela.db-shm", "tovela.lock"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(service.dataDir()) / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
  }
}

TEST(DataFolder, AFolderThatCannotBeUsedIsNamedInTheRefusal) {
  ScratchFolder scratch;
  std::ofstream(scratch / "plain-file") << "not a folder";
  // A folder whose database exists but whose write-ahead log cannot be made.
  const std::string blocked = scratch / "blocked";
  EXPECT_EQ(runServe(blocked).status, 0);  // told to stop as it starts, it stops cleanly
  fs::remove(fs::path(blocked) / "tovela.db-wal");
  fs::create_directory(fs::path(blocked) / "tovela.db-wal");
  const std::string readOnly = scratch / "read-only";
  runServe(readOnly);
  ASSERT_TRUE(fs::exists(blocked + "/tovela.db") && fs::exists(readOnly + "/tovela.db"));
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);

  struct Case {
    const char* what;
    std::string dataDir;
    std::string named;
  };
  std::vector<Case> cases = {
      {"a file where the folder should be", scratch / "plain-file", scratch / "plain-file"},
      {"no write-ahead log", blocked, blocked + "/tovela.db"},
  };
  // Permissions do not hold the superuser back.
  if (::geteuid() != 0) cases.push_back({"a read-only folder", readOnly, readOnly});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runServe(c.dataDir);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.named));
  }
}

TEST(DataFolder, ADatabaseThatFailsItsIntegrityCheckIsRefused) {
  ServiceProcess service;
  TestClient client(service);
  const Account a = signUp(client, "damaged@example.com");
  for (int i = 0; i < 20; ++i)
    client.withToken(a.token).post("/v1/collections/families/documents",
                                   newFamily(a.uid, std::string(2000, 'n'), inviteCodeFor(i)));
  ASSERT_EQ(service.stop(), 0);

  // Garbage over every page but the first, which holds the schema.
  const std::string db = service.dataDir() + "/tovela.db";
  const auto size = fs::file_size(db);
  ASSERT_GT(size, 8 * 4096u);
  {
    std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(size - 4096, '\x5a');
  }
  try {
    service.start();
    ADD_FAILURE() << "the service started on a damaged database";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("integrity check"));
    EXPECT_THAT(e.what(), HasSubstr(db));
  }
}

TEST(DataFolder, AnUnreadableStoredDocumentIsQuotedBrieflyInTheLog) {
  ServiceProcess service;
  TestClient client(service);
  const Account a = signUp(client, "unreadable@example.com");
  ASSERT_EQ(
      client.withToken(a.token)
          .post("/v1/collections/families/documents", newFamily(a.uid, "Home", inviteCodeFor(1)))
          .status,
      200);
  ASSERT_EQ(service.stop(), 0);
  // Sound to SQLite, but the stored fields are cut off inside a long text.
  execSql(service.dataDir() + "/tovela.db",
          "UPDATE documents SET fields = '{\"name\":{\"text\":\"' || printf('%.*c', 200000, 'x')");
  service.start();

  auto r = client.withToken(a.token).post("/v1/collections/families/query", membersQuery(a.uid));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.code(), "internal");
  std::istringstream log(service.log());
  size_t longest = 0;
  for (std::string line; std::getline(log, line);) longest = std::max(longest, line.size());
  EXPECT_LT(longest, 1024u);
  EXPECT_THAT(service.log(), HasSubstr("internal error"));
}

}  // namespace
}  // namespace tovela::backend::testing
