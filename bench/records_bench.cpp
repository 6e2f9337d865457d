// Login click to the main window over a long call history: the real program,
// started as a user starts it against the fake service, with 10,000, 100,000
// and 1,000,000 call rows in its db.s3db (a tenth of them another user's), in
// three shapes of history. Each figure is the median of several logins, taken
// in turns over the three sizes, beside the 10,000-row figure of the same
// history (target: at most 1.2x). The files are written as an older build
// leaves them: the first login on each adds the program's indexes and the
// summary of the records (numbers and counts), and is printed apart.
// Run by hand: build/bench/records_bench [logins per file]
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_process.h"
#include "session/database.h"
#include "tests/support/fake_service.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"}]})";

constexpr int kSizes[] = {10000, 100000, 1000000};

std::string Number(unsigned value) { return "0" + std::to_string(2000000000 + value % 900000000); }

// The number of the next call, drawn from what came before.
using NextNumber = std::function<std::string(std::mt19937&)>;

struct History {
  const char* name;
  std::function<NextNumber()> start;  // a history from its first call
};

// Mostly new numbers, a third of the calls to one of the numbers called
// lately.
NextNumber MostlyNew() {
  auto recent = std::make_shared<std::vector<std::string>>();
  return [recent](std::mt19937& random) {
    if (!recent->empty() && random() % 3 == 0) return (*recent)[random() % recent->size()];
    std::string number = Number(random());
    if (recent->size() < 200)
      recent->push_back(number);
    else
      (*recent)[random() % recent->size()] = number;
    return number;
  };
}

// Each call to one of the user's `count` numbers: new numbers early on, and
// once the history is long, every call to a number called before.
NextNumber KnownNumbers(unsigned count) {
  return [count](std::mt19937& random) { return Number(1000003u * (random() % count)); };
}

// A history as an older build leaves it: the tables it was made with, no
// index, no summary.
bool WriteHistory(const std::string& file, int rows, const NextNumber& next) {
  CDbSQLite db;
  if (!db.Open(file)) return false;
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  const std::unique_ptr<CSqlStatement> insert =
      db.Prepare("INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) VALUES(?,?,?,?,NULL,'soft')");
  std::mt19937 random(11);
  for (int i = 0; i < rows; ++i) {
    insert->Bind(1, next(random));
    insert->Bind(2, i % 10 == 9 ? "someone" : "bench");
    insert->Bind(3, random() % 2 ? "1" : "0");
    insert->Bind(4, "05-17 10:42");
    if (!insert->Execute()) return false;
  }
  return transaction.Commit();
}

int DistinctNumbers(const std::string& file) {
  CDbSQLite db;
  if (!db.Open(file)) return -1;
  const std::unique_ptr<CSqlStatement> query =
      db.Prepare("SELECT COUNT(DISTINCT callphone) FROM usercdr WHERE username='bench'");
  int count = -1;
  while (query->NextRow()) count = std::atoi(query->ColumnText(0).c_str());
  return count;
}

std::optional<double> LoginToMain(const std::string& folder, const bench::ProgramHome::Environment& environment) {
  bench::ProgramProcess program;
  // Its console lines (no sound device here) would only break up the figures.
  if (!program.Start({bench::ProgramPath(), {}, folder, environment, true, true}) || !program.WaitFor("frame", 60s))
    return std::nullopt;
  // The SIP engine loads after the first frame and a login waits for it:
  // pressed once it is in, the figure is the login's own.
  std::this_thread::sleep_for(3s);
  program.Send("login bench bench1");
  const std::optional<long long> pressed = program.WaitForTime("pressed login", 60s);
  program.Send("wait-main");
  const std::optional<long long> main = program.WaitForTime("main", 120s);
  if (!pressed || !main) return std::nullopt;
  return (*main - *pressed) / 1e6;
}

struct HistoryFile {
  int rows;
  std::unique_ptr<QTemporaryDir> folder;
  std::vector<double> logins;
};

}  // namespace

int main(int argc, char** argv) {
  const int logins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  kivola::test::FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  const bench::ProgramHome home;
  const bench::ProgramHome::Environment environment = home.Settings();
  const History histories[] = {
      {"mostly new numbers (a third of the calls to the 200 latest)", MostlyNew},
      {"20,000 numbers, the recent calls to numbers called before", [] { return KnownNumbers(20000); }},
      {"30 numbers", [] { return KnownNumbers(30); }},
  };
  for (const History& history : histories) {
    std::printf("%s:\n", history.name);
    std::vector<HistoryFile> files;
    for (const int rows : kSizes) {
      HistoryFile file{rows, std::make_unique<QTemporaryDir>(), {}};
      const std::string path = file.folder->path().toStdString();
      if (!bench::PrepareRunFolder(path, service.HttpBase()) ||
          !WriteHistory(path + "/db.s3db", rows, history.start())) {
        std::fprintf(stderr, "the history of %d rows was not written\n", rows);
        return 1;
      }
      const int distinct = DistinctNumbers(path + "/db.s3db");
      const std::optional<double> first = LoginToMain(path, environment);
      if (!first) {
        std::fprintf(stderr, "%d rows: the program did not reach its main window\n", rows);
        return 1;
      }
      std::printf(
          "  %8d call rows, %6d numbers of the user: the first login, which adds the indexes and the "
          "summary, %.1f ms\n",
          rows, distinct, *first);
      std::fflush(stdout);
      files.push_back(std::move(file));
    }
    // In turns, each round starting at another size, so a change of the
    // machine's load falls on every size alike.
    for (int round = 0; round < logins; ++round) {
      for (std::size_t turn = 0; turn < files.size(); ++turn) {
        HistoryFile& file = files[(turn + static_cast<std::size_t>(round)) % files.size()];
        if (const std::optional<double> ms = LoginToMain(file.folder->path().toStdString(), environment)) {
          file.logins.push_back(*ms);
        }
      }
    }
    double base = 0;
    for (const HistoryFile& file : files) {
      if (file.logins.empty()) {
        std::fprintf(stderr, "%d rows: the program did not reach its main window\n", file.rows);
        return 1;
      }
      const double median = bench::Median(file.logins);
      if (file.rows == kSizes[0]) base = median;
      const auto [fastest, slowest] = std::minmax_element(file.logins.begin(), file.logins.end());
      std::printf(
          "  %8d call rows: login click to main window %6.1f ms (median of %zu, %.1f to %.1f; %.2fx the "
          "10,000-row figure; target at most 1.2x)\n",
          file.rows, median, file.logins.size(), *fastest, *slowest, median / base);
    }
    std::fflush(stdout);
  }
  return 0;
}
