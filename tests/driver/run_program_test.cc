// The whole run on the demo installation, in memory: its tables made by the
// data tool into a MemoryFileSystem over the embedded engine, its profiles
// and run parameters copied from examples/demo. Outputs that cannot be
// written, a second run at once and a missing run parameter file end with
// exit code 2, never with anything incomplete handed to the archiver.
#include "driver/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/record_engine.h"
#include "platform/memory_file_system.h"
#include "tests/console/fake_console.h"
#include "tests/test_support.h"
#include "tools/kavdata_cli.h"

namespace torvane {
namespace {

constexpr char kRoot[] = "R\\";
constexpr char kTemp[] = "T\\";

class RecordingLauncher : public ProcessLauncher {
 public:
  bool RunAndWait(std::string_view program) override {
    if (!WhyNotStartable(program).empty()) return false;
    started.emplace_back(program);
    return true;
  }
  std::string WhyNotStartable(std::string_view program) override {
    return missing.count(std::string(program)) != 0 ? "no such program" : "";
  }
  bool StartDetached(std::string_view program, const std::vector<std::string>& arguments) override {
    if (!WhyNotStartable(program).empty()) return false;
    std::string line(program);
    for (const std::string& argument : arguments) line += " " + argument;
    detached.push_back(line);
    return true;
  }
  std::vector<std::string> started;
  std::vector<std::string> detached;  // program and arguments of each
  std::set<std::string> missing;      // programs that cannot be started
};

std::string ReadSourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() {
    const std::filesystem::path demo = std::filesystem::path(TORVANE_SOURCE_DIR) / "examples/demo";
    for (const char* folder : {"R", "R\\LOCALE", "T", "E"}) fs_.CreateFolder(folder);
    for (const char* name : {"Pexa.ini", "Ftp.ini", "KAVTAR.EXE", "LOCALE/TORVANE1.LNG"}) {
      std::string path = std::string(kRoot) + name;
      std::replace(path.begin(), path.end(), '/', '\\');
      fs_.SetFile(path, ReadSourceFile(demo / "root" / name));
    }
    for (const char* name : {"PexaTerm.ini", "pent.tmp"}) {
      fs_.SetFile(std::string(kTemp) + name, ReadSourceFile(demo / "tmp" / name));
    }
    fs_.SetFile("description.json", ReadSourceFile(demo / "description.json"));
    kavdata::Services services{fs_, engine_};
    std::ostringstream out, err;
    const std::vector<std::string> build = {"build", "description.json", "R"};
    EXPECT_EQ(kavdata::RunKavdata(build, services, out, err), 0) << err.str();
    (void)engine_.Call(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
    environment_.values = {{"KAVROOT", kRoot}, {"KAVEXE", "E\\"}, {"KAVTMP", "T"}};
  }

  int Run() {
    Platform platform{fs_, clock_, environment_, processes_, console_, engine_};
    operator_log_.str("");
    return RunProgram(platform, operator_log_);
  }

  std::string Report() { return fs_.GetFile("T\\TORVANE1.LOG").value_or("<missing>"); }
  size_t ReportLines(std::string_view keyword) {
    size_t count = 0;
    std::istringstream lines(Report());
    for (std::string line; std::getline(lines, line);) count += line.rfind(keyword, 0) == 0;
    return count;
  }
  std::vector<std::string> Invoices() {
    std::vector<std::string> names;
    for (const DirectoryEntry& estate : fs_.Find("R\\DOCUMENT\\VER\\*")) {
      for (const DirectoryEntry& unit : fs_.Find("R\\DOCUMENT\\VER\\" + estate.name + "\\*")) {
        const std::string folder = "R\\DOCUMENT\\VER\\" + estate.name + "\\" + unit.name;
        for (const DirectoryEntry& file : fs_.Find(folder + "\\*")) {
          names.push_back(folder + "\\" + file.name);
        }
      }
    }
    return names;
  }

  MemoryFileSystem fs_;
  RecordEngine engine_{fs_};
  testing::FakeClock clock_;
  testing::FakeEnvironment environment_;
  RecordingLauncher processes_;
  testing::FakeConsole console_{25, 80};
  std::ostringstream operator_log_;
};

TEST_F(RunProgramTest, CompleteRunEndsWithZeroAndStartsTheArchiver) {
  EXPECT_EQ(Run(), 0) << operator_log_.str();
  EXPECT_EQ(Invoices().size(), 9u);
  EXPECT_EQ(ReportLines("INVOICE\t"), 9u);
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\KAVTAR"});
  EXPECT_EQ(operator_log_.str(), "");
}

TEST_F(RunProgramTest, SecondRunAtOnceWritesNothing) {
  const std::unique_ptr<File> first_run = TakeRunLock(fs_, kRoot);
  ASSERT_NE(first_run, nullptr);
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(Invoices().empty());
  EXPECT_FALSE(fs_.GetFile("T\\TAR.LST").has_value());
  EXPECT_FALSE(fs_.GetFile("T\\TORVANE1.LOG").has_value());
  EXPECT_FALSE(fs_.GetFile("T\\KAVTAR.INI").has_value());
  EXPECT_TRUE(processes_.started.empty());
  EXPECT_NE(operator_log_.str().find("the run lock " + DisplayPath("R\\TORVANE1.LCK") +
                                     " is held by another run"),
            std::string::npos);
}

TEST_F(RunProgramTest, FileListThatCannotBeWrittenIsNeverHandedOn) {
  fs_.FailWritesTo("T\\TAR.LST");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("NOT-LISTED\t"), 4u);  // the four direct debits
  EXPECT_EQ(ReportLines("NOT-COMPLETE\tT\\TAR.LST"), 1u);
  EXPECT_FALSE(fs_.GetFile("T\\KAVTAR.INI").has_value());
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\TORVANE2"});
  EXPECT_NE(operator_log_.str().find("the archiver was not started"), std::string::npos);
}

TEST_F(RunProgramTest, FileListThatCannotBeCreatedStopsBeforeTheWalk) {
  fs_.CreateFolder("T\\TAR.LST");  // a folder where the list belongs
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(Invoices().empty());
  EXPECT_EQ(ReportLines("NOT-COMPLETE\tT\\TAR.LST"), 1u);
  EXPECT_TRUE(processes_.started.empty());
}

TEST_F(RunProgramTest, ProfileThatCannotBeWrittenLeavesNoProfiles) {
  fs_.SetFile("T\\KAVHTTP.INI", "[URL]\r\nSite=old\r\n");
  fs_.FailRemovesOf("T\\KAVHTTP.INI");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("NOT-COMPLETE\tT\\KAVHTTP.INI"), 1u);
  EXPECT_FALSE(fs_.GetFile("T\\KAVTAR.INI").has_value());
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\TORVANE2"});
  EXPECT_EQ(ReportLines("END\t"), 1u);
}

