#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_directory.h"

namespace movra::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct Program {
  std::string name;
  std::string path;
};

const Program kHost{"movra-host", MOVRA_HOST};
const Program kCamera{"movra-camera", MOVRA_CAMERA};

struct Outcome {
  int status;
  std::string output;
  std::string errors;
};

// A program that wrongly accepts its arguments would run until it is stopped.
Outcome Execute(const Program& program, const std::string& arguments) {
  const std::string command =
      "timeout 20 '" + program.path + "' " + arguments + " </dev/null >output 2>errors";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("output"), ReadFile("errors")};
}

TEST(CommandLine, HelpPrintsTheUsage) {
  const TempDirectory directory;
  for (const Program& program : {kHost, kCamera}) {
    const Outcome outcome = Execute(program, "--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.output, StartsWith("Usage: " + program.name));
    EXPECT_EQ(outcome.errors, "");
  }
}

TEST(CommandLine, BadArgumentGetsOneLineThatNamesIt) {
  const TempDirectory directory;
  WriteFile("good.xml", "<nDVR Delta='1'/>");
  WriteFile("bad.xml", "<nDVR");
  const std::string library = "'" MOVRA_LIBRARY "'";
  const struct {
    Program program;
    std::string arguments, named;
  } cases[] = {
      {kHost, "", "LIBRARY CONFIG.xml OUTPUT_DIR"},
      {kHost, "--loud", "--loud"},
      {kHost, "missing.so good.xml out", "missing.so"},
      {kHost, library + " missing.xml out", "missing.xml"},
      {kHost, library + " bad.xml out", "bad.xml"},
      {kHost, library + " good.xml good.xml/out", "good.xml/out"},
      {kCamera, "--loud", "--loud"},
      {kCamera, "--family", "--family"},
      {kCamera, "--family 6", "--family"},
      {kCamera, "--count 2x", "--count"},
      {kCamera, "--codec mpeg4", "--codec"},
      {kCamera, "--set colour=red", "colour"},
      {kCamera, "--h264-clip good.xml", "good.xml"},
  };
  for (const auto& [program, arguments, named] : cases) {
    SCOPED_TRACE(program.name + " " + arguments);
    const Outcome outcome = Execute(program, arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_THAT(outcome.errors, StartsWith(program.name + ": "));
    EXPECT_THAT(outcome.errors, HasSubstr(named));
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1);
  }
}

}  // namespace
}  // namespace movra::test
