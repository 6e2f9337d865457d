// Login click to the main window with a long call history: the real program,
// started as a user starts it against the fake service, with 10,000, 100,000
// and 1,000,000 call rows of the user in its db.s3db (target: flat, within
// 10 % of the 10,000-row figure). The first login on a file adds the
// program's indexes and is printed apart; then the median of several.
// Run by hand: build/bench/records_bench [logins per size]
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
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

// A history as calls make it: mostly new numbers, a third of the calls to
// one of the numbers called lately.
bool WriteHistory(const std::string& file, int rows) {
  CDbSQLite db;
  if (!db.Open(file)) return false;
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  const std::unique_ptr<CSqlStatement> insert =
      db.Prepare("INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) VALUES(?,?,?,?,NULL,'soft')");
  std::mt19937 random(11);
  std::vector<std::string> recent;
  for (int i = 0; i < rows; ++i) {
    std::string number;
    if (!recent.empty() && random() % 3 == 0) {
      number = recent[random() % recent.size()];
    } else {
      number = "0" + std::to_string(2000000000 + random() % 900000000);
      if (recent.size() < 200)
        recent.push_back(number);
      else
        recent[random() % recent.size()] = number;
    }
    insert->Bind(1, number);
    insert->Bind(2, i % 10 == 9 ? "someone" : "bench");
    insert->Bind(3, random() % 2 ? "1" : "0");
    insert->Bind(4, "05-17 10:42");
    if (!insert->Execute()) return false;
  }
  return transaction.Commit();
}

std::optional<double> LoginToMain(const std::string& folder,
                                  const std::vector<std::pair<std::string, std::string>>& environment) {
  bench::ProgramProcess program;
  if (!program.Start({bench::ProgramPath(), {}, folder, environment}) || !program.WaitFor("frame", 60s))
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

}  // namespace

int main(int argc, char** argv) {
  const int logins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  kivola::test::FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  QTemporaryDir home;
  QTemporaryDir runtime;
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.path().toStdString()},
      {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"KIVOLA_SIP_BIND", "127.0.0.1"},
  };
  double base = 0;
  for (const int rows : {10000, 100000, 1000000}) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    if (!bench::PrepareRunFolder(path, service.HttpBase()) || !WriteHistory(path + "/db.s3db", rows)) {
      std::fprintf(stderr, "the history of %d rows was not written\n", rows);
      return 1;
    }
    const std::optional<double> first = LoginToMain(path, environment);
    std::vector<double> times;
    for (int i = 0; i < logins; ++i) {
      if (const std::optional<double> ms = LoginToMain(path, environment)) times.push_back(*ms);
    }
    if (!first || times.empty()) {
      std::fprintf(stderr, "%d rows: the program did not reach its main window\n", rows);
      return 1;
    }
    const double median = bench::Median(times);
    if (rows == 10000) base = median;
    std::printf(
        "%8d call rows: login click to main window %6.1f ms (median of %zu; %.2fx the 10,000-row figure; "
        "target within 1.10x); the first login on the file, which adds the indexes, %.1f ms\n",
        rows, median, times.size(), median / base, *first);
  }
  return 0;
}