TEST_F(RunProgramTest, ReportCutAtItsEndKeepsTheArchiverFromStarting) {
  EXPECT_EQ(Run(), 0);
  const size_t whole_report = Report().size();
  fs_.RemoveFile("R\\TORVANE1.LCK");
  processes_.started.clear();
  fs_.LimitSizeOf("T\\TORVANE1.LOG", whole_report - 1);  // the END line does not fit
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("INVOICE\t"), 9u);
  EXPECT_EQ(ReportLines("END\t"), 0u);
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\TORVANE2"});
  EXPECT_FALSE(fs_.GetFile("T\\KAVTAR.INI").has_value());
  EXPECT_FALSE(fs_.GetFile("T\\KAVHTTP.INI").has_value());
  EXPECT_EQ(operator_log_.str(),
            "TORVANE1: the run report could not be written completely; the archiver was not "
            "started\n");
}

// The next program cannot be started: the installation's programs folder
// lacks it, or KAVEXE is unset and the program is looked for in the root.
TEST_F(RunProgramTest, NextProgramThatCannotBeStartedIsReported) {
  struct Case {
    const char* programs_folder;  // KAVEXE
    const char* program;
  };
  for (const Case& row : {Case{"E\\", "E\\KAVTAR"}, Case{"", "KAVTAR"}}) {
    SCOPED_TRACE(row.program);
    fs_.RemoveFile("R\\TORVANE1.LCK");
    environment_.values["KAVEXE"] = row.programs_folder;
    processes_.missing = {row.program};
    processes_.started.clear();
    EXPECT_EQ(Run(), 2);
    EXPECT_TRUE(processes_.started.empty());
    const std::string report = Report();
    const size_t line =
        report.find("NOT-CHAINED\t" + std::string(row.program) + "\tno such program\r\n");
    ASSERT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.find("END\t"), line + report.substr(line).find('\n') + 1) << "END stays last";
    const std::string unset = *row.programs_folder == '\0' ? ", KAVEXE is not set" : "";
    EXPECT_EQ(operator_log_.str(), "TORVANE1: the next program " + DisplayPath(row.program) +
                                       " was not started (no such program" + unset + "); see " +
                                       DisplayPath("T\\TORVANE1.LOG") + "\n");
  }
}

// Enviament=AUTOMATIC: the sender is started from KAVEXE, detached, after
// the chain, by a run that wrote request files; a rerun that wrote none
// starts nothing.
TEST_F(RunProgramTest, AutomaticSendingStartsTheSenderAfterTheChain) {
  const std::string profile = *fs_.GetFile("R\\Pexa.ini");
  fs_.SetFile("R\\Pexa.ini", profile +
                                 "\r\n[Facturae]\r\nVersio=3.2.2\r\n[Verifactu]\r\n"
                                 "Mode=VERIFACTU\r\nEnviament=automatic\r\n");
  EXPECT_EQ(Run(), 0) << operator_log_.str() << Report();
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\KAVTAR"});
  EXPECT_EQ(processes_.detached, std::vector<std::string>{"E\\kavsend R\\"});
  fs_.RemoveFile("R\\TORVANE1.LCK");
  processes_.detached.clear();
  EXPECT_EQ(Run(), 0) << operator_log_.str() << Report();
  EXPECT_TRUE(processes_.detached.empty());

  // A sender that cannot be started is reported; the chain goes on.
  for (const DirectoryEntry& issuer : fs_.Find("R\\VERIFACTU\\*")) {
    for (const DirectoryEntry& file : fs_.Find("R\\VERIFACTU\\" + issuer.name + "\\*")) {
      fs_.RemoveFile("R\\VERIFACTU\\" + issuer.name + "\\" + file.name);
    }
  }
  fs_.RemoveFile("R\\TORVANE1.LCK");
  processes_.missing = {"E\\kavsend"};
  processes_.started.clear();
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(processes_.started, std::vector<std::string>{"E\\KAVTAR"});
  EXPECT_TRUE(processes_.detached.empty());
  EXPECT_EQ(ReportLines("VERIFACTU-NOT-SENT\tE\\kavsend\tno such program"), 1u) << Report();

  fs_.RemoveFile("R\\TORVANE1.LCK");
  fs_.SetFile("R\\Pexa.ini", profile +
                                 "\r\n[Facturae]\r\nVersio=3.2.2\r\n[Verifactu]\r\n"
                                 "Mode=VERIFACTU\r\nEnviament=SOMETIMES\r\n");
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(ReportLines("NOT-STARTED\tVerifactu Enviament\tunknown sending SOMETIMES"), 1u)
      << Report();
}

TEST_F(RunProgramTest, InvoiceThatCannotBeWrittenIsRemovedAndReported) {
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> invoices = Invoices();
  ASSERT_FALSE(invoices.empty());
  fs_.FailWritesTo(invoices[0]);
  fs_.RemoveFile("R\\TORVANE1.LCK");
  processes_.started.clear();
  EXPECT_EQ(Run(), 2);
  EXPECT_FALSE(fs_.GetFile(invoices[0]).has_value()) << "nothing cut short is left";
  EXPECT_EQ(ReportLines("NOT-WRITTEN\t" + invoices[0]), 1u);
  EXPECT_EQ(Invoices().size(), invoices.size() - 1);
}

TEST_F(RunProgramTest, MissingRunParametersAreReported) {
  fs_.RemoveFile("T\\pent.tmp");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("NO-PARAMETERS\tT\\pent.tmp"), 1u);
}

// A 3.2.2 invoice states its date as a date: a run date that is none gives
// no invoice at all, for any owner. 3.0 invoices are written as they were.
TEST_F(RunProgramTest, RunDateThatIsNoDateWritesNo322Invoice) {
  std::string parameters = fs_.GetFile("T\\pent.tmp").value_or("");
  parameters.replace(0, 10, "30/02/2026");
  fs_.SetFile("T\\pent.tmp", parameters);
  const std::string settings = fs_.GetFile("R\\Pexa.ini").value_or("");
  fs_.SetFile("R\\Pexa.ini", settings + "\r\n[Facturae]\r\nVersio=3.2.2\r\n");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("NOT-STARTED\tT\\pent.tmp\tthe run date 2026-02-30 is not a date"), 1u);
  EXPECT_TRUE(Invoices().empty());
  EXPECT_TRUE(processes_.started.empty());

  fs_.SetFile("R\\Pexa.ini", settings);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Invoices().empty());
}

TEST_F(RunProgramTest, ReportOfAnEarlierRunNeverSurvives) {
  fs_.SetFile("T\\TORVANE1.LOG", "END\t11\t9\t17087.21\r\n");
  fs_.SetLink("T\\TAR.LST");  // a link at the list's name is replaced, not followed
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Report().rfind("RUN\t", 0), 0u);
  EXPECT_EQ(fs_.KindOf("T\\TAR.LST"), PathKind::kFile);
}

TEST_F(RunProgramTest, LinkedUnitFolderGetsNoInvoice) {
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> invoices = Invoices();
  const std::string unit_folder = invoices[0].substr(0, invoices[0].rfind('\\'));
  for (const std::string& invoice : invoices) {
    if (invoice.rfind(unit_folder, 0) == 0) fs_.RemoveFile(invoice);
  }
  fs_.RemoveFolder(unit_folder);
  fs_.SetLink(unit_folder);
  fs_.RemoveFile("R\\TORVANE1.LCK");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ReportLines("NOT-WRITTEN\t" + unit_folder + "\\"), 1u);
  EXPECT_EQ(fs_.KindOf(unit_folder), PathKind::kLink);
}

}  // namespace
}  // namespace torvane
